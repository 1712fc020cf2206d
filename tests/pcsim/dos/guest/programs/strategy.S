// Allocation strategies (58h): last fit takes the top of memory, best fit
// the smallest hole that fits, first fit the lowest.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x4800, 0x0040                  // 0: A (40h)
    movw %ax, a
    DOS 0x4800, 0x0001                  // 1: a separator
    DOS 0x4800, 0x0010                  // 2: B (10h)
    movw %ax, b
    DOS 0x4800, 0x0001                  // 3: a separator
    movw a, %es                         // free A and B: holes of 40h and 10h
    movb $0x49, %ah
    int $0x21
    movw b, %es
    movb $0x49, %ah
    int $0x21
    DOS 0x5801, 1                       // 4: best fit
    DOS 0x4800, 0x0008                  // 5: goes into B's hole
    DOS 0x5801, 2                       // 6: last fit
    DOS 0x4800, 0x0008                  // 7: at the top of memory
    DOS 0x5800                          // 8: the strategy
    DOS 0x5801, 0                       // 9: first fit
    DOS 0x4800, 0x0008                  // 10: into A's hole
    DOS 0x4C00
a: .word 0
b: .word 0
