// Directories eight deep, each named AAAAAAAA, made and entered one inside
// the other: the eighth would make the current directory 71 characters
// long, past the 63 that 47h's 64-byte buffer and the current directory
// structure hold.
#include "tests/support/guest/probe.inc"
_start:
again:
    movw $0x3900, %ax                   // make the next level
    movw $name, %dx
    int $0x21
    movw $0x3B00, %ax                   // 0-7: and go into it
    movw $name, %dx
    int $0x21
    PROBE
    decw count
    jnz again
    movw $0x4700, %ax                   // 8: the current directory
    xorw %dx, %dx
    movw $buffer, %si
    int $0x21
    PROBE
    movw guard, %ax                     // 9: the word past the buffer
    PROBE
    DOS 0x4C00
count:  .word 8
name:   .asciz "AAAAAAAA"
buffer: .fill 64, 1, 0
guard:  .word 0x5555
