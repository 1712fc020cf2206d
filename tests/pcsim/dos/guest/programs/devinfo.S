// Two handles on CON, each with its own entry of the system file table:
// setting the device's information through one changes it for the other
// too, in the table programs read as well as in what 4400h answers.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x5200                          // 0: the list of lists (ES:BX)
    DOS 0x3D02, 0, 0, con               // 1: open CON
    movw %ax, first
    DOS 0x3D02, 0, 0, con               // 2: open CON again
    movw %ax, second
    movw first, %bx                     // 3: raw mode through the first
    movw $0x4401, %ax
    movw $0x00A0, %dx
    int $0x21
    PROBE
    movw second, %bx                    // 4: the information through the second
    movw $0x4400, %ax
    int $0x21
    PROBE
    DOS 0x4C00
con:    .asciz "CON"
first:  .word 0
second: .word 0
