// BREAK ON: a Ctrl-C waiting in the keyboard's buffer ends a call that is
// not a console call (2Ah, the date) through int 23h; with BREAK OFF the
// same call does not look at the keyboard.
#include "tests/support/guest/probe.inc"
_start:
1:  sti
    hlt
    movb $0x01, %ah                     // wait until the key is in the buffer
    int $0x16
    jz 1b
    DOS 0x2A00                          // 0: BREAK OFF, the date as usual
    DOS 0x3301, 0, 0, 1                 // 1: BREAK ON
    DOS 0x2A00                          // Ctrl-C: not reached
    DOS 0x4C00
