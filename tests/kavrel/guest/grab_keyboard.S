# GrabKeyboard: interrupt 09h of GRAB.COM.  The make code of F12 copies the
# active text page and the BIOS cursor into the next free ScreenGrab
# (screen_grab.h) while one is free; the make and break codes of F12 are
# taken from the keyboard controller and never reach the BIOS.  Every other
# key goes on to the previous handler with every register as it came.
#
# Stack while a copy is made (the interrupted program's own), from SP up:
#     +0   DX
#     +2   BX
#     +4   CX
#     +6   DI
#     +8   SI
#     +10  ES
#     +12  DS
#     +14  AX          pushed first, for the look at port 60h
#     +16  IP
#     +18  CS          the interrupt's frame
#     +20  FLAGS
# (the cursor shape is held one word below DX during the move).
# DS is the BIOS data area, then the video segment; ES the program's own.

#include "tests/kavrel/guest/screen_grab.h"

    .code16

    .section .text.GrabKeyboard,"ax",@progbits
    .globl  GrabKeyboard
GrabKeyboard:
    push    %ax
    in      $0x60, %al
    cmp     $SCREEN_GRAB_KEY, %al
    je      .Lcopy
    cmp     $(SCREEN_GRAB_KEY | 0x80), %al
    je      .Ltake
    pop     %ax
    ljmp    *%cs:GrabPreviousKeyboard

.Lcopy:
    push    %ds
    push    %es
    push    %si
    push    %di
    push    %cx
    push    %bx
    push    %dx
    mov     %cs, %ax
    mov     %ax, %es
    mov     %cs:GrabCount, %ax
    cmp     $SCREEN_GRABS, %ax
    jae     .Lfull
    imul    $SCREEN_GRAB_BYTES, %ax, %di
    add     $GrabCopies, %di
    mov     $0x40, %ax
    mov     %ax, %ds
    movb    0x62, %bl               # active page
    movb    0x49, %bh               # video mode
    movzbw  %bl, %si
    shl     $1, %si
    mov     0x50(%si), %dx          # the page's cursor: column low, row high
    mov     0x60, %cx               # cursor shape
    push    %cx
    mov     0x4E, %si               # offset of the active page
    mov     $0xB800, %ax
    cmpb    $0xB4, 0x63             # CRT controller at 3B4h: monochrome
    jne     1f
    mov     $0xB000, %ax
1:  mov     %ax, %ds
    mov     $2000, %cx
    cld
    rep movsw
    pop     %cx
    mov     %dx, %es:(%di)
    mov     %cx, %es:2(%di)
    mov     %bx, %es:4(%di)
    incw    %cs:GrabCount
.Lfull:
    pop     %dx
    pop     %bx
    pop     %cx
    pop     %di
    pop     %si
    pop     %es
    pop     %ds
.Ltake:
    call    KeyboardAcknowledge
    pop     %ax
    iret

    .section .note.GNU-stack,"",@progbits
