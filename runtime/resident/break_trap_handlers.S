# The break-key trap's handlers (break_trap.h).  They reach their state
# through CS only and change nothing but the break count.

#include "runtime/resident/break_trap_layout.h"

    .code16
    .set    MAKE_C, 0x2E
    .set    CTRL_HELD, 0x04         # BIOS keyboard flags at 0040:0017

# 09h: Ctrl+C is swallowed; every other byte goes on, with the registers and
# flags as they came.
    .section .text.BreakTrapKeyboard,"ax",@progbits
    .globl  BreakTrapKeyboard
BreakTrapKeyboard:
    pushf
    push    %ax
    push    %ds
    mov     $0x40, %ax
    mov     %ax, %ds
    testb   $CTRL_HELD, 0x17
    pop     %ds
    jz      .Lpass
    in      $0x60, %al
    cmp     $MAKE_C, %al
    jne     .Lpass
    cmpw    $BREAK_TRAP_OFF, %cs:BreakTrapCodeState+BREAK_TRAP_STATE
    je      .Lpass
    call    KeyboardAcknowledge
    incw    %cs:BreakTrapCodeState+BREAK_TRAP_COUNT
    pop     %ax
    popf
    iret
.Lpass:
    pop     %ax
    popf
    ljmp    *%cs:BreakTrapCodeState+BREAK_TRAP_SAVED09

# 1Bh: Ctrl-Break, counted while the trap is on.
    .section .text.BreakTrapBreak,"ax",@progbits
    .globl  BreakTrapBreak
BreakTrapBreak:
    cmpw    $BREAK_TRAP_ON, %cs:BreakTrapCodeState+BREAK_TRAP_STATE
    jne     1f
    incw    %cs:BreakTrapCodeState+BREAK_TRAP_COUNT
    iret
1:  ljmp    *%cs:BreakTrapCodeState+BREAK_TRAP_SAVED1B

    .section .note.GNU-stack,"",@progbits
