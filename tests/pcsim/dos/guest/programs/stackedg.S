// DOS calls made with the stack just above the start of its segment: the
// registers int 21h keeps there run from the top of the segment round to
// its start, and the call still reads and answers them where they are.
#include "tests/support/guest/probe.inc"
_start:
    movw %sp, saved_sp
    movw %cs, %ax
    addw $0x100, %ax                    // a stack segment 4 KB into the block
    cli
    movw %ax, %ss
    movw $0x0010, %sp                   // DS is kept at SS:0006, the flags at SS:000E
    sti
    movw $0x4000, %ax                   // 0: four bytes to standard output
    movw $1, %bx
    movw $4, %cx
    movw $text, %dx
    clc
    int $0x21
    PROBE
    movw $0x3E00, %ax                   // 1: close a handle that is not open
    movw $0xFFFF, %bx
    clc
    int $0x21
    PROBE
    movw $0x0002, %sp                   // only the flags wrap, to SS:0000
    movw $0x3E00, %ax                   // 2: the same again
    movw $0xFFFF, %bx
    clc
    int $0x21
    PROBE
    movw $0x0013, %sp                   // an odd SP: CX is kept in SS:FFFF and the byte after it
    movw $0x2A00, %ax                   // 3: the date, the year in CX
    xorw %cx, %cx
    int $0x21
    PROBE
    movw %cs, %ax
    cli
    movw %ax, %ss
    movw saved_sp, %sp
    sti
    DOS 0x4C00
text:     .ascii "edge"
saved_sp: .word 0
