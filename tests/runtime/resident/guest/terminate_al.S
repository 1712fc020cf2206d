# TERMAL.COM: ends with function 00h and AL = 7.  Under the pop-up kernel the
# call is carried out as 4Ch, so the exit code is 7.
    .code16
    .section .text.entry,"ax",@progbits
    .globl  _start
_start:
    mov     $0x0007, %ax
    int     $0x21
    int     $0x20

    .section .note.GNU-stack,"",@progbits
