// The keyboard BIOS's host half: what int 09h does with one byte read from
// the keyboard controller (shift states, the key buffer, the ASCII/scan code
// pairs of every key and combination), and the key buffer primitives that
// int 16h function 05h shares.  All state lives in the BIOS data area, as it
// does on a real PC, so programs that read or patch it see the same thing.
//
// It behaves as an AT BIOS with a 101-key keyboard: Num Lock is off at
// power-on; Ctrl-Alt-Del, which restarts a real PC, is ignored; Pause waits
// inside int 09h for the next key; Ctrl-Break empties the buffer, sets
// 0040:0071 bit 7, issues int 1Bh and stores 0000h; a full buffer drops the
// key and beeps.  int 09h calls int 15h AH=4Fh with each byte, and AX=9102h
// after storing a key; int 16h 00h/10h call int 15h AX=9002h before waiting.
#pragma once
#include <cstdint>

#include "pcsim/bios/rom_slice.h"
#include "pcsim/board.h"

namespace pcsim {

// The keyboard part of the BIOS: owns the keyboard slice of the ROM (int
// 09h, int 16h), their traps, and the keyboard fields of the BIOS data area
// as POST leaves them.
class KeyboardBios {
public:
    KeyboardBios(Cpu& cpu, const Board& board);

private:
    Cpu& cpu_;
    RomSlice rom_;
};

namespace kbd {

// BIOS data area offsets (segment 0040h).
constexpr uint16_t kFlags = 0x17;       // shift and toggle states
constexpr uint16_t kFlags2 = 0x18;      // keys held down, pause
constexpr uint16_t kAltKeypad = 0x19;   // number being typed with Alt and the keypad
constexpr uint16_t kHead = 0x1A;
constexpr uint16_t kTail = 0x1C;
constexpr uint16_t kBuffer = 0x1E;      // 16 words, 1Eh-3Dh
constexpr uint16_t kBreakFlag = 0x71;   // bit 7: Ctrl-Break was pressed
constexpr uint16_t kBufferStart = 0x80;
constexpr uint16_t kBufferEnd = 0x82;
constexpr uint16_t kFlags3 = 0x96;      // E0/E1 prefixes, right Ctrl/Alt, 101-key keyboard
constexpr uint16_t kLeds = 0x97;        // LED states, acknowledge/resend received

// 0040:0017
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08,
                  kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;
// 0040:0018
constexpr uint8_t kLeftCtrlDown = 0x01, kLeftAltDown = 0x02, kSysReqDown = 0x04, kPaused = 0x08,
                  kScrollDown = 0x10, kNumDown = 0x20, kCapsDown = 0x40, kInsertDown = 0x80;
// 0040:0096
constexpr uint8_t kLastE1 = 0x01, kLastE0 = 0x02, kRightCtrlDown = 0x04, kRightAltDown = 0x08,
                  kEnhanced = 0x10;

// What the assembly half of int 09h still has to do after the host half
// (firmware/interface.h says what each one means).
enum class KeyAction : uint8_t {
    Done = KEY_ACTION_DONE,
    Break = KEY_ACTION_BREAK,
    PrintScreen = KEY_ACTION_PRINT_SCREEN,
    Pause = KEY_ACTION_PAUSE,
    Beep = KEY_ACTION_BEEP,
    SysReqMake = KEY_ACTION_SYSREQ_MAKE,
    SysReqBreak = KEY_ACTION_SYSREQ_BREAK,
    Stored = KEY_ACTION_STORED,
};

// Handles one byte from the controller (after the int 15h AH=4Fh intercept).
KeyAction ProcessScanCode(Cpu& cpu, uint8_t code);

// The ASCII/scan code word int 09h stores for a key (make code without the
// prefix, `extended` for the E0-prefixed grey keys) under the shift state in
// `flags` (0040:0017).  Returns false for combinations that give no key.
// Alt-keypad digits, Ctrl-Break, Pause and the like are handled by
// ProcessScanCode and give false here.
bool KeyWord(uint8_t make, bool extended, uint8_t flags, uint16_t* word);

// int 16h, all functions, with the registers of the call.  Functions 00h
// and 10h that find no key set ZF and leave AX as it was: the assembly half
// then waits (interrupts enabled) and asks again.  The others return as the
// BIOS does (01h/11h: ZF set when no key is waiting).
void Int16(Cpu& cpu);

// Appends a word to the key buffer; false when it is full.
bool BufferPut(Cpu& cpu, uint16_t word);
// Empties the key buffer.
void BufferClear(Cpu& cpu);

// The standard functions (int 16h 00h/01h) do not deliver keys the 84-key
// keyboard did not have, and show the grey keys as their keypad twins.
// Returns false when the standard functions skip this word.
bool ToStandard(uint16_t stored, uint16_t* word);
// The extended functions (10h/11h) show the stored word, except that the
// Alt/keypad combinations the 84-key keyboard lacked lose their F0h marker.
uint16_t ToExtended(uint16_t stored);

}  // namespace kbd
}  // namespace pcsim
