# BreakTrapOn, BreakTrapOff, BreakCount, BreakHeldCodeThrees (break_trap.h)
# and the trap's state.  C++ functions, called from the program with DS the
# program's segment; the counts come back in AX.  The vectors are read and
# written in the interrupt table itself, through FS = 0.

#include "runtime/resident/break_trap_layout.h"

    .code16
    .set    VECTOR09, 0x09*4
    .set    VECTOR1B, 0x1B*4
    .set    STATE, BreakTrapCodeState+BREAK_TRAP_STATE

    .section .data.BreakTrapCodeState,"aw",@progbits
    .balign 2
    .globl  BreakTrapCodeState
BreakTrapCodeState:
    .word   0                       # count
    .word   BREAK_TRAP_OFF          # state
    .word   0, 0                    # saved 09h
    .word   0, 0                    # saved 1Bh
    .word   0                       # held code threes
    .word   0                       # scratch of the keyboard handler

# Both vectors change in one interrupts-off stretch, 1Bh first: no key finds
# one of them switched without the other.  While the trap is off its
# handlers touch no count, so the counts are cleared before.
    .section .text._Z11BreakTrapOnv,"ax",@progbits
    .globl  _Z11BreakTrapOnv
_Z11BreakTrapOnv:
    cmpw    $BREAK_TRAP_OFF, STATE
    jne     1f
    xor     %ax, %ax
    mov     %ax, BreakTrapCodeState+BREAK_TRAP_COUNT
    mov     %ax, BreakTrapCodeState+BREAK_TRAP_HELD_THREES
    mov     %ax, %fs
    mov     %fs:VECTOR09, %eax
    mov     %eax, BreakTrapCodeState+BREAK_TRAP_SAVED09
    mov     %fs:VECTOR1B, %eax
    mov     %eax, BreakTrapCodeState+BREAK_TRAP_SAVED1B
    cli
    movw    $BreakTrapBreak, %fs:VECTOR1B
    mov     %cs, %fs:VECTOR1B+2
    movw    $BreakTrapKeyboard, %fs:VECTOR09
    mov     %cs, %fs:VECTOR09+2
    notw    STATE                   # on
    sti
1:  retl

# The saved vectors go back whatever the table holds now, each as one
# 32-bit store, 09h first.
    .section .text._Z12BreakTrapOffv,"ax",@progbits
    .globl  _Z12BreakTrapOffv
_Z12BreakTrapOffv:
    cmpw    $BREAK_TRAP_ON, STATE
    jne     1f
    notw    STATE                   # off
    xor     %ax, %ax
    mov     %ax, %fs
    mov     BreakTrapCodeState+BREAK_TRAP_SAVED09, %eax
    mov     BreakTrapCodeState+BREAK_TRAP_SAVED1B, %edx
    cli
    mov     %eax, %fs:VECTOR09
    mov     %edx, %fs:VECTOR1B
    sti
1:  retl

# The counts are read and cleared by one exchange: a key counted between a
# read and a clear would be lost.
    .section .text._Z10BreakCountv,"ax",@progbits
    .globl  _Z10BreakCountv
_Z10BreakCountv:
    xor     %ax, %ax
    xchg    %ax, BreakTrapCodeState+BREAK_TRAP_COUNT
    retl

    .section .text._Z19BreakHeldCodeThreesv,"ax",@progbits
    .globl  _Z19BreakHeldCodeThreesv
_Z19BreakHeldCodeThreesv:
    xor     %ax, %ax
    xchg    %ax, BreakTrapCodeState+BREAK_TRAP_HELD_THREES
    retl

    .section .note.GNU-stack,"",@progbits
