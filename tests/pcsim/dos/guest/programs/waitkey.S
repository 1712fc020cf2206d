// Counts the idle interrupts (28h) while function 01h waits for a key, and
// the largest InDOS value seen inside them; reports char, count and InDOS.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x3400, %ax
    int $0x21
    movw %bx, indos
    movw %es, indos + 2
    movw $0x3528, %ax
    int $0x21
    movw %bx, previous
    movw %es, previous + 2
    movw $0x2528, %ax
    movw $idle, %dx
    int $0x21
    PROBE                               // 0: InDOS outside any call
    movb $0x01, %ah
    int $0x21
    movw count, %bx
    movb seen, %cl
    PROBE                               // 1: AL char, BX count, CL InDOS in int 28h
    pushw %ds
    movw $0x2528, %ax
    ldsw previous, %dx
    int $0x21
    popw %ds
    movw $0x4C00, %ax
    int $0x21

idle:
    sti
    incw %cs:count
    pushw %es
    pushw %bx
    pushw %ax
    lesw %cs:indos, %bx
    movb %es:(%bx), %al
    cmpb %cs:seen, %al
    jbe 1f
    movb %al, %cs:seen
1:  popw %ax
    popw %bx
    popw %es
    ljmp *%cs:previous

indos:    .word 0, 0
previous: .word 0, 0
count:    .word 0
seen:     .byte 0
