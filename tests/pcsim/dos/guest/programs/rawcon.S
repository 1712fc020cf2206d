// CON in raw mode: a handle write does not look for Ctrl-C, so one typed
// before it stays in the keyboard's buffer, and a handle read takes keys
// as they come, unedited and without echo.  Sets raw mode on handle 1,
// waits for a key through the BIOS, writes "ok" with 40h, takes the key
// through the BIOS, reads 3 bytes from handle 0 and sets cooked mode
// again.  Probes: 0 AX bytes written, 1 AL the key, 2 AX bytes read with
// the first two in BX and the third in CL.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x4400, %ax
    movw $1, %bx
    int $0x21
    movw %dx, info
    xorb %dh, %dh
    orb $0x20, %dl
    movw $0x4401, %ax
    int $0x21
1:  hlt
    movb $0x01, %ah
    int $0x16
    jz 1b
    movb $0x40, %ah
    movw $1, %bx
    movw $2, %cx
    movw $text, %dx
    int $0x21
    PROBE                               // 0
    movb $0x00, %ah
    int $0x16
    PROBE                               // 1
    movb $0x3F, %ah
    xorw %bx, %bx
    movw $3, %cx
    movw $buffer, %dx
    int $0x21
    movw buffer, %bx
    movb buffer + 2, %cl
    PROBE                               // 2
    movw $0x4401, %ax
    movw $1, %bx
    movw info, %dx
    xorb %dh, %dh
    int $0x21
    movw $0x4C00, %ax
    int $0x21

text:   .ascii "ok"
info:   .word 0
buffer: .byte 0, 0, 0
