// Upper memory damaged while it is not linked: the free block after the
// program's upper block gets a size that runs round past FFFFh.  49h and
// 4Ah on an upper block answer error 7 then, as they do for a damaged
// conventional chain, and the program's end frees what it can.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x5803, 1                       // 0: link
    DOS 0x5801, 0x0080                  // 1: upper memory first
    DOS 0x4800, 0x0010                  // 2: A, the first upper block
    movw %ax, block
    DOS 0x5803, 0                       // 3: unlink
    movw block, %ax                     // the free block after A runs round
    addw $0x10, %ax
    movw %ax, %es
    movb $'M', %es:0
    movw $0xFFFF, %es:3
    movw block, %es
    DOS 0x4A00, 0x0020                  // 4: grow A over it
    movw block, %es
    DOS 0x4900                          // 5: free A
    movw block, %ax                     // repaired: the last block again
    addw $0x10, %ax
    movw %ax, %es
    movb $'Z', %es:0
    movw $0xF000 - 0xD011 - 1, %es:3
    movw block, %es
    DOS 0x4A00, 0x0020                  // 6: A grows
    DOS 0x4C00
block:  .word 0
