# KeyboardAcknowledge: the key at port 60h is taken without the BIOS seeing
# it.  Bit 7 of port 61h is pulsed (the controller lets the next byte come),
# then the interrupt controller gets the non-specific end-of-interrupt.
# Near call from a keyboard interrupt handler; changes AL and the flags and
# returns with interrupts enabled.

    .code16
    .section .text.KeyboardAcknowledge,"ax",@progbits
    .globl  KeyboardAcknowledge
KeyboardAcknowledge:
    push    %cx
    in      $0x61, %al
    mov     %al, %cl
    or      $0x80, %al
    out     %al, $0x61
    mov     %cl, %al
    out     %al, $0x61
    cli
    mov     $0x20, %al
    out     %al, $0x20
    sti
    pop     %cx
    ret

    .section .note.GNU-stack,"",@progbits
