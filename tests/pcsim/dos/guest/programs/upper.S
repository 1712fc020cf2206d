// Upper memory (DOS 5): the link state (5802h/5803h) and what the
// allocation strategy's upper-memory bits do with it (48h, 58h).
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4A00, %ax                   // keep 4 KB of the program's block
    movw $0x0100, %bx
    int $0x21
    DOS 0x5802                          // 0: the link state
    DOS 0x5801, 0x0080                  // 1: upper memory first
    DOS 0x4800, 0x0010                  // 2: not linked: conventional memory
    DOS 0x5803, 1                       // 3: link
    DOS 0x5802                          // 4: the link state
    DOS 0x4800, 0x0010                  // 5: into the upper block
    movw %ax, upper
    DOS 0x5801, 0x0040                  // 6: upper memory only
    DOS 0x4800, 0x2000                  // 7: more than upper memory holds
    DOS 0x5801, 0x0000                  // 8: conventional first fit
    DOS 0x4800, 0x0010                  // 9: the lowest hole
    DOS 0x5803, 0                       // 10: unlink
    DOS 0x5802                          // 11: the link state
    movw upper, %es                     // 12: an upper block freed unlinked
    movb $0x49, %ah
    int $0x21
    PROBE
    DOS 0x5803, 2                       // 13: no such link state
    DOS 0x5801, 0x00C0                  // 14: no such strategy
    DOS 0x5801, 0x0043                  // 15: nor this
    DOS 0x5800                          // 16: the strategy is still 0
    DOS 0x4C00
upper: .word 0
