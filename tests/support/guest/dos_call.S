# DosCall(DosRegisters*) and the same for a few spare vectors, cdecl.  Offsets: EAX 0, EBX 4, ECX 8, EDX 12,
# ESI 16, EDI 20, EBP 24, DS 28, ES 30, flags in 32, flags out 34,
# SP change 36, SS 38.
    .code16
    .macro int_call name, number
    .section .text.\name,"ax",@progbits
    .globl  \name
\name:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    movl    28(%esp), %ebx
    pushw   %bx
    mov     %sp, sp_before
    pushw   32(%bx)
    pushw   28(%bx)
    pushl   4(%bx)
    movl    0(%bx), %eax
    movl    8(%bx), %ecx
    movl    12(%bx), %edx
    movl    16(%bx), %esi
    movl    20(%bx), %edi
    movl    24(%bx), %ebp
    mov     30(%bx), %es
    popl    %ebx
    pop     %ds
    popf
    int     $\number
    pushf
    push    %ds
    pushl   %ebx
    pushl   %ebp
    mov     %sp, %bp                # [EBP] [EBX] [DS] [FLAGS] [record]
    mov     12(%bp), %bx
    movl    %eax, %ss:0(%bx)
    movl    %ecx, %ss:8(%bx)
    movl    %edx, %ss:12(%bx)
    movl    %esi, %ss:16(%bx)
    movl    %edi, %ss:20(%bx)
    movl    4(%bp), %eax
    movl    %eax, %ss:4(%bx)
    movl    0(%bp), %eax
    movl    %eax, %ss:24(%bx)
    mov     8(%bp), %ax
    mov     %ax, %ss:28(%bx)
    mov     %es, %ss:30(%bx)
    mov     10(%bp), %ax
    mov     %ax, %ss:34(%bx)
    mov     %ss, %ss:38(%bx)
    lea     12(%bp), %ax
    sub     %ss:sp_before, %ax
    mov     %ax, %ss:36(%bx)
    add     $14, %sp
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    cld
    retl
    .endm

    int_call DosCall, 0x21
    int_call Int60Call, 0x60
    int_call Int61Call, 0x61
    int_call Int62Call, 0x62

    .section .bss.sp_before,"aw",@nobits
    .p2align 1
sp_before:
    .skip   2

    .section .note.GNU-stack,"",@progbits
