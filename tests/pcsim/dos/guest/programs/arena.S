// A memory arena the program damages: a control block with a bad
// signature, a block whose size runs past the top of memory or past the
// end of conventional memory.  48h, 49h, 4Ah and 4Bh answer error 7 while
// it is damaged; the program ends with it damaged.
#include "tests/support/guest/probe.inc"
_start:
    movw %cs, params + 4
    movw %cs, params + 8
    movw %cs, params + 12
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    movw $0x4800, %ax                   // A: 16 paragraphs
    movw $0x0010, %bx
    int $0x21
    movw %ax, block
    addw $0x10, %ax                     // the control block after A
    movw %ax, next
    movw %ax, %es
    movb $'X', %es:0
    DOS 0x4800, 0x0001                  // 0  allocate
    movw block, %es
    DOS 0x4900                          // 1  free A
    movw block, %es
    DOS 0x4A00, 0x0008                  // 2  resize A
    pushw %ds
    popw %es
    DOS 0x4B00, params, 0, child        // 3  run a program
    movw next, %es
    movb $'Z', %es:0
    movw block, %ax                     // A's own control block
    decw %ax
    movw %ax, %es
    movw $0xFFF0, %es:3                 // A runs past FFFFh
    DOS 0x4800, 0x0001                  // 4
    movw block, %ax
    decw %ax
    movw %ax, %es
    movw $0xA000, %ax                   // A runs up to A000h, where no block is
    subw block, %ax
    movw %ax, %es:3
    DOS 0x4800, 0x0001                  // 5
    movw block, %ax
    decw %ax
    movw %ax, %es
    movw $0x0010, %es:3
    DOS 0x4800, 0x0001                  // 6  repaired: allocations work again
    movw next, %es                      // damaged again, and the program ends
    movb $'X', %es:0
    DOS 0x4C00
block:  .word 0
next:   .word 0
child:  .asciz "CHILD.COM"
params: .word 0, tail, 0, 0x5C, 0, 0x6C, 0
tail:   .byte 0, 0x0D
