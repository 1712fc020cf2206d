// Keyboard controller (ports 60h/64h, acknowledge through bit 7 of port 61h)
// and the scan codes a test types.  The BIOS keyboard services (int 09h,
// 16h) are bios/keyboard_bios.h.
//
// The controller holds one byte (scan code set 1: make codes, break = make
// | 80h, E0h before the grey keys, E1h for Pause).  Each byte raises IRQ 1;
// the next byte comes only after the latched one was read at port 60h or
// acknowledged by pulsing bit 7 of port 61h, and no sooner than the typing
// gap after the previous byte; the bytes of one multi-byte code (E0h and
// its key, Print Screen's four, Pause's six) follow each other at once, as
// the keyboard sends them.
//
// Typing: Type() and Press() queue keys; Wait() and At() place the next one
// in time.  Everything can be queued before the machine runs.
//
// Key script (the command line's --keys): plain characters are typed as by
// Type(); braces hold a key or an instruction, names case-insensitive:
//   {Enter} {Esc} {Tab} {Backspace} {Space} {F1}..{F12}
//   {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}
//       (the grey keys, E0-prefixed; {Pad0}..{Pad9} {Pad.} {Pad+} {Pad-}
//        {Pad*} {Pad/} {PadEnter} are the numeric keypad)
//   {Break} {Pause} {PrtSc} {SysRq} {CapsLock} {NumLock} {ScrollLock}
//   {Shift} {Ctrl} {Alt} {RShift} {RCtrl} {RAlt} (pressed alone)
//   modifiers joined with '-': {Alt-C} {Ctrl-C} {Ctrl-Break} {Shift-Tab}
//       {Ctrl-Alt-Del} {Alt-F1} {Ctrl-Left}; a single character after the
//       modifiers names the key that types it
//   {wait N}    the next key comes N ticks later than it otherwise would
//   {at N}      the next key comes no earlier than tick N since power-on
//   {down K} {up K}  only the make (or the break) codes of key K
//   {scan XX XX ...} raw bytes in hexadecimal, sent as they are
//   {{          a literal '{'
// Control characters in the text (in Type() too): newline or carriage return
// types Enter, tab Tab, backspace Backspace, 1Bh Esc, and the other
// characters 01h-1Ah their Ctrl-letter.  Type() assumes Caps Lock is off.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/board.h"

namespace pcsim {

class Keyboard {
public:
    explicit Keyboard(Board& board);

    // --- typing (throw std::invalid_argument for a key or character that
    // no key of the 101-key US keyboard gives)
    void Type(std::string_view text);
    void Press(std::string_view combination);          // "Alt-C", "F1", "Ctrl-Break"...
    void KeyDown(std::string_view key);                // make codes only
    void KeyUp(std::string_view key);                  // break codes only
    void SendScanCodes(const std::vector<uint8_t>& codes);
    // The next queued byte comes `ticks` ticks later than it otherwise would.
    void Wait(uint32_t ticks);
    // The next queued byte comes no earlier than `tick` (ticks since
    // power-on, Settings::instructions_per_tick clock units each).
    void At(uint64_t tick);
    // Parses and queues a key script; on a syntax error queues nothing and
    // returns false with a message.
    bool QueueScript(std::string_view script, std::string* error);
    bool TypeScript(std::string_view script) { return QueueScript(script, nullptr); }

    // The least time between two keyboard bytes, in machine clock units
    // (default: half a tick).
    void SetGap(uint64_t clocks) { gap_ = clocks; }
    uint64_t Gap() const { return gap_; }

    // Forgets the keys queued and not yet typed (a paste the user breaks
    // off); the break codes of keys already down still come.
    void DropQueuedKeys();

    // Bytes queued and not yet delivered to the controller.
    size_t Pending() const { return queue_.size(); }
    // Bytes delivered so far.
    uint64_t Delivered() const { return delivered_; }

    // --- the controller
    // Port 61h bit 7 pulsed: the latched byte is taken.
    void AcknowledgePulse();
    uint8_t ReadData();     // port 60h
    uint8_t ReadStatus();   // port 64h
    void WriteData(uint8_t value);     // port 60h: a command to the keyboard
    void WriteCommand(uint8_t value);  // port 64h: a command to the controller

private:
    struct Queued {
        uint8_t code;
        uint64_t extra_delay;  // beyond the gap, in clock units
        uint64_t not_before;   // clock
        bool response;         // the keyboard's answer to a command
        bool follows;          // sent right after the byte before (one key's multi-byte code)
    };
    void Queue(const std::vector<uint8_t>& codes);
    void Release();
    void Service();
    void Schedule();
    uint64_t DueClock() const;

    Board& board_;
    InterruptLine irq1_;
    std::deque<Queued> queue_;
    static constexpr size_t kKeyboardBuffer = 16;
    uint64_t next_extra_delay_ = 0;
    uint64_t next_not_before_ = 0;
    uint64_t gap_;
    uint64_t transfer_;             // time one byte takes on the keyboard's serial line
    WakeUp wake_;                   // the next delivery
    uint8_t data_ = 0;
    bool full_ = false;             // output buffer full: a byte latched, not yet taken
    bool enabled_ = true;           // the controller's keyboard interface (ADh/AEh)
    bool last_was_command_ = false;
    uint8_t queued_[3] = {};        // the last three bytes queued, latest first
    uint64_t last_delivery_ = 0;
    uint64_t freed_at_ = 0;
    uint64_t delivered_ = 0;
};

}  // namespace pcsim
