// The character input functions read handle 0: with it pointed at a file
// (46h), 08h and 01h take the file's bytes (01h echoing to the console),
// 0Ah edits a line out of them, and 0Bh says whether any are left.  The
// file holds "xyab", a backspace, "c" and CR.  Probes: 0 the file open and
// handle 0 moved (CF), 1 AL from 08h, 2 AL from 01h, 3 the line of 0Ah (BL
// its length, CX its first two bytes), 4 AL from 0Bh, 5 handle 0 back (CF).
#include "tests/support/guest/probe.inc"
_start:
    movw $0x3D00, %ax
    movw $name, %dx
    int $0x21
    movw %ax, file
    movw $0x4500, %ax
    xorw %bx, %bx
    int $0x21
    movw %ax, saved
    movw $0x4600, %ax
    movw file, %bx
    xorw %cx, %cx
    int $0x21
    PROBE                               // 0
    movb $0x08, %ah
    int $0x21
    PROBE                               // 1
    movb $0x01, %ah
    int $0x21
    PROBE                               // 2
    movb $0x0A, %ah
    movw $line, %dx
    int $0x21
    movb line + 1, %bl
    movw line + 2, %cx
    PROBE                               // 3
    movb $0x0B, %ah
    int $0x21
    PROBE                               // 4
    movw $0x4600, %ax
    movw saved, %bx
    xorw %cx, %cx
    int $0x21
    PROBE                               // 5
    movb $0x3E, %ah
    movw saved, %bx
    int $0x21
    movb $0x3E, %ah
    movw file, %bx
    int $0x21
    movw $0x4C00, %ax
    int $0x21

name:   .asciz "IN.TXT"
file:   .word 0
saved:  .word 0
line:   .byte 8, 0
        .fill 8
