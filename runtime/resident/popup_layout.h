// What popup_handlers.S shares with popup.h and popup.cpp: the byte offsets
// of PopUpState, the own-stack marker and owner of the pop-up, and the
// hot key's countdown.  Preprocessor only, for the .S and the C++ side
// alike; popup.h checks the offsets against the record.
#ifndef RUNTIME_RESIDENT_POPUP_LAYOUT_H
#define RUNTIME_RESIDENT_POPUP_LAYOUT_H

// PopUpState
#define POPUP_INDOS 0
#define POPUP_ENTRY 4
#define POPUP_SAVED_SP 8
#define POPUP_SAVED_ESP_HIGH 10
#define POPUP_SAVED_SS 12
#define POPUP_DISCARDED 14
#define POPUP_SAVED_PSP 16
#define POPUP_COUNTDOWN 18
#define POPUP_REQUEST_FLAG 20
#define POPUP_BUSY 22
#define POPUP_IN_POPUP 23
#define POPUP_CHAR_IO 24
#define POPUP_HOT_SCAN 25
#define POPUP_HOT_SHIFT 26
#define POPUP_IDLE_CALLS 27
#define POPUP_SAVED_DTA 28
#define POPUP_CRITICAL 32
#define POPUP_CRITICAL_ANSWER 36
#define POPUP_SHOWN_SHIFT 37
#define POPUP_HELD_SHIFT 40
#define POPUP_SHIFT_PENDING 43
#define POPUP_INTERRUPTED23 44
#define POPUP_INTERRUPTED24 48
// PopUpState.shift_pending while the keys shown stand.
#define POPUP_SHIFT_SHOWN 0xFF

// RoutineStackMarker (interrupt_hooks.h) while the pop-up holds the
// program's stack: no interrupt number, so no hooked routine's marker.
#define POPUP_STACK_MARKER 0x3FFF
// RoutineStackOwner while the pop-up holds the program's stack: no record
// of a hooked routine can stand at offset 1 (it is in the PSP).
#define POPUP_STACK_OWNER 1
// DOS-busy ticks the hot key waits for DOS to be free before it is dropped.
#define POPUP_HOT_KEY_COUNTDOWN 18

#endif
