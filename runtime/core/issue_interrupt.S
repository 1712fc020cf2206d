# IssueInterrupt(const uint16_t& number, RegisterRecord& record), cdecl from
# C++.  The interrupt is entered the way INT enters it (flags, CS, return
# offset on the stack, interrupts off), through the vector read from the
# interrupt table, so any number works without patching code.

    .code16
    .section .text.IssueInterrupt,"ax",@progbits
    .globl  _Z14IssueInterruptRKtR14RegisterRecord
_Z14IssueInterruptRKtR14RegisterRecord:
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
    mov     (%bx), %ax
    mov     4(%bx), %cx
    mov     6(%bx), %dx
    mov     8(%bx), %bp
    mov     10(%bx), %si
    mov     12(%bx), %di
    mov     2(%bx), %bx
    cli
    lret
.Lreturned:
    pushf
    push    %bp
    mov     %sp, %bp                # [BP] [FLAGS] [record]
    push    %bx
    mov     4(%bp), %bx
    mov     %ax, %ss:(%bx)
    pop     %ax
    mov     %ax, %ss:2(%bx)
    mov     %cx, %ss:4(%bx)
    mov     %dx, %ss:6(%bx)
    pop     %ax
    mov     %ax, %ss:8(%bx)
    mov     %si, %ss:10(%bx)
    mov     %di, %ss:12(%bx)
    pop     %ax
    mov     %ax, %ss:14(%bx)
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
