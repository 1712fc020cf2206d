// The character functions write through handle 1: with it pointed at a
// file (46h), 02h, 06h, 09h and the echo of 01h go to the file; once it is
// back on CON, 09h writes to the screen again.  Probes: 0 the file made and
// handle 1 moved (CF), 1 the key read by 01h, 2 handle 1 restored (CF).
#include "tests/support/guest/probe.inc"
_start:
    movw $0x3C00, %ax
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    movw %ax, file
    movw $0x4500, %ax
    movw $1, %bx
    int $0x21
    movw %ax, saved
    movw $0x4600, %ax
    movw file, %bx
    movw $1, %cx
    int $0x21
    PROBE                               // 0
    movb $0x02, %ah
    movb $'A', %dl
    int $0x21
    movb $0x09, %ah
    movw $middle, %dx
    int $0x21
    movb $0x06, %ah
    movb $'d', %dl
    int $0x21
    movb $0x01, %ah
    int $0x21
    PROBE                               // 1: AL the key
    movw $0x4600, %ax
    movw saved, %bx
    movw $1, %cx
    int $0x21
    PROBE                               // 2
    movb $0x3E, %ah
    movw saved, %bx
    int $0x21
    movb $0x3E, %ah
    movw file, %bx
    int $0x21
    movb $0x09, %ah
    movw $back, %dx
    int $0x21
    movw $0x4C00, %ax
    int $0x21

name:   .asciz "OUT.TXT"
middle: .ascii "bc$"
back:   .ascii "ok$"
file:   .word 0
saved:  .word 0
