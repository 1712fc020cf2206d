// Opens a file while the disk is slow: the probe before and after.
#include "tests/support/guest/probe.inc"
_start:
    PROBE                               // 0
    DOS 0x3D00, 0, 0, data              // 1
    DOS 0x4C00
data: .asciz "DATA.TXT"
