// Writes to PRN with no printer attached: int 24h is asked.  The handler
// here records what it was told, and answers as the host asks in AL at
// the start (0 ignore, 3 fail, 2 abort; 1 retry, once, then ignore).
#include "tests/support/guest/probe.inc"
_start:
    movw $0x2524, %ax
    movw $critical, %dx
    int $0x21
    movw $0x3400, %ax
    int $0x21
    movw %bx, indos
    movw %es, indos + 2
    PROBE                               // 0: the host puts the answer in AL
    movb %al, answer
    movw $0x4000, %ax                   // 1: two characters to PRN
    movw $4, %bx
    movw $2, %cx
    movw $text, %dx
    int $0x21
    movw calls, %si
    movb seen_ah, %cl
    movw seen_di, %di
    movb seen_indos, %ch
    movw seen_si, %bx                   // the device header's address
    movw seen_bp, %dx
    PROBE
    DOS 0x5900, 0                       // 2: extended error
    DOS 0x4C00
critical:
    incw %cs:calls
    movb %ah, %cs:seen_ah
    movw %di, %cs:seen_di
    movw %si, %cs:seen_si
    movw %bp, %cs:seen_bp
    pushw %es
    pushw %bx
    lesw %cs:indos, %bx
    movb %es:(%bx), %bl
    movb %bl, %cs:seen_indos
    popw %bx
    popw %es
    movb %cs:answer, %al
    cmpb $1, %al
    jne 1f
    movb $0, %cs:answer                 // one retry, then the character is dropped
1:  iret
text:       .ascii "ab"
indos:      .word 0, 0
answer:     .byte 0
calls:      .word 0
seen_ah:    .byte 0
seen_di:    .word 0
seen_si:    .word 0
seen_bp:    .word 0
seen_indos: .byte 0
