// The hot-key pop-up: a routine of the resident program that runs in the
// foreground, over whatever program was interrupted, when the user presses
// the hot key (or the program files a request with PopUpRequest).
//
// PopUpHere installs eleven interrupt handlers (popup_handlers.S):
//   09h  the hot key: make code and shift state (BIOS flag bits 0-3, exactly)
//        match; the key is acknowledged to the keyboard controller and never
//        reaches the BIOS; the request countdown becomes 18 ticks.  The
//        first interrupt after a pop-up puts the shift keys really held
//        back first (see PopUpReturn below)
//   08h  a tick with a request pending starts the pop-up when no wrapped
//        BIOS service is in progress and DOS is idle or inside one of its
//        character functions 01h-0Ch, and not inside a critical error
//        (DOS's critical-error flag: the byte before InDOS from DOS 3 on,
//        the one the start-up found under DOS 2.x); a tick on which DOS is
//        busy otherwise counts the request down, and at 0 it lapses
//   28h  DOS's idle call starts a pending pop-up at once
//   10h 13h 14h 17h 25h 26h  count the BIOS (and absolute-disk) services in
//        progress
//   16h  the same, and a wait for a key polls and issues 28h meanwhile, so
//        that a program waiting for a key does not keep the pop-up out
//   21h  notes DOS's character functions 01h-0Ch; function 00h is carried
//        out as 4Ch
//
// The foreground switch, after the tick or idle handler's previous owner has
// run: the interrupted flags, all general registers (32 bits), DS, ES, FS
// and GS go onto the interrupted stack (InterruptedFrame); the machine moves
// onto the program's own stack at the pop-up stack position (SS = DS = ES =
// the program's segment, direction flag clear, high word of ESP zero,
// interrupts enabled); the pop-up's own Ctrl-C and critical-error
// interrupts (below) are put in place before any DOS call, so that under
// BREAK ON the first call's look for Ctrl-C finds them; the interrupted
// program's DTA and current PSP are kept and the program's own PSP made
// current (under DOS 2.x with DOS's critical-error flag raised around the
// PSP calls).  While the routine runs,
// DOS's Ctrl-C (23h) and critical-error (24h) interrupts are the pop-up's
// own, so that no DOS call of the routine hands control to the interrupted
// program's handlers: a break DOS finds (one left pending before the pop-up,
// say) is ignored and DOS carries the call on; a critical error fails the
// call (ignores it before DOS 3.1) and stores, unless an error is pending,
// 68 ("Device unavailable") for a character device and 71 ("Disk not
// ready") for a disk in the error word.  Then the routine runs.
// It ends with PopUpReturn, which switches the break trap off when the
// routine left it on (break_trap.h), puts the PSP, the DTA, the Ctrl-C and
// critical-error vectors, the stack and the registers back and resumes the
// interrupted program as it was.  The keyboard's shift state too: the
// return waits until the hot key's shift keys are up, and the interrupted
// program is shown the shift keys held as it last saw them at the switch
// (the Alt of Alt-C still down, say) until the next keyboard interrupt,
// which puts the keys really held back before the BIOS or the hot-key test
// reads its scan code.  So the program does not see Alt go down and come up
// with no key between when the hot key is swallowed (a lone Alt opens the
// menus of many programs): it sees Alt come up with the next key.  A routine that simply returns ends the
// same way.
//
// Before the program is resident (the resident flag is 0) a request is
// consumed at the switch without running the routine.
#pragma once
#include <stdint.h>
#include "runtime/core/layout_check.h"
#include "runtime/core/string_descriptor.h"
#include "runtime/resident/hook_table.h"
#include "runtime/resident/popup_layout.h"

// The pop-up routine: a function of the program.  It sees the main module's
// variables as the main module did, may use DOS functions above 0Ch, and
// sets its own DTA if it needs one.
using PopUpRoutine = void (*)();

// Installs the hot key (high byte: shift mask, low byte: make code; Alt-C is
// 082Eh), the routine and the eleven handlers.  The result, also written
// into the error word: 0; 111 when a resident copy of the program is found
// (nothing is hooked); 112 when this copy has called it already (nothing
// changes).
int16_t PopUpHere(const uint16_t& hot_key, StringDescriptor& identifier, PopUpRoutine routine);

// The routine's last call: never returns to its caller.
extern "C" [[noreturn]] void PopUpReturn();

// Asks for a pop-up from the program itself: within `countdown` DOS-busy
// ticks, as the hot key does within 18.  -1 when filed; 0 when a request is
// pending already (nothing changes).  `flag` becomes 0 now and FFFFh when
// the pop-up starts, at this and at every later pop-up, until the hot key or
// another request replaces it.  A countdown of 0 files nothing.  A request
// made inside the routine starts the next pop-up soon after this one ended.
int16_t PopUpRequest(uint16_t& flag, const uint16_t& countdown);

// The scheduler's state, in the code segment (the handlers reach it through
// CS; in a .COM the code segment is the data segment).  Read-only for the
// program.
struct PopUpState {
    VectorAddress indos;        // DOS's InDOS byte (function 34h)
    VectorAddress entry;        // the routine
    uint16_t saved_sp;          // the interrupted stack, at InterruptedFrame,
    uint16_t saved_esp_high;    //   while the pop-up runs: its ESP (both halves,
    uint16_t saved_ss;          //   one 32-bit word) and SS
    uint16_t discarded;         // where the 25h and 26h handlers drop a word
    uint16_t saved_psp;         // the interrupted PSP while the pop-up runs, else 0
    uint16_t countdown;         // 0: nothing pending; else DOS-busy ticks left
    uint16_t request_flag;      // near address of PopUpRequest's flag; 0 for the hot key
    uint8_t busy;               // wrapped BIOS and absolute-disk services in progress
    uint8_t in_popup;           // FFh from the switch until the interrupted program resumes
    uint8_t char_io;            // FFh while DOS carries out one of 01h-0Ch
    uint8_t hot_scan;           // make code of the hot key
    uint8_t hot_shift;          // shift mask of the hot key
    uint8_t idle_calls;         // the keyboard wrapper's own idle calls in progress
    VectorAddress saved_dta;    // the interrupted DTA
    VectorAddress critical;     // DOS's critical-error flag (a byte of 0 when DOS 2.x's was not found)
    uint8_t critical_answer;    // what the pop-up's critical-error handler answers: 3 (fail), or 0
                                //   (ignore) before DOS 3.1, which has no fail
    uint8_t shown_shift[3];     // the shift keys held as the interrupted program last saw them
                                //   (bits of 0040:0017, 0040:0018, 0040:0096)
    uint8_t held_shift[3];      // the keys really held, for the next keyboard interrupt
    uint8_t shift_pending;      // POPUP_SHIFT_SHOWN while shown_shift stands in the BIOS data area
    uint32_t interrupted23;     // the interrupted program's Ctrl-C and critical-error vectors
    uint32_t interrupted24;     //   while the pop-up's own stand in the table (vector_table.h)
};
// popup_handlers.S reaches the fields by these offsets.
CHECK_LAYOUT(PopUpState, indos, POPUP_INDOS);
CHECK_LAYOUT(PopUpState, entry, POPUP_ENTRY);
CHECK_LAYOUT(PopUpState, saved_sp, POPUP_SAVED_SP);
CHECK_LAYOUT(PopUpState, saved_ss, POPUP_SAVED_SS);
CHECK_LAYOUT(PopUpState, saved_esp_high, POPUP_SAVED_ESP_HIGH);
CHECK_LAYOUT(PopUpState, discarded, POPUP_DISCARDED);
CHECK_LAYOUT(PopUpState, countdown, POPUP_COUNTDOWN);
CHECK_LAYOUT(PopUpState, request_flag, POPUP_REQUEST_FLAG);
CHECK_LAYOUT(PopUpState, busy, POPUP_BUSY);
CHECK_LAYOUT(PopUpState, in_popup, POPUP_IN_POPUP);
CHECK_LAYOUT(PopUpState, char_io, POPUP_CHAR_IO);
CHECK_LAYOUT(PopUpState, hot_scan, POPUP_HOT_SCAN);
CHECK_LAYOUT(PopUpState, hot_shift, POPUP_HOT_SHIFT);
CHECK_LAYOUT(PopUpState, idle_calls, POPUP_IDLE_CALLS);
CHECK_LAYOUT(PopUpState, saved_psp, POPUP_SAVED_PSP);
CHECK_LAYOUT(PopUpState, saved_dta, POPUP_SAVED_DTA);
CHECK_LAYOUT(PopUpState, critical, POPUP_CRITICAL);
CHECK_LAYOUT(PopUpState, critical_answer, POPUP_CRITICAL_ANSWER);
CHECK_LAYOUT(PopUpState, shown_shift, POPUP_SHOWN_SHIFT);
CHECK_LAYOUT(PopUpState, held_shift, POPUP_HELD_SHIFT);
CHECK_LAYOUT(PopUpState, shift_pending, POPUP_SHIFT_PENDING);
CHECK_LAYOUT(PopUpState, interrupted23, POPUP_INTERRUPTED23);
CHECK_LAYOUT(PopUpState, interrupted24, POPUP_INTERRUPTED24);
static_assert(sizeof(PopUpState) == 52, "popup_layout.h gives every field");

extern "C" volatile PopUpState PopUpCodeState;

// The own-stack marker (RoutineStackMarker, interrupt_hooks.h) while the
// pop-up holds the program's stack.
inline constexpr uint16_t kPopUpStackMarker = POPUP_STACK_MARKER;

// What the switch left at PopUpCodeState.saved_ss:saved_sp while the routine
// runs: the interrupted registers, then the return into the handler that
// switched (PopUpTimerResume or PopUpIdleResume) and the interrupt's own
// return frame.
struct __attribute__((packed)) InterruptedFrame {
    uint16_t gs, fs, es, ds;
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    uint16_t handler_flags;
    uint16_t handler_return;
    uint16_t ip, cs, flags;
};
static_assert(sizeof(InterruptedFrame) == 50, "InterruptedFrame is what the switch pushes");

// Return points in the tick and idle handlers, as they appear in
// InterruptedFrame::handler_return.
extern "C" char PopUpTimerResume[];
extern "C" char PopUpIdleResume[];
