// Marks H.TXT hidden and S.SYS system, then searches with several
// attribute masks; the probe follows every find, the name is in the DTA.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x4301, 0, 0x02, hidden
    DOS 0x4301, 0, 0x04, system
    movw $0x0000, %cx
    movw $all, %dx
    call search                         // normal files only
    movw $0x0006, %cx
    movw $all, %dx
    call search                         // and hidden and system
    movw $0x0010, %cx
    movw $all, %dx
    call search                         // and directories
    movw $0x0000, %cx
    movw $onetxt, %dx
    call search                         // ?.TXT
    movw $0x0000, %cx
    movw $none, %dx
    call search                         // nothing
    DOS 0x4C00

search:
    movw $0x4E00, %ax
    int $0x21
1:  PROBE
    jc 2f
    movw $0x4F00, %ax
    int $0x21
    jmp 1b
2:  ret

hidden: .asciz "H.TXT"
system: .asciz "S.SYS"
all:    .asciz "*.*"
onetxt: .asciz "?.TXT"
none:   .asciz "*.XYZ"
