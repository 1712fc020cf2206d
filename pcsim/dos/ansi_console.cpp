#include "pcsim/dos/ansi_console.h"

#include <algorithm>

namespace pcsim::dos {
namespace {

constexpr uint8_t kEscape = 0x1B;
// A sequence (a quoted string in it included) longer than this is given up:
// the text after it shows again.
constexpr uint16_t kLongestSequence = 256;

// The colour numbers 0-7 of the sequences are red, green, blue in bits
// 0-2; the adapter's attribute has blue, green, red.
constexpr uint8_t kAdapterColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

BiosCall Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    return BiosCall{0x10, ax, bx, cx, dx};
}

BiosCall SetCursor(const ConsoleView& view, int row, int column)
{
    return Video(0x0200, static_cast<uint16_t>(view.page << 8), 0, static_cast<uint16_t>((row << 8) | column));
}

}  // namespace

void AnsiConsole::Begin()
{
    parameters_.fill(0);
    given_ = 0;
    marker_ = 0;
    strange_ = false;
    quote_ = 0;
    length_ = 0;
    state_ = State::Sequence;
}

uint16_t AnsiConsole::Count(int i) const
{
    uint16_t n = i < given_ ? parameters_[i] : 0;
    return n == 0 ? 1 : n;
}

// A character that is not part of a sequence.  The four the BIOS teletype
// acts on go to it; any other is written in the current attribute (09h)
// and then passed to the teletype too, which moves the cursor on, wraps at
// the end of the line and scrolls at the bottom of the screen, as the BIOS
// does for everyone.  With wrap off, the last column keeps the cursor.
BiosCalls AnsiConsole::Show(uint8_t ch, const ConsoleView& view) const
{
    BiosCalls calls;
    uint16_t page = static_cast<uint16_t>(view.page << 8);
    if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D) {
        calls.Add(Video(static_cast<uint16_t>(0x0E00 | ch), static_cast<uint16_t>(page | attribute_)));
        return calls;
    }
    calls.Add(Video(static_cast<uint16_t>(0x0900 | ch), static_cast<uint16_t>(page | attribute_), 1));
    if (!wrap_ && view.column + 1 >= view.columns) return calls;
    calls.Add(Video(static_cast<uint16_t>(0x0E00 | ch), static_cast<uint16_t>(page | attribute_)));
    return calls;
}

BiosCalls AnsiConsole::Put(uint8_t ch, const ConsoleView& view)
{
    switch (state_) {
    case State::Text:
        break;
    case State::Escape:
        if (ch == '[') {
            Begin();
            return {};
        }
        // ESC and any other character are dropped together; a second ESC
        // starts over.
        if (ch == kEscape) return {};
        state_ = State::Text;
        return {};
    case State::Quoted:
        if (++length_ > kLongestSequence) {
            state_ = State::Text;
            break;
        }
        if (ch == quote_) state_ = State::Sequence;
        return {};
    case State::Sequence:
        if (++length_ > kLongestSequence) {
            state_ = State::Text;
            break;
        }
        if (ch >= '0' && ch <= '9') {
            if (given_ == 0) given_ = 1;
            if (given_ <= kMostParameters) {
                uint16_t& p = parameters_[given_ - 1];
                p = static_cast<uint16_t>(std::min<int>(p * 10 + (ch - '0'), kLargestParameter));
            }
            return {};
        }
        if (ch == ';') {
            if (given_ == 0) given_ = 1;
            if (given_ <= kMostParameters) ++given_;
            return {};
        }
        if ((ch == '=' || ch == '?') && given_ == 0 && marker_ == 0) {
            marker_ = ch;
            return {};
        }
        if (ch == '"' || ch == '\'') {
            // The key reassignments carry strings, which are skipped whole.
            quote_ = ch;
            state_ = State::Quoted;
            return {};
        }
        if (ch >= 0x20 && ch <= 0x3F) {
            strange_ = true;
            return {};
        }
        if (ch >= 0x40 && ch <= 0x7E) {
            state_ = State::Text;
            if (given_ > kMostParameters) given_ = kMostParameters;
            if (strange_) return {};
            return Execute(ch, view);
        }
        // A control character (or one of the upper half) breaks the
        // sequence off; it is then what it would have been.
        state_ = State::Text;
        break;
    }
    if (ch == kEscape) {
        state_ = State::Escape;
        return {};
    }
    return Show(ch, view);
}

void AnsiConsole::SelectAttributes(bool monochrome)
{
    int n = given_ == 0 ? 1 : given_;
    for (int i = 0; i < n; ++i) {
        uint16_t p = parameters_[i];
        if (p == 0) {
            attribute_ = 0x07;
        } else if (p == 1) {
            attribute_ |= 0x08;
        } else if (p == 5) {
            attribute_ |= 0x80;
        } else if (p == 4) {
            // Underline: the monochrome adapter's foreground 1.
            if (monochrome) attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | 0x01);
        } else if (p == 7) {
            // Reverse: black on white, whatever the colours were.
            attribute_ = 0x70;
        } else if (p == 8) {
            // Hidden: the foreground is the background.
            attribute_ = static_cast<uint8_t>((attribute_ & 0xF0) | ((attribute_ >> 4) & 0x07));
        } else if (p >= 30 && p <= 37) {
            attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | kAdapterColour[p - 30]);
        } else if (p >= 40 && p <= 47) {
            attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | (kAdapterColour[p - 40] << 4));
        }
    }
}

BiosCalls AnsiConsole::Execute(uint8_t final, const ConsoleView& view)
{
    BiosCalls calls;
    int row = view.row, column = view.column;
    int last_row = view.rows - 1, last_column = view.columns - 1;
    uint16_t page = static_cast<uint16_t>(view.page << 8);
    auto move = [&](int r, int c) {
        calls.Add(SetCursor(view, std::clamp(r, 0, last_row), std::clamp(c, 0, last_column)));
    };
    uint16_t first = given_ > 0 ? parameters_[0] : 0;
    switch (final) {
    case 'm':
        if (marker_ == 0) SelectAttributes(view.monochrome);
        break;
    case 'H':
    case 'f':
        move(Count(0) - 1, Count(1) - 1);
        break;
    case 'A': move(row - Count(0), column); break;
    case 'B': move(row + Count(0), column); break;
    case 'C': move(row, column + Count(0)); break;
    case 'D': move(row, column - Count(0)); break;
    case 's':
        saved_row_ = view.row;
        saved_column_ = view.column;
        break;
    case 'u': move(saved_row_, saved_column_); break;
    case 'J':
        // The drivers clear the whole screen for any number, not only 2.
        calls.Add(Video(0x0600, static_cast<uint16_t>(attribute_ << 8), 0,
                        static_cast<uint16_t>((last_row << 8) | last_column)));
        move(0, 0);
        break;
    case 'K':
        // A cursor a program put past the last column has nothing to clear
        // (and a count of 0 would be 65536 to the BIOS).
        if (column < view.columns)
            calls.Add(Video(0x0920, static_cast<uint16_t>(page | attribute_), static_cast<uint16_t>(view.columns - column)));
        break;
    case 'n':
        if (first == 6) {
            // Two digits each for the row and the column, from 1.
            char report[] = {kEscape, '[', 0, 0, ';', 0, 0, 'R', '\r'};
            int r = std::min(row + 1, 99), c = std::min(column + 1, 99);
            report[2] = static_cast<char>('0' + r / 10);
            report[3] = static_cast<char>('0' + r % 10);
            report[5] = static_cast<char>('0' + c / 10);
            report[6] = static_cast<char>('0' + c % 10);
            for (char k : report) calls.Add(BiosCall{0x16, 0x0500, 0, static_cast<uint8_t>(k), 0});
        }
        break;
    case 'h':
    case 'l':
        if (first == 7) wrap_ = final == 'h';
        break;
    default:
        break;
    }
    return calls;
}

}  // namespace pcsim::dos
