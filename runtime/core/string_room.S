# The string space's bookkeeping on 16-bit registers: taking room for a new
# text, with the compaction that makes room when the free part is too small;
# the next temporary for a result; releasing a text; whether a descriptor
# owns its text.  string_space.h has the contracts, string_space.cpp the
# variables' start and the rest.  Written here because the work is all
# 16-bit pointer work, which the compiler's 32-bit code spells out with a
# prefix on nearly every instruction.
#
# The entry points follow the compiler's convention (regparm 3, callee
# pops): arguments in EAX, EDX, ECX, further ones on the stack; the result
# in EAX (AL for a bool).  Only the low halves of EBX, ESI, EDI and EBP are
# used, and those are kept.

#include "runtime/core/runtime_layout.h"
#include "runtime/core/string_space_layout.h"

    .weak   StringSpace
    .weak   StringSpaceSize

    .code16
    .section .text.StringSpaceCode,"ax",@progbits

# Room TakeRoom(uint16_t wanted, const StringDescriptor& owner,
#               const StringDescriptor* keep, const StringDescriptor* keep_too)
# AX wanted, DX owner, CX keep, keep_too on the stack.  EAX returns the room:
# the characters granted in AX, the offset of their text in the high word.
    .globl  StringTakeRoom
StringTakeRoom:
    push    %bp
    push    %si
    push    %di
    push    %bx
    mov     %sp, %bp                # [BP] BX DI SI BP, return (4), keep_too (4)
    push    %cx                     # -2(BP): keep
    pushw   12(%bp)                 # -4(BP): keep_too
    mov     %ax, %si
    mov     %dx, %bx
    call    .Lroom
    push    %di
    push    %si
    popl    %eax                    # DI in the high word, SI in the low
    mov     %bp, %sp
    pop     %bx
    pop     %di
    pop     %si
    pop     %bp
    retl    $4

# StringDescriptor& NewResult(uint16_t wanted, const StringDescriptor* keep,
#                             const StringDescriptor* keep_too)
# AX wanted, DX keep, CX keep_too.  EAX returns the temporary.
    .globl  StringNewResult
StringNewResult:
    push    %bp
    push    %si
    push    %di
    push    %bx
    mov     %sp, %bp                # [BP] BX DI SI BP, return (4)
    push    %dx                     # -2(BP): keep
    push    %cx                     # -4(BP): keep_too
    mov     %ax, %si
    mov     StringNextTemporary, %bx        # BX: the result
    lea     4(%bx), %ax
    cmp     $StringTemporaries+4*STRING_TEMPORARY_COUNT, %ax
    jb      1f
    mov     $StringTemporaries, %ax
1:  mov     %ax, StringNextTemporary
    # A temporary used again loses its old text; released here, the text
    # cannot be mistaken for the new one's at the next compaction.
    call    .Lrelease
    call    .Lroom
    mov     %si, (%bx)
    mov     %di, 2(%bx)
    movzwl  %bx, %eax
    mov     %bp, %sp
    pop     %bx
    pop     %di
    pop     %si
    pop     %bp
    retl

# bool Owns(const StringDescriptor& text), void ReleaseText(StringDescriptor& text)
# AX text.
    .globl  StringOwns
StringOwns:
    push    %bx
    push    %di
    mov     %ax, %bx
    call    .Lowns
    sete    %al
    jmp     1f
    .globl  StringReleaseText
StringReleaseText:
    push    %bx
    push    %di
    mov     %ax, %bx
    call    .Lrelease
1:  pop     %di
    pop     %bx
    retl

# BX: a descriptor.  ZF: it owns its text (the text lies in the used part of
# the space, and the owner word before it names the descriptor); DI: where
# that owner word is.  Uses AX.
.Lowns:
    mov     2(%bx), %di
    cmp     $StringSpace+2, %di
    jb      1f
    mov     %di, %ax
    add     (%bx), %ax
    jc      1f
    cmp     StringSpaceFree, %ax
    ja      1f
    dec     %di
    dec     %di
    cmp     %bx, (%di)
    ret
1:  test    %bx, %bx                # not zero: ZF clear
    ret

# BX: a descriptor.  When it owns its text, the owner word becomes the
# released mark (the length shifted left, the low bit set) and the lowest
# released text is remembered; the descriptor becomes empty.  Uses AX, DI.
.Lrelease:
    cmpw    $0, (%bx)
    je      2f
    call    .Lowns
    jne     1f
    mov     (%bx), %ax
    shl     %ax
    inc     %ax
    mov     %ax, (%di)
    cmp     StringSpaceLowestReleased, %di
    jae     1f
    mov     %di, StringSpaceLowestReleased
1:  andw    $0, (%bx)
2:  ret

# SI: the characters wanted, BX: their owner; -2(BP) and -4(BP): keep and
# keep_too.  Takes the room: SI the characters granted, DI the offset of
# their text (both 0 when nothing is taken).
.Lroom:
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
    ret
.Lnothing:
    xor     %si, %si
    xor     %di, %di
    ret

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
