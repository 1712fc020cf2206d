# GetCurrentPsp and SetCurrentPsp (kernel_services.h): DOS functions 51h
# and 50h.  Under DOS 2.x, when the start-up found DOS's critical-error
# flag, the flag is raised by one for the call and lowered after it, each
# time with one read-modify-write instruction, which no interrupt can split.
#
# C++ functions: the PSP to set comes in AX, the one read goes back in AX.

#include "runtime/core/runtime_layout.h"

    .code16
    .section .text._Z13GetCurrentPspv,"ax",@progbits
    .globl  _Z13GetCurrentPspv
    .globl  _Z13SetCurrentPspt
_Z13SetCurrentPspt:
    push    %bx
    mov     %ax, %bx
    mov     $0x50, %ah
    jmp     1f
_Z13GetCurrentPspv:
    push    %bx
    mov     $0x51, %ah
1:  cmpb    $2, Runtime+RUNTIME_DOS_VERSION
    jne     3f
    push    %si
    lfs     Runtime+RUNTIME_CRITICAL_ERROR, %si
    test    %si, %si                # offset 0: the start-up did not find it
    jz      2f
    incb    %fs:(%si)
    int     $0x21
    decb    %fs:(%si)
    pop     %si
    jmp     4f
2:  pop     %si
3:  int     $0x21
4:  mov     %bx, %ax                # 51h: the PSP; 50h: the one just set
    pop     %bx
    retl

    .section .note.GNU-stack,"",@progbits
