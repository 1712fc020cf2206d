// A program that calls DOS from its timer handler (int 1Ch) while its own
// code waits with HLT, then waits for a key with function 08h and counts
// the idle interrupts (28h) of that wait.  The handler asks for the version
// (30h) on each of 8 ticks, each time InDOS is 0; the main code lets 60
// ticks go by first.  Reports BX handler calls, then AL key, BX idle count.
#include "tests/support/guest/probe.inc"
_start:
    movw $0x3400, %ax
    int $0x21
    movw %bx, indos
    movw %es, indos + 2
    movw $0x351C, %ax
    int $0x21
    movw %bx, old1c
    movw %es, old1c + 2
    movw $0x251C, %ax
    movw $tick, %dx
    int $0x21
    // 60 ticks with HLT, the handler's calls among them.
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %cx
    addw $60, %cx
1:  hlt
    cmpw 0x6C, %cx
    jne 1b
    popw %ds
    movw calls, %bx
    PROBE                               // 0: BX calls made from the handler
    movw $0x3528, %ax
    int $0x21
    movw %bx, old28
    movw %es, old28 + 2
    movw $0x2528, %ax
    movw $idle, %dx
    int $0x21
    movb $0x08, %ah
    int $0x21
    movw idles, %bx
    PROBE                               // 1: AL key, BX idle calls
    pushw %ds
    movw $0x2528, %ax
    ldsw old28, %dx
    int $0x21
    popw %ds
    pushw %ds
    movw $0x251C, %ax
    ldsw old1c, %dx
    int $0x21
    popw %ds
    movw $0x4C00, %ax
    int $0x21

tick:
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %ds
    pushw %es
    pushw %cs
    popw %ds
    cmpw $8, calls
    jae 1f
    lesw indos, %bx
    cmpb $0, %es:(%bx)
    jne 1f
    incw calls
    movb $0x30, %ah
    int $0x21
1:  popw %es
    popw %ds
    popw %cx
    popw %bx
    popw %ax
    ljmp *%cs:old1c

idle:
    incw %cs:idles
    ljmp *%cs:old28

indos:  .word 0, 0
old1c:  .word 0, 0
old28:  .word 0, 0
calls:  .word 0
idles:  .word 0
