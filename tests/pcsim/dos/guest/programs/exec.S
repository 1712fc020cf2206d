// Starts C:\CHILD.COM with a command tail and reads its exit code, then
// tries a program that is not there.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    movw %cs, block + 4
    movw %cs, block + 8
    movw %cs, block + 12
    movw %sp, saved_sp
    movw $0x4B00, %ax                   // 1 (the child shows itself as 0)
    movw $child, %dx
    movw $block, %bx
    int $0x21
    movw saved_sp, %di
    PROBE
    DOS 0x4D00                          // 2: its exit code
    movw $0x4B00, %ax                   // 3: a program that is not there
    movw $missing, %dx
    movw $block, %bx
    int $0x21
    PROBE
    DOS 0x4C00
child:    .asciz "CHILD.COM"
missing:  .asciz "NOSUCH.COM"
tail:     .byte 3
          .ascii " /X\r"
block:    .word 0, tail, 0, 0x5C, 0, 0x6C, 0
saved_sp: .word 0
