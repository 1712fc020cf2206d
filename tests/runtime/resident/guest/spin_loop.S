# SpinWithRegisters(): every register and flag a pop-up must leave alone
# gets a value of its own (DS, ES, FS, GS other segments, the direction flag
# set, the high word of ESP nonzero), then the loop runs until the host sets
# SpinRelease.  cdecl from C++; everything is put back before the return.

    .code16
    .section .text.SpinWithRegisters,"ax",@progbits
    .globl  SpinWithRegisters
    .globl  SpinLoop
SpinWithRegisters:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    push    %ds
    push    %es
    push    %fs
    push    %gs
    movl    %esp, %cs:saved_esp
    mov     $0x2345, %ax
    mov     %ax, %ds
    mov     $0x3456, %ax
    mov     %ax, %es
    mov     $0x4567, %ax
    mov     %ax, %fs
    mov     $0x5678, %ax
    mov     %ax, %gs
    movl    $0x11112222, %eax
    movl    $0x33334444, %ebx
    movl    $0x55556666, %ecx
    movl    $0x77778888, %edx
    movl    $0x9999AAAA, %esi
    movl    $0xBBBBCCCC, %edi
    movl    $0xDDDDEEEE, %ebp
    orl     $0x5A5A0000, %esp
    std
SpinLoop:
    cmpb    $0, %cs:SpinRelease
    je      SpinLoop
    cld
    movl    %cs:saved_esp, %esp
    pop     %gs
    pop     %fs
    pop     %es
    pop     %ds
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl

    .section .bss.SpinWithRegisters,"aw",@nobits
saved_esp:
    .space  4

    .section .note.GNU-stack,"",@progbits
