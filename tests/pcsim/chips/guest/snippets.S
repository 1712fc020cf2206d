// Small real-mode programs that drive a UART, for the serial tests: one flat
// image (origin 0) loaded at segment 6000h with CS = DS = ES = SS.  The
// image starts with a table of entry offsets; the host sets the variables
// at VARS (the port's base, the interrupt enable value, what to send)
// before it starts a snippet and reads the results there afterwards.
    .code16
    .text

.set BASE,      0x3000  // word: the UART's base address
.set IERVAL,    0x3002  // byte: interrupt enable value of the driver
.set RXCOUNT,   0x3004  // word: characters received into RXBUF
.set THRECOUNT, 0x3006  // word: THR empty interrupts taken
.set IRQCOUNT,  0x3008  // word: entries into the interrupt handler
.set TXPOS,     0x300A  // word: next index of TXBUF to send
.set TXLEN,     0x300C  // word: characters in TXBUF
.set TXREQ,     0x300E  // word: set by the host: start sending TXBUF from TXPOS
.set LSRCOUNT,  0x3010  // word: line status interrupts
.set LASTLSR,   0x3012  // byte
.set MSRCOUNT,  0x3014  // word: modem status interrupts
.set MSRLOG,    0x3020  // bytes: the MSR read at each modem status interrupt
.set RXBUF,     0x3100
.set TXBUF,     0x3800

// MARK n, STOP, SETVEC v, handler.
#include "tests/support/guest/snippet_macros.inc"

entries:
    .word irq_driver        // 0
    .word poll_send         // 1
    .word idle_loop         // 2

// 2: waits in HLT for ever with interrupts enabled, so that the host can
// work the UART's registers while time goes by.
idle_loop:
    sti
    hlt
    jmp idle_loop

// 0: an interrupt-driven driver.  Received characters go to RXBUF; THR
// empty interrupts send TXBUF; line and modem status interrupts are logged.
// The main loop waits in HLT and, when the host sets TXREQ, re-enables the
// THR empty interrupt (which raises it at once).
irq_driver:
    cli
    xor %ax, %ax
    mov %ax, %es
    SETVEC 0x0b, serial_isr
    SETVEC 0x0c, serial_isr
    push %cs
    pop %es
    mov BASE, %dx
    add $4, %dx
    mov $0x0b, %al          // DTR, RTS, OUT2
    out %al, %dx
    mov BASE, %dx
    in %dx, %al             // discard anything waiting
    add $5, %dx
    in %dx, %al
    inc %dx
    in %dx, %al
    in $0x21, %al
    and $0xe7, %al          // unmask IRQ3 and IRQ4
    out %al, $0x21
    mov BASE, %dx
    inc %dx
    mov IERVAL, %al
    out %al, %dx
    sti
    MARK 1
main_loop:
    hlt
    cmpw $0, TXREQ
    je main_loop
    cli
    movw $0, TXREQ
    mov BASE, %dx
    inc %dx
    mov IERVAL, %al
    and $0xfd, %al
    out %al, %dx
    or $0x02, %al
    out %al, %dx
    sti
    jmp main_loop

serial_isr:
    push %ax
    push %bx
    push %dx
    push %ds
    push %cs
    pop %ds
    incw IRQCOUNT
isr_next:
    mov BASE, %dx
    add $2, %dx
    in %dx, %al
    test $1, %al
    jnz isr_done
    mov BASE, %dx
    cmp $4, %al
    je isr_rx
    cmp $2, %al
    je isr_tx
    cmp $6, %al
    je isr_ls
    add $6, %dx             // 0: modem status
    in %dx, %al
    mov MSRCOUNT, %bx
    mov %al, MSRLOG(%bx)
    incw MSRCOUNT
    jmp isr_next
isr_rx:
    in %dx, %al
    mov RXCOUNT, %bx
    mov %al, RXBUF(%bx)
    incw RXCOUNT
    jmp isr_next
isr_tx:
    incw THRECOUNT
    mov TXPOS, %bx
    cmp TXLEN, %bx
    jae isr_next
    mov TXBUF(%bx), %al
    out %al, %dx
    incw TXPOS
    jmp isr_next
isr_ls:
    add $5, %dx
    in %dx, %al
    mov %al, LASTLSR
    incw LSRCOUNT
    jmp isr_next
isr_done:
    mov $0x20, %al
    out %al, $0x20
    pop %ds
    pop %dx
    pop %bx
    pop %ax
    iret

// 1: sends TXLEN characters of TXBUF by polling THR empty, with interrupts
// off; mark 1 before the first, mark 2 when the transmitter is empty.
poll_send:
    cli
    mov $TXBUF, %si
    mov TXLEN, %cx
    mov BASE, %dx
    add $5, %dx
    MARK 1
1:  in %dx, %al
    test $0x20, %al
    jz 1b
    sub $5, %dx
    lodsb
    out %al, %dx
    add $5, %dx
    loop 1b
2:  in %dx, %al
    test $0x40, %al
    jz 2b
    MARK 2
    STOP
