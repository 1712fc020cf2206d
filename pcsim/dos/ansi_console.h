// The console driver that interprets escape sequences in what goes to CON,
// as the ANSI console drivers a DOS user loaded did.  It keeps no screen of
// its own: for each character it is told where the cursor stands, and it
// answers with the BIOS calls (int 10h, and int 16h for the cursor report)
// that show it, which the DOS kernel then makes in emulated code.  So a
// program that reads the screen or the cursor sees what the BIOS left.
//
// What it understands (n, r, c decimal; an empty or 0 count is 1):
//   ESC[n;...m   attributes, in order: 0 normal (07h), 1 bright, 4
//                underline (monochrome only), 5 blink, 7 reverse (70h),
//                8 hidden (foreground as background), 30-37 foreground,
//                40-47 background
//   ESC[r;cH     cursor to row r, column c (from 1); ESC[r;cf the same
//   ESC[nA ESC[nB ESC[nC ESC[nD   up, down, forward, back, stopping at
//                the screen's edge
//   ESC[s ESC[u  save and restore the cursor
//   ESC[2J       clear the screen in the current attribute, cursor home
//                (whatever the number)
//   ESC[K        clear to the end of the line in the current attribute
//   ESC[6n       report the cursor: ESC[rr;ccR and CR are put in the key
//                buffer (int 16h 05h), as if typed
//   ESC[=7h ESC[=7l (or ?7)   wrap at the end of a line on / off; off, the
//                last column takes every further character
// Anything else that starts with ESC[ is read to its final letter and
// dropped; a control character inside a sequence ends it and then does its
// own work, and an ESC that no [ follows is dropped with the character after
// it.  Parameters past the sixteenth are read and ignored, each stops
// growing at 9999, and a sequence longer than 256 characters is given up,
// so no input takes more than this object's size or keeps text hidden.
//
// The other characters go to the BIOS teletype as they would without the
// driver (a line feed is a line feed, the line scrolled in takes the
// attribute of the cell the cursor is on), after the printable ones are
// written in the current attribute.
#pragma once
#include <array>
#include <cstdint>

namespace pcsim::dos {

// Where the screen stands before a character (the BIOS data area's view).
struct ConsoleView {
    uint8_t page = 0;
    uint8_t row = 0, column = 0;
    uint8_t rows = 25, columns = 80;
    bool monochrome = false;  // video mode 7
};

// A BIOS call to make: the interrupt and the registers it is given.
struct BiosCall {
    uint8_t interrupt = 0x10;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// The calls one character needs, in order.  The longest is the cursor
// report: its characters and CR, one key each.
struct BiosCalls {
    std::array<BiosCall, 12> call{};
    uint8_t count = 0;
    void Add(const BiosCall& c)
    {
        if (count < call.size()) call[count++] = c;
    }
};

class AnsiConsole {
public:
    static constexpr int kMostParameters = 16;
    static constexpr uint16_t kLargestParameter = 9999;

    // One character written to CON.
    BiosCalls Put(uint8_t ch, const ConsoleView& view);

    // Back to the state of power-on: attribute 07h, wrap on, no sequence
    // begun, the saved cursor at home.
    void Reset() { *this = AnsiConsole(); }

    uint8_t attribute() const { return attribute_; }
    bool wrap() const { return wrap_; }

private:
    enum class State : uint8_t { Text, Escape, Sequence, Quoted };

    BiosCalls Show(uint8_t ch, const ConsoleView& view) const;
    BiosCalls Execute(uint8_t final, const ConsoleView& view);
    void SelectAttributes(bool monochrome);
    uint16_t Count(int i) const;
    void Begin();

    State state_ = State::Text;
    std::array<uint16_t, kMostParameters> parameters_{};
    int given_ = 0;          // parameters begun, up to kMostParameters
    uint8_t marker_ = 0;     // '=' or '?' before the first parameter
    bool strange_ = false;   // an intermediate byte: not a sequence we know
    uint8_t quote_ = 0;      // the quote character a string began with
    uint16_t length_ = 0;    // characters of the sequence so far

    uint8_t attribute_ = 0x07;
    bool wrap_ = true;
    uint8_t saved_row_ = 0, saved_column_ = 0;
};

}  // namespace pcsim::dos
