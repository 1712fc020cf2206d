# The break-key trap's handlers (break_trap.h).  They reach their state
# through CS only and change nothing but the trap's counts (and take a
# code 3 key back out of the BIOS buffer).

#include "runtime/resident/break_trap_layout.h"

    .code16
    .set    MAKE_C, 0x2E
    .set    CTRL_HELD, 0x04         # BIOS keyboard flags at 0040:0017
    .set    BUFFER_TAIL, 0x1C       # 0040:001C, where the BIOS stores the next key
    .set    CODE_THREE, 0x03

# 09h: Ctrl+C is swallowed.  Every other byte goes on with the registers and
# flags as they came: while the trap is off by a jump to the owner it found;
# while it is on by a call, after which a key with character code 3 that the
# owner stored (Alt and 3 on the keypad, say) is taken back out of the BIOS
# buffer and held for the program, so that DOS's Ctrl-C check never sees it.
#
#   stack after the three pushes:  DS  AX  FLAGS  IP CS FLAGS (the INT's)
    .section .text.BreakTrapKeyboard,"ax",@progbits
    .globl  BreakTrapKeyboard
BreakTrapKeyboard:
    pushf
    push    %ax
    push    %ds
    cmpw    $BREAK_TRAP_OFF, %cs:BreakTrapCodeState+BREAK_TRAP_STATE
    je      .Lpass_off
    mov     $0x40, %ax
    mov     %ax, %ds
    testb   $CTRL_HELD, 0x17
    jz      .Lpass_on
    in      $0x60, %al
    cmp     $MAKE_C, %al
    jne     .Lpass_on
    pop     %ds
    call    KeyboardAcknowledge
    incw    %cs:BreakTrapCodeState+BREAK_TRAP_COUNT
    pop     %ax
    popf
    iret
.Lpass_on:
    # The tail as it was, in the state: IRQ 1 cannot come again before the
    # owner's end of interrupt.
    mov     BUFFER_TAIL, %ax
    mov     %ax, %cs:BreakTrapCodeState+BREAK_TRAP_TAIL_BEFORE
    pop     %ds
    pop     %ax
    popf
    pushf
    lcall   *%cs:BreakTrapCodeState+BREAK_TRAP_SAVED09
    cli
    push    %ax
    push    %bx
    push    %ds
    mov     $0x40, %ax
    mov     %ax, %ds
    mov     %cs:BreakTrapCodeState+BREAK_TRAP_TAIL_BEFORE, %bx
    cmp     BUFFER_TAIL, %bx
    je      1f                      # nothing stored
    cmpb    $CODE_THREE, (%bx)      # the character of the key just stored
    jne     1f
    mov     %bx, BUFFER_TAIL        # taken back out
    incw    %cs:BreakTrapCodeState+BREAK_TRAP_HELD_THREES
1:  pop     %ds
    pop     %bx
    pop     %ax
    iret
.Lpass_off:
    pop     %ds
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
