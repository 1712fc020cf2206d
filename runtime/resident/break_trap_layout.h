// Byte offsets of BreakTrapState (break_trap.h) and its two states.
// Preprocessor only, for break_trap_handlers.S and the C++ side alike;
// break_trap.h checks them against the record.
#ifndef RUNTIME_RESIDENT_BREAK_TRAP_LAYOUT_H
#define RUNTIME_RESIDENT_BREAK_TRAP_LAYOUT_H

#define BREAK_TRAP_COUNT 0
#define BREAK_TRAP_STATE 2
#define BREAK_TRAP_SAVED09 4
#define BREAK_TRAP_SAVED1B 8
#define BREAK_TRAP_HELD_THREES 12
#define BREAK_TRAP_TAIL_BEFORE 14

#define BREAK_TRAP_OFF 0xFFFF
#define BREAK_TRAP_ON 0

#endif
