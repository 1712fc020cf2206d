# IssueInterrupt(const uint16_t& number, RegisterRecord& record), extern "C",
# cdecl.  The interrupt is entered the way INT enters it (flags, CS, return
# offset on the stack, interrupts off), through the vector read from the
# interrupt table, so any number works without patching code.

#include "runtime/core/register_record_layout.h"

    .code16
    .section .text.IssueInterrupt,"ax",@progbits
    .globl  IssueInterrupt
IssueInterrupt:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    movl    24(%esp), %esi          # &number
    movzbw  (%si), %si
    shl     $2, %si
    xor     %ax, %ax
    mov     %ax, %fs
    movl    28(%esp), %ebx          # &record
    pushw   %bx
    pushfw
    pushw   %cs
    pushw   $.Lreturned
    pushw   %fs:2(%si)
    pushw   %fs:(%si)
    mov     RR_AX(%bx), %ax
    mov     RR_CX(%bx), %cx
    mov     RR_DX(%bx), %dx
    mov     RR_BP(%bx), %bp
    mov     RR_SI(%bx), %si
    mov     RR_DI(%bx), %di
    mov     RR_BX(%bx), %bx
    cli
    lret
.Lreturned:
    pushf
    push    %bp
    mov     %sp, %bp                # [BP] [FLAGS] [record]
    push    %bx
    mov     4(%bp), %bx
    mov     %ax, %ss:RR_AX(%bx)
    pop     %ax
    mov     %ax, %ss:RR_BX(%bx)
    mov     %cx, %ss:RR_CX(%bx)
    mov     %dx, %ss:RR_DX(%bx)
    pop     %ax
    mov     %ax, %ss:RR_BP(%bx)
    mov     %si, %ss:RR_SI(%bx)
    mov     %di, %ss:RR_DI(%bx)
    pop     %ax
    mov     %ax, %ss:RR_FLAGS(%bx)
    add     $2, %sp
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    cld
    retl

    .section .note.GNU-stack,"",@progbits
