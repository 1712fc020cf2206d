# CopyMemory (memory_access.h): a forward byte copy between any two segments.
#
# Called as the C++ side calls (regparm 3, the callee pops the rest):
# AX the source segment, DX the source offset, CX the destination segment,
# then on the stack the destination offset and the count, one 32-bit slot
# each.  rep movsb with 16-bit SI and DI copies the first byte first and
# wraps both offsets within their segments; a count of 0 copies nothing.
# Only the low halves of ESI and EDI change, so saving those is enough;
# DS is the program's again before C++ resumes.
#
# Stack while it copies (growing down):
#     count                   16(%esp)
#     destination offset      12(%esp)
#     return address (32-bit)  8(%esp)
#     SI DI ES DS             DS lowest, at 0(%esp)

    .code16
    .section .text.CopyMemory,"ax",@progbits
    .globl  CopyMemory
CopyMemory:
    push    %si
    push    %di
    push    %es
    push    %ds
    mov     %cx, %es
    mov     %dx, %si
    movw    12(%esp), %di
    movw    16(%esp), %cx
    mov     %ax, %ds
    rep movsb
    pop     %ds
    pop     %es
    pop     %di
    pop     %si
    retl    $8

    .section .note.GNU-stack,"",@progbits
