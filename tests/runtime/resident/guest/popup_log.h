// What the pop-up fixture records, in its own data segment, for the host
// tests to read (found by its signature).  Shared by the DOS side and the
// host side, so plain fixed-width fields only.
#pragma once
#include <stdint.h>

#pragma pack(push, 1)
struct PopUpLog {
    char signature[8];          // "POPUPLOG"
    // Set by the host before a pop-up.
    uint16_t mode;              // kModeReturn, kModeKeys, kModeFile
    uint16_t requests_left;     // pop-ups that file a PopUpRequest before returning
    // Set by the main module.
    uint16_t own_psp;
    uint16_t popup_stack;
    uint16_t state_offset;      // the scheduler's state in the segment
    // The pop-ups.
    uint16_t popups;
    uint16_t path;              // of the last one: 08h or 28h
    uint16_t psp_inside;        // DOS's current PSP in the routine
    uint16_t interrupted_psp;   // the one the kernel keeps
    uint16_t dta_offset, dta_segment;  // DTA in the routine
    uint16_t indos;             // InDOS when the routine started
    uint16_t ss, sp, ds, es, flags;    // in the routine
    uint16_t frame_ss, frame_sp;       // the interrupted stack
    uint16_t frame[25];         // the words the switch left there
    uint16_t bios_tick;         // low word of the BIOS tick count at the start
    uint16_t request_flag;      // the request's flag variable at the start
    int16_t request_results[2]; // PopUpRequest, then the same again
    uint16_t break_count;       // kModeKeys: BreakCount before the trap went off
    uint16_t key_count;
    uint16_t keys[8];           // kModeKeys: the keys read, up to 'q'
    uint16_t vectors_before[4]; // kModeKeys: 09h and 1Bh (offset, segment) before BreakTrapOn
    uint16_t vectors_on[4];     //   while the trap is on
    uint16_t vectors_after[4];  //   after BreakTrapOff
    uint16_t trap_handlers[2];  //   the trap's own 09h and 1Bh handlers
    int16_t file_result;        // kModeFile: 0, or the DOS error
    // The fixture's own routine on interrupt 60h (it waits CX ticks).
    uint16_t routine_sp;        // SP in its body
    uint16_t routine_canary;    // a word on its stack, read back after the wait
    uint16_t foreign_ax;        // kModeForeignStack: AX back from interrupt 60h
};
#pragma pack(pop)

enum PopUpMode : uint16_t {
    kModeReturn = 0,  // record and return at once
    kModeKeys = 1,    // break trap on, read keys until 'q', trap off
    kModeFile = 2,    // create POPUP.TXT, write a line, close it
    kModeForeignStack = 3,  // issue interrupt 60h with SS other than DS
    kModeTrapLeftOn = 4,    // break trap on, and return without switching it off
};

// Offsets in the scheduler's state (runtime/resident/popup.h).
constexpr uint16_t kStateCountdown = 18;
constexpr uint16_t kStateRequestFlag = 20;
constexpr uint16_t kStateBusy = 22;
constexpr uint16_t kStateInPopUp = 23;

// Port E0h marks of the test programs.
constexpr uint8_t kMarkPopUp = 0xA1;
constexpr uint8_t kMarkDosBusyStart = 0x21, kMarkDosBusyEnd = 0x22;
constexpr uint8_t kMarkBiosBusyStart = 0x13, kMarkBiosBusyEnd = 0x14;
constexpr uint8_t kMarkKeyWait = 0x16;
constexpr uint8_t kMarkRoutineCall = 0x60;
