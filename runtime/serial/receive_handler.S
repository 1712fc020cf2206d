# The serial port's receive interrupt handler (serial_port.h).
#
# Entered by IRQ4 (vector 0Ch) or IRQ3 (0Bh) with interrupts off, on
# whatever stack was running: it uses 10 bytes of that stack besides the
# interrupt frame, enables no interrupts and calls nothing.  It reaches the
# port record through the program's segment, which in a .COM is CS, and the
# ring through ES.  One character per interrupt: the received-data interrupt
# is the only one the driver enables.

    .code16

    # ComPortRecord (checked in com_open.cpp)
    .set    STATE, ComPort+0
    .set    RING_SEGMENT, ComPort+2
    .set    WRITE_POS, ComPort+8
    .set    COUNT, ComPort+12
    .set    RING_SIZE, ComPort+14
    .set    FLOW_MODE, ComPort+16
    .set    SENDER_STOPPED, ComPort+18
    .set    DATA_REG, ComPort+20
    .set    MCR_REG, ComPort+26
    .set    LSR_REG, ComPort+28
    .set    HIGH_WATER, ComPort+34
    .set    TRANSMIT_HELD, ComPort+42

    .set    FLOW_RTS_CTS, 1
    .set    FLOW_XON_XOFF, 2
    .set    XON, 0x11
    .set    XOFF, 0x13

    .section .text.ComReceiveHandler,"ax",@progbits
    .globl  ComReceiveHandler
ComReceiveHandler:
    push    %ax
    push    %bx
    push    %dx
    push    %ds
    push    %es
    push    %cs
    pop     %ds

    # Closed (or closing): the ring may be gone; leave the UART alone.
    cmpw    $0xFFFF, STATE
    jne     .Lend_of_interrupt

    mov     DATA_REG, %dx
    in      %dx, %al

    # In XON/XOFF mode the far end's XON and XOFF steer sending and are not
    # data.
    cmpw    $FLOW_XON_XOFF, FLOW_MODE
    jne     .Lstore
    cmp     $XOFF, %al
    jne     1f
    movw    $0xFFFF, TRANSMIT_HELD
    jmp     .Lend_of_interrupt
1:  cmp     $XON, %al
    jne     .Lstore
    movw    $0, TRANSMIT_HELD
    jmp     .Lend_of_interrupt

.Lstore:
    # A full ring drops the character; what it holds stays as it is.
    mov     COUNT, %bx
    cmp     RING_SIZE, %bx
    jge     .Lend_of_interrupt
    mov     RING_SEGMENT, %es
    mov     WRITE_POS, %bx
    mov     %al, %es:(%bx)
    inc     %bx
    cmp     RING_SIZE, %bx
    jne     2f
    xor     %bx, %bx
2:  mov     %bx, WRITE_POS
    incw    COUNT

    # Above the high-water mark the sender is told to stop, again for every
    # character stored while the ring stays that full.
    cmpw    $0, FLOW_MODE
    je      .Lend_of_interrupt
    mov     COUNT, %bx
    cmp     HIGH_WATER, %bx
    jle     .Lend_of_interrupt
    movw    $0xFFFF, SENDER_STOPPED
    cmpw    $FLOW_RTS_CTS, FLOW_MODE
    jne     .Lsend_xoff
    mov     MCR_REG, %dx
    in      %dx, %al
    and     $0xFD, %al              # RTS off
    out     %al, %dx
    jmp     .Lend_of_interrupt

.Lsend_xoff:
    # The transmitter frees its holding register within a character time;
    # a UART that never does gets no XOFF rather than a hung machine.
    mov     LSR_REG, %dx
    xor     %bx, %bx
3:  in      %dx, %al
    test    $0x20, %al              # THR empty
    jnz     4f
    dec     %bx
    jnz     3b
    jmp     .Lend_of_interrupt
4:  mov     DATA_REG, %dx
    mov     $XOFF, %al
    out     %al, %dx

.Lend_of_interrupt:
    mov     $0x20, %al              # non-specific EOI
    out     %al, $0x20
    pop     %es
    pop     %ds
    pop     %dx
    pop     %bx
    pop     %ax
    iret
