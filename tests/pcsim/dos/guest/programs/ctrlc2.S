// Takes int 23h with a handler that returns with IRET: DOS then runs the
// interrupted call again, and the next key is read.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x2523, %ax
    movw $handler, %dx
    int $0x21
    movb $0x01, %ah
    int $0x21
    movw breaks, %bx
    PROBE                               // 0: AL the key after Ctrl-C, BX breaks seen
    DOS 0x4C00
handler:
    incw %cs:breaks
    iret
breaks: .word 0
