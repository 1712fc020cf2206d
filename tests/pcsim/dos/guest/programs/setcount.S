// Function 67h: a job file table of 40 handles in a block of its own, the
// handles past 20 used and those past 40 refused, a smaller count refused
// while a handle past it is open, and back to the PSP's own 20.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x6700, 40                      // 0  40 handles
    movw 0x32, %ax                      // 1  the PSP's count and table
    movw 0x34, %bx
    movw 0x36, %cx
    PROBE
    movw $30, %si                       // 2  NUL opened 30 times: handles 5-34
1:  movw $0x3D01, %ax
    movw $nul, %dx
    int $0x21
    jc 2f
    decw %si
    jnz 1b
2:  PROBE
    DOS 0x4000, 34, 2, nul              // 3  write through handle 34
    DOS 0x3F00, 40, 1, nul              // 4  handle 40: past the count
    DOS 0x6700, 20                      // 5  20 while handle 34 is open
    movw $20, %bx                       // close 20-34
3:  movw $0x3E00, %ax
    int $0x21
    incw %bx
    cmpw $35, %bx
    jne 3b
    DOS 0x6700, 10                      // 6  back to the PSP's own table
    movw 0x32, %ax                      // 7  its count and place
    movw 0x34, %bx
    movw 0x36, %cx
    PROBE
    DOS 0x3F00, 20, 1, nul              // 8  handle 20: past it again
    DOS 0x4000, 19, 2, nul              // 9  handle 19 kept its file
    DOS 0x4C00
nul:    .asciz "NUL"
