# Program entry of every .COM built by this project.
#
# DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP segment
# and SP near the top of the segment.  The start-up code comes from the file
# just behind the data, where the zeroed data and the stack will be, and runs
# above the stack (link/tiny.ld.in): it is moved there first, from its last
# byte down, since the two places may overlap.  Before any 32-bit
# instruction runs we make sure there is a 386: the C++ code is compiled for
# one.  Then the stack is moved to its place in the program's own image, the
# zeroed data (the resident ones and the start-up code's) are cleared, and
# the C++ start-up runs with SS = DS = ES, the direction flag clear and the
# high word of ESP zero.

    .code16
    .section .text.entry,"ax",@progbits
    .globl _start
_start:
    # Only the move stays at 100h; the rest runs once, from the start-up
    # code (runtime/core/startup_only.h).  Plain 8086 instructions, so that
    # an older processor reaches the check below.
    mov     $__startup_load_last, %si
    mov     $__startup_last, %di
    mov     $__startup_size, %cx
    std
    rep movsb
    cld
    jmp     .Lentry

    .section .startup.text.entry,"ax",@progbits
.Lentry:
    # An 8086 keeps flag bits 12-15 set, a 286 in real mode keeps them clear.
    pushf
    pop     %ax
    mov     %ax, %cx
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      .Lno386
    or      $0x7000, %cx
    push    %cx
    popf
    pushf
    pop     %ax
    test    $0x7000, %ax
    jz      .Lno386
    and     $0x0FFF, %cx        # back to a plain flags word
    push    %cx
    popf

    mov     %es, %bx            # the PSP segment, as DOS hands it over
    mov     %cs, %ax
    mov     %ax, %ds
    mov     %ax, %es
    cli
    mov     %ax, %ss
    movl    $__stack_top, %esp
    sti
    cld

    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    mov     $__startup_bss_start, %di   # and the start-up's own, past its code
    mov     $__startup_bss_end, %cx
    sub     %di, %cx
    rep stosb

    movzwl  %bx, %ebx
    pushl   %ebx
    calll   RuntimeStartup      # never returns
.Lhang:
    jmp     .Lhang

.Lno386:
    mov     $.Lno386_text, %dx
    mov     $0x09, %ah
    int     $0x21
    mov     $0x4C01, %ax
    int     $0x21

    .section .startup.rodata.entry,"a",@progbits
.Lno386_text:
    .ascii  "This program needs a 386 or later processor.\r\n$"

    .section .note.GNU-stack,"",@progbits
