// Reads a key with function 01h under DOS's own int 23h handler: Ctrl-C
// ends the program.
#include "tests/support/guest/probe.inc"
_start:
    movb $0x01, %ah
    int $0x21
    PROBE                               // only reached without Ctrl-C
    DOS 0x4C00
