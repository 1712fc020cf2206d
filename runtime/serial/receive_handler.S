# The serial port's receive interrupt handler (serial_port.h).
#
# Entered by IRQ4 (vector 0Ch) or IRQ3 (0Bh) with interrupts off, on
# whatever stack was running: it uses 8 bytes of that stack besides the
# interrupt frame, enables no interrupts and calls nothing.  It reaches the
# port record through CS (the program's segment, in a .COM) and the ring
# through DS.  One character per interrupt, when the line status says one
# is there: the received-data interrupt is the only one the driver enables.
#
# The common case comes first and costs least: a character above 13h
# (neither XON nor XOFF) stored in a ring below its high-water mark.
#
# Stack while it runs (the interrupted stack, growing down):
#     FLAGS CS IP     the interrupt frame
#     AX BX DX DS     saved here, DS lowest

#include "runtime/serial/com_port_layout.h"

    .code16

    # The ComPortRecord fields.
    .set    STATE, ComPort+COM_PORT_STATE
    .set    RING_SEGMENT, ComPort+COM_PORT_RING_SEGMENT
    .set    WRITE_POS, ComPort+COM_PORT_WRITE_POS
    .set    COUNT, ComPort+COM_PORT_COUNT
    .set    RING_SIZE, ComPort+COM_PORT_RING_SIZE
    .set    FLOW_MODE, ComPort+COM_PORT_FLOW_MODE
    .set    SENDER_STOPPED, ComPort+COM_PORT_SENDER_STOPPED
    .set    DATA_REG, ComPort+COM_PORT_DATA_REG
    .set    MCR_REG, ComPort+COM_PORT_MCR_REG
    .set    LSR_REG, ComPort+COM_PORT_LSR_REG
    .set    HIGH_WATER, ComPort+COM_PORT_HIGH_WATER
    .set    TRANSMIT_HELD, ComPort+COM_PORT_TRANSMIT_HELD

    .section .text.ComReceiveHandler,"ax",@progbits
    .globl  ComReceiveHandler
ComReceiveHandler:
    push    %ax
    push    %bx
    push    %dx
    push    %ds

    # Closed (or closing): the ring may be gone; leave the UART alone.
    cmpw    $0xFFFF, %cs:STATE
    jne     .Lend_of_interrupt

    # An interrupt with no character waiting (one the interrupt controller
    # held from before the open, or a spurious one) stores nothing.
    mov     %cs:LSR_REG, %dx
    in      %dx, %al
    test    $0x01, %al
    jz      .Lend_of_interrupt
    mov     %cs:DATA_REG, %dx
    in      %dx, %al
    # XON and XOFF are 11h and 13h: only a code up to 13h needs a look.
    cmp     $COM_XOFF, %al
    jbe     .Lcontrol_code

.Lstore:
    # Below the high-water mark (the common case) the character is simply
    # stored.  At or above it the ring is either full, and the character is
    # dropped with what the ring holds left as it is, or the character is
    # stored and the sender told to stop.
    mov     %cs:COUNT, %dx
    cmp     %cs:HIGH_WATER, %dx
    jge     .Lnear_full
.Lput:
    # AL at the write position, one more character waiting.  DS becomes
    # the ring's segment (LDS takes the position and the segment, which lie
    # in that order in the record).
    incw    %cs:COUNT
    lds     %cs:WRITE_POS, %bx
    mov     %al, (%bx)
    inc     %bx
    cmp     %cs:RING_SIZE, %bx
    jne     1f
    xor     %bx, %bx
1:  mov     %bx, %cs:WRITE_POS
.Lend_of_interrupt:
    mov     $0x20, %al              # non-specific EOI
    out     %al, $0x20
    pop     %ds
    pop     %dx
    pop     %bx
    pop     %ax
    iret

.Lcontrol_code:
    # Below XON every code is data (the line ends among them).  In XON/XOFF
    # mode the far end's XON and XOFF steer sending and are not data: the
    # hold is FFFFh after XOFF (above 12h), 0 after XON (below it).
    cmp     $COM_XON, %al
    jb      .Lstore
    cmpw    $COM_FLOW_XON_XOFF, %cs:FLOW_MODE
    jne     .Lstore
    mov     $0x12, %dl
    cmp     %al, %dl
    je      .Lstore
    sbb     %dx, %dx
    mov     %dx, %cs:TRANSMIT_HELD
    jmp     .Lend_of_interrupt

.Lnear_full:
    cmp     %cs:RING_SIZE, %dx
    jge     .Lend_of_interrupt
    # Once stored, the character leaves more than the high-water mark
    # waiting, so the sender is told to stop, again for every character
    # stored while the ring stays that full.  That is done first (nothing
    # can look at the ring in between), with the character kept in AH.
    mov     %cs:FLOW_MODE, %dx
    test    %dx, %dx                # COM_FLOW_NONE
    jz      .Lput
    mov     %al, %ah
    movw    $0xFFFF, %cs:SENDER_STOPPED
    dec     %dx                     # COM_FLOW_RTS_CTS
    jnz     .Lsend_xoff
    mov     %cs:MCR_REG, %dx
    in      %dx, %al
    and     $0xFD, %al              # RTS off
    out     %al, %dx
    jmp     .Lput_kept

.Lsend_xoff:
    # The transmitter frees its holding register within a character time;
    # a UART that never does gets no XOFF rather than a hung machine.
    mov     %cs:LSR_REG, %dx
    xor     %bx, %bx
3:  in      %dx, %al
    test    $0x20, %al              # THR empty
    jnz     4f
    dec     %bx
    jnz     3b
    jmp     .Lput_kept
4:  mov     %cs:DATA_REG, %dx
    mov     $COM_XOFF, %al
    out     %al, %dx
.Lput_kept:
    mov     %ah, %al
    jmp     .Lput

    .section .note.GNU-stack,"",@progbits
