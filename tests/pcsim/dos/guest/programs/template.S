// Reads two lines with function 0Ah into the same buffer: the first line
// is the template of the second.
#include "tests/support/guest/probe.inc"
_start:
    movb $0x0A, %ah
    movw $buffer, %dx
    int $0x21
    movb $0x0A, %ah
    movw $buffer, %dx
    int $0x21
    movw $buffer, %si
    PROBE                               // 0: SI = the buffer
    DOS 0x4C00
buffer: .byte 20
        .fill 22, 1, 0
