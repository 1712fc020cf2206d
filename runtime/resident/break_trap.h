// The break-key trap: while it is on, Ctrl+C and Ctrl-Break reach neither
// the BIOS nor DOS; they are only counted.  A pop-up routine switches it on
// first thing and off just before PopUpReturn (which switches it off too,
// should the routine not have).
//
// The trap takes interrupts 09h and 1Bh straight in the interrupt table.
// Its keyboard handler swallows the make code of C (2Eh) while the BIOS
// keyboard flags show Ctrl (bit 2; other shift keys do not matter) and
// passes every other byte on, unchanged, to the 09h owner it found; its
// Ctrl-Break handler counts and returns.
//
// A character code 3 typed another way (Alt and 3 on the numeric keypad)
// is a key for the program, not a break: but DOS's Ctrl-C check, made in
// its console output, would take it from the BIOS buffer first and end the
// current process.  So while the trap is on, a key with character code 3
// that the BIOS stores is taken straight back out of the buffer and held;
// BreakHeldCodeThrees hands the held ones to the program.  A held key goes
// ahead of the keys that were still waiting in the buffer when it came.
#pragma once
#include <stdint.h>
#include "runtime/core/layout_check.h"
#include "runtime/resident/break_trap_layout.h"
#include "runtime/resident/hook_table.h"

// Off: saves the 09h and 1Bh vectors, points both at the trap (1Bh first),
// clears both counts.  On already: nothing.
void BreakTrapOn();
// On: writes the saved 09h and then 1Bh vector back, whatever the table
// holds now; the count stays.  Off already: nothing.
void BreakTrapOff();
// The keys swallowed since BreakTrapOn or the last BreakCount; the count
// becomes 0 in the same instruction.
uint16_t BreakCount();
// The keys with character code 3 held since BreakTrapOn or the last call;
// the count becomes 0 in the same instruction.
uint16_t BreakHeldCodeThrees();

// The trap's state, in the code segment.
struct BreakTrapState {
    uint16_t count;        // wraps from FFFFh to 0
    uint16_t state;        // FFFFh off, 0 on
    uint32_t saved09;      // far pointers: the offset in the low half, the
    uint32_t saved1B;      //   segment in the high half
    uint16_t held_threes;  // code 3 keys taken out of the BIOS buffer
    uint16_t tail_before;  // scratch of the keyboard handler
};
// break_trap_handlers.S reaches the fields by these offsets.
CHECK_LAYOUT(BreakTrapState, count, BREAK_TRAP_COUNT);
CHECK_LAYOUT(BreakTrapState, state, BREAK_TRAP_STATE);
CHECK_LAYOUT(BreakTrapState, saved09, BREAK_TRAP_SAVED09);
CHECK_LAYOUT(BreakTrapState, saved1B, BREAK_TRAP_SAVED1B);
CHECK_LAYOUT(BreakTrapState, held_threes, BREAK_TRAP_HELD_THREES);
CHECK_LAYOUT(BreakTrapState, tail_before, BREAK_TRAP_TAIL_BEFORE);
inline constexpr uint16_t kBreakTrapOff = BREAK_TRAP_OFF;
inline constexpr uint16_t kBreakTrapOn = BREAK_TRAP_ON;

extern "C" volatile BreakTrapState BreakTrapCodeState;

// The trap's handlers for 09h and 1Bh (break_trap_handlers.S).
extern "C" void BreakTrapKeyboard();
extern "C" void BreakTrapBreak();
