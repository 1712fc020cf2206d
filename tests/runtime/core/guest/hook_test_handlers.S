# The test's stand-in for a vector's previous owner: it notes the registers
# and flags it was entered with, counts itself, and returns AX + 1 with the
# carry flag set in the caller's flags.
    .code16
    .section .text.PreviousHandler,"ax",@progbits
    .globl  PreviousHandler
PreviousHandler:
    pushf
    push    %bp
    mov     %sp, %bp                # [BP] [flags on entry] [IP CS FLAGS]
    mov     %ax, %cs:SeenByPrevious+0
    mov     %bx, %cs:SeenByPrevious+2
    mov     %cx, %cs:SeenByPrevious+4
    mov     %dx, %cs:SeenByPrevious+6
    mov     %si, %cs:SeenByPrevious+10
    mov     %di, %cs:SeenByPrevious+12
    mov     %ds, %cs:SeenByPrevious+16
    mov     %es, %cs:SeenByPrevious+18
    mov     (%bp), %ax
    mov     %ax, %cs:SeenByPrevious+8
    mov     2(%bp), %ax
    mov     %ax, %cs:SeenByPrevious+14
    incw    %cs:PreviousCount
    mov     %cs:SeenByPrevious+0, %ax
    inc     %ax
    orw     $1, 8(%bp)              # carry in the flags that IRET restores
    pop     %bp
    popf
    iret

    .section .note.GNU-stack,"",@progbits
