// Small real-mode programs for the machine tests, assembled into one flat
// image (origin 0) that a test loads at segment 6000h with CS = DS = ES = SS.
// The image starts with a table of entry offsets; results go to the word
// array at RES.
    .code16
    .text

.set RES, 0x3000

// MARK n, STOP, HOST n, SAVEVEC v, where, SETVEC v, handler.
#include "tests/support/guest/snippet_macros.inc"

entries:
    .word count_sequence    // 0
    .word irq_priority      // 1
    .word irq_mask          // 2
    .word midnight          // 3
    .word tones             // 4
    .word hlt_idle          // 5
    .word slow_disk         // 6
    .word chaining          // 7
    .word pit_rate          // 8
    .word pit_latch         // 9
    .word busy_loop         // 10
    .word refresh_bit       // 11
    .word hlt_cli           // 12
    .word tones_one_mode    // 13
    .word slave_priority    // 14

// 0: a fixed sequence whose instructions are counted.
count_sequence:
    cli
    mov $10, %cx
1:  loop 1b
    MARK 1
    nop
    nop
    MARK 2
    STOP

// 1: IRQ 4 in service with interrupts enabled; the host then raises IRQ 5
// and IRQ 3.  IRQ 3 (higher) nests at once, IRQ 5 (lower) waits for the end
// of IRQ 4.
irq_priority:
    cli
    xor %ax, %ax
    mov %ax, %es
    SETVEC 0x0b, irq3_handler
    SETVEC 0x0c, irq4_handler
    SETVEC 0x0d, irq5_handler
    mov $0xc7, %al          // only levels 3, 4, 5
    out %al, $0x21
    movb $0, %cs:done
    sti
    HOST 1                  // host raises IRQ 4
1:  cmpb $3, %cs:done
    jne 1b
    STOP
irq4_handler:
    push %ax
    push %cx
    MARK 0x41
    sti
    HOST 2                  // host raises IRQ 5 and IRQ 3
    mov $50, %cx
1:  loop 1b
    MARK 0x42
    mov $0x20, %al
    out %al, $0x20
    MARK 0x43
    incb %cs:done
    pop %cx
    pop %ax
    iret
irq3_handler:
    push %ax
    MARK 0x31
    mov $0x20, %al
    out %al, $0x20
    incb %cs:done
    pop %ax
    iret
irq5_handler:
    push %ax
    MARK 0x51
    mov $0x20, %al
    out %al, $0x20
    incb %cs:done
    pop %ax
    iret
done:
    .byte 0

// 2: a masked request is not taken; an unmasked one waits for IF, and comes
// one instruction after STI.
irq_mask:
    cli
    xor %ax, %ax
    mov %ax, %es
    SETVEC 0x0b, mask_handler
    mov $0xff, %al
    out %al, $0x21
    sti
    HOST 1                  // host raises IRQ 3 (masked)
    mov $20, %cx
1:  loop 1b
    MARK 1
    cli
    mov $0xf7, %al          // unmask IRQ 3 with IF clear
    out %al, $0x21
    mov $20, %cx
1:  loop 1b
    MARK 2
    sti
    nop
    MARK 3
    STOP
mask_handler:
    push %ax
    MARK 0x33
    mov $0x20, %al
    out %al, $0x20
    pop %ax
    iret

// 3: wait for the midnight flag, then read the count with int 1Ah twice.
midnight:
    sti
    mov $0x40, %ax
    mov %ax, %es
1:  cmpb $0, %es:0x70
    je 1b
    MARK 1
    mov $0, %ah
    int $0x1a
    mov %ax, RES+0
    mov %cx, RES+2
    mov %dx, RES+4
    mov $0, %ah
    int $0x1a
    mov %ax, RES+6
    STOP

// 4: 1000 Hz for 3 tick changes, then 440 Hz for 2, then silence.
tones:
    sti
    mov $0x40, %ax
    mov %ax, %es
    mov $0xb6, %al
    out %al, $0x43
    mov $1193, %ax
    out %al, $0x42
    mov %ah, %al
    out %al, $0x42
    in $0x61, %al
    or $3, %al
    out %al, $0x61
    mov $3, %cx
    call wait_ticks
    mov $0xb6, %al
    out %al, $0x43
    mov $2712, %ax
    out %al, $0x42
    mov %ah, %al
    out %al, $0x42
    mov $2, %cx
    call wait_ticks
    in $0x61, %al
    and $0xfc, %al
    out %al, $0x61
    STOP
// Waits for CX changes of the BIOS tick count (ES = 40h).
wait_ticks:
    mov %es:0x6c, %bx
1:  cmp %es:0x6c, %bx
    je 1b
    loop wait_ticks
    ret

// 13: the channel's mode written once; later tones only load a new count
// while the speaker is off, or while it sounds.
tones_one_mode:
    sti
    mov $0x40, %ax
    mov %ax, %es
    mov $0xb6, %al
    out %al, $0x43
    mov $1193, %ax          // 1000 Hz for 2 tick changes
    out %al, $0x42
    mov %ah, %al
    out %al, $0x42
    in $0x61, %al
    or $3, %al
    out %al, $0x61
    mov $2, %cx
    call wait_ticks
    in $0x61, %al
    and $0xfc, %al
    out %al, $0x61
    mov $2712, %ax          // then 440 Hz, no new mode
    out %al, $0x42
    mov %ah, %al
    out %al, $0x42
    in $0x61, %al
    or $3, %al
    out %al, $0x61
    mov $1, %cx
    call wait_ticks
    mov $476, %ax           // and 2506.7 Hz while it sounds
    out %al, $0x42
    mov %ah, %al
    out %al, $0x42
    mov $1, %cx
    call wait_ticks
    in $0x61, %al
    and $0xfc, %al
    out %al, $0x61
    STOP

// 14: IRQ 10 (second controller) and IRQ 3 requested together: the second
// controller's levels come in at the cascade level 2, ahead of IRQ 3.
slave_priority:
    cli
    xor %ax, %ax
    mov %ax, %es
    SETVEC 0x0b, slave_irq3
    SETVEC 0x72, slave_irq10
    mov $0xf3, %al          // first controller: levels 2 and 3
    out %al, $0x21
    mov $0xfb, %al          // second controller: level 2 (IRQ 10)
    out %al, $0xa1
    HOST 1                  // host raises IRQ 3 and IRQ 10
    sti
    nop
    nop
    nop
    STOP
slave_irq3:
    push %ax
    MARK 0x33
    mov $0x20, %al
    out %al, $0x20
    pop %ax
    iret
slave_irq10:
    push %ax
    MARK 0x72
    mov $0x20, %al
    out %al, $0xa0
    out %al, $0x20
    pop %ax
    iret

// 5: HLT waits for the next timer tick without executing instructions.
hlt_idle:
    sti
    MARK 1
    hlt
    MARK 2
    STOP

// 6: int 13h with a slow disk.  A hook of int 08h (chained by far jump)
// counts the ticks that interrupted code inside the BIOS segment.
slow_disk:
    cli
    xor %ax, %ax
    mov %ax, %es
    SAVEVEC 0x08, old08
    SETVEC 0x08, tick_hook
    sti
    mov $0x40, %ax
    mov %ax, %es
    mov %es:0x6c, %ax
    mov %ax, RES+0
    mov $0x00, %ah
    mov $0x80, %dl
    int $0x13
    pushf
    pop RES+2
    mov %ax, RES+4
    mov %es:0x6c, %ax
    mov %ax, RES+6
    mov %cs:in_bios, %ax
    mov %ax, RES+8
    STOP
tick_hook:
    push %bp
    mov %sp, %bp
    cmpw $0xf000, 4(%bp)    // the interrupted CS
    jne 1f
    incw %cs:in_bios
1:  pop %bp
    ljmp *%cs:old08
old08:
    .word 0, 0
in_bios:
    .word 0

// 7: int 11h hooked with a handler that calls the previous owner by far
// call; int 12h hooked with one that jumps to it.
chaining:
    cli
    xor %ax, %ax
    mov %ax, %es
    SAVEVEC 0x11, old11
    SAVEVEC 0x12, old12
    SETVEC 0x11, hook11
    SETVEC 0x12, hook12
    sti
    mov $0x1234, %ax
    int $0x11
    mov %ax, RES+0
    mov $0x1234, %ax
    int $0x12
    mov %ax, RES+2
    mov %cs:calls, %ax
    mov %ax, RES+4
    mov %bx, RES+6
    STOP
hook11:
    incw %cs:calls
    pushf
    lcall *%cs:old11
    mov $0x5a5a, %bx        // ran after the previous owner returned
    iret
hook12:
    incw %cs:calls
    ljmp *%cs:old12
old11:
    .word 0, 0
old12:
    .word 0, 0
calls:
    .word 0

// 8: channel 0 at half the full count: two ticks per tick period.
pit_rate:
    cli
    mov $0x36, %al
    out %al, $0x43
    mov $0x00, %al
    out %al, $0x40
    mov $0x80, %al
    out %al, $0x40
    sti
1:  jmp 1b

// 9: latch channel 0 twice, 100 loops apart.
pit_latch:
    cli
    mov $0x00, %al
    out %al, $0x43
    in $0x40, %al
    mov %al, %bl
    in $0x40, %al
    mov %al, %bh
    mov %bx, RES+0
    mov $100, %cx
1:  loop 1b
    mov $0x00, %al
    out %al, $0x43
    in $0x40, %al
    mov %al, %bl
    in $0x40, %al
    mov %al, %bh
    mov %bx, RES+2
    STOP

// 10: the benchmark's busy loop: arithmetic, memory and a call.
busy_loop:
    sti
    xor %si, %si
1:  mov $1000, %cx
2:  add %cx, %ax
    xor %ax, %dx
    mov %dx, RES+16(%si)
    inc %si
    and $7, %si
    call 3f
    loop 2b
    jmp 1b
3:  ret

// 11: sample port 61h: count changes of the refresh bit 4.
refresh_bit:
    cli
    in $0x61, %al
    and $0x10, %al
    mov %al, %bl
    xor %dx, %dx
    mov $1000, %cx
1:  in $0x61, %al
    and $0x10, %al
    cmp %al, %bl
    je 2f
    inc %dx
    mov %al, %bl
2:  loop 1b
    mov %dx, RES+0
    STOP

// 12: HLT with interrupts disabled never ends.
hlt_cli:
    cli
    hlt
    STOP

    .org RES
    .fill 32, 2, 0
