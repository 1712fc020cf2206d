// Reads a line with function 0Ah into a 10-byte buffer.
#include "tests/support/guest/probe.inc"
_start:
    movb $0x0A, %ah
    movw $buffer, %dx
    int $0x21
    movw $buffer, %si
    PROBE                               // 0: SI = the buffer
    DOS 0x4C00
buffer: .byte 10
        .fill 12, 1, 0
