// Writes past the free space of drive C:, then truncates with a write of
// nothing and writes again.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3C00, 0, 0, name              // 0: create
    movw %ax, handle
    movw handle, %bx                    // 1: 300 bytes, only 100 fit
    movw $0x4000, %ax
    movw $300, %cx
    movw $0x100, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 2: the disk is full
    movw $0x4000, %ax
    movw $10, %cx
    movw $0x100, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 3: back to 40
    movw $0x4200, %ax
    xorw %cx, %cx
    movw $40, %dx
    int $0x21
    PROBE
    movw handle, %bx                    // 4: a write of nothing ends the file there
    movw $0x4000, %ax
    xorw %cx, %cx
    int $0x21
    PROBE
    movw handle, %bx                    // 5: 80 bytes fit again, at 40
    movw $0x4201, %ax
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    movw handle, %bx
    movw $0x4000, %ax
    movw $80, %cx
    movw $0x100, %dx
    int $0x21
    PROBE
    movw handle, %bx
    movw $0x3E00, %ax
    int $0x21
    DOS 0x4C00
name:   .asciz "FULL.TXT"
handle: .word 0
