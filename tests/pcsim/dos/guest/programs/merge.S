// Two neighbouring blocks, freed, come back as one.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x4800, 0x0010                  // 0: A
    movw %ax, first
    DOS 0x4800, 0x0010                  // 1: B, right after A
    movw %ax, %es
    movb $0x49, %ah
    int $0x21
    movw first, %es
    movb $0x49, %ah
    int $0x21
    DOS 0x4800, 0x0021                  // 2: A, B and B's control block in one
    DOS 0x4C00
first: .word 0
