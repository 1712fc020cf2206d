// Opens DATA.TXT and stays resident with 20h paragraphs, keeping the file.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3D00, 0, 0, data              // 0: the handle
    movw $0x3105, %ax
    movw $0x0020, %dx
    int $0x21
data: .asciz "DATA.TXT"
