// A write at a file position just below 4 GB, whose end would wrap round
// past zero: no disk holds a file that long, so nothing is written.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3C00, 0, 0, name              // 0  create F.TXT
    movw %ax, handle
    movw $0x4200, %ax                   // 1  to FFFFFF00h
    movw handle, %bx
    movw $0xFFFF, %cx
    movw $0xFF00, %dx
    int $0x21
    PROBE
    movw $0x4000, %ax                   // 2  write 200h bytes there
    movw handle, %bx
    movw $0x0200, %cx
    movw $0x100, %dx
    int $0x21
    PROBE
    movw $0x4201, %ax                   // 3  where it is now
    movw handle, %bx
    xorw %cx, %cx
    xorw %dx, %dx
    int $0x21
    PROBE
    movw $0x3E00, %ax
    movw handle, %bx
    int $0x21
    DOS 0x4C00
name:   .asciz "F.TXT"
handle: .word 0
