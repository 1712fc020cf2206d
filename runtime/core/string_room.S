# Taking room for a new text in the string space, with the compaction that
# makes room when the free part is too small (string_space.h has the
# contract, string_space.cpp the rest of the space).  Written here because
# the loop is all 16-bit pointer work, which the compiler's 32-bit code
# spells out with a prefix on nearly every instruction.
#
# Room TakeRoom(uint16_t wanted, const StringDescriptor& owner,
#               const StringDescriptor* keep, const StringDescriptor* keep_too)
# in the compiler's convention: AX wanted, DX owner, CX keep, keep_too on
# the stack, popped here.  EAX returns the room: the characters granted in
# AX, the offset of their text in the high word.  Only the low halves of
# EBX, ESI, EDI and EBP are used, and those are kept.

#include "runtime/core/runtime_layout.h"

    .weak   StringSpace
    .weak   StringSpaceSize

    .code16
    .section .text.StringTakeRoom,"ax",@progbits
    .globl  StringTakeRoom
StringTakeRoom:
    push    %bp
    push    %si
    push    %di
    push    %bx
    mov     %sp, %bp                # [BP] BX DI SI BP, return (4), keep_too (4)
    push    %cx                     # -2(BP): keep
    pushw   12(%bp)                 # -4(BP): keep_too
    mov     %ax, %si                # SI: the characters wanted
    mov     %dx, %bx                # BX: the owner
    test    %si, %si
    jz      .Lnothing
    call    .Lfits
    jnc     .Ltake
    call    .Lcompact
    call    .Lfits
    jnc     .Ltake
    # Out of space: what is left, if more than the owner word.
    movw    $14, Runtime+RUNTIME_ERROR_WORD
    sub     $2, %ax
    jbe     .Lnothing
    mov     %ax, %si
.Ltake:
    mov     StringSpaceFree, %di
    mov     %bx, %ax
    stosw                           # the owner word; DI: the text
    mov     %di, %ax
    add     %si, %ax
    mov     %ax, StringSpaceFree
    jmp     .Lanswer
.Lnothing:
    xor     %si, %si
    xor     %di, %di
.Lanswer:
    push    %di
    push    %si
    popl    %eax                    # DI in the high word, SI in the low
    mov     %bp, %sp
    pop     %bx
    pop     %di
    pop     %si
    pop     %bp
    retl    $4

# AX: the bytes of the free part.  CF: SI characters and their owner word
# do not fit there.
.Lfits:
    mov     $StringSpace, %ax
    add     StringSpaceSize, %ax
    sub     StringSpaceFree, %ax
    mov     %si, %dx
    add     $2, %dx
    jc      1f
    cmp     %dx, %ax
1:  ret

# Drops the released texts and slides every live one down over the gaps,
# correcting its owner through the owner word, and keep and keep_too where
# they point into a text that moves.  The walk starts at the lowest
# released text, so every live text that it meets moves.
.Lcompact:
    mov     StringSpaceLowestReleased, %di  # DI: where the next live text goes
    cmp     $0xFFFF, %di
    je      9f
    push    %si
    push    %bx
    mov     %di, %si                # SI: the owner word looked at
1:  cmp     StringSpaceFree, %si
    jae     8f
    lodsw
    test    $1, %al
    jz      2f
    shr     %ax                     # released: skip its characters
    add     %ax, %si
    jmp     1b
2:  mov     %ax, %bx                # BX: the owner
    stosw                           # its owner word moves first
    mov     (%bx), %cx              # CX: the length
    mov     %si, %dx
    sub     %di, %dx                # DX: how far the text moves down
    mov     %di, 2(%bx)
    mov     -2(%bp), %bx
    call    5f
    mov     -4(%bp), %bx
    call    5f
    rep movsb
    jmp     1b
# BX: keep or keep_too (or 0).  When it is not empty and points into the
# CX characters at SI (its end included), it moves down DX bytes with them.
# An owner whose offset is already corrected lies below SI and is left.
5:  test    %bx, %bx
    jz      6f
    cmpw    $0, (%bx)
    je      6f
    mov     2(%bx), %ax
    sub     %si, %ax
    cmp     %cx, %ax
    ja      6f
    sub     %dx, 2(%bx)
6:  ret
8:  mov     %di, StringSpaceFree
    movw    $0xFFFF, StringSpaceLowestReleased
    pop     %bx
    pop     %si
9:  ret

    .section .note.GNU-stack,"",@progbits
