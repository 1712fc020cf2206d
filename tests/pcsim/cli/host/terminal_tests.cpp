// The terminal front end: what TerminalScreen writes, played back on a small
// ANSI terminal model, must give the frame cell by cell (characters as
// Unicode, colours, blink, cursor); a second frame sends only what changed.
// The key decoder against what xterm-like terminals send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcsim/cli/key_decoder.h"
#include "pcsim/cli/terminal_screen.h"
#include "pcsim/code_page_437.h"

namespace pcsim {
namespace {

// Enough of an ANSI terminal to play back what TerminalScreen writes:
// CUP, ED 2, SGR 0/30-37/40-47/90-97/5/4, DECTCEM, UTF-8 text.
struct ModelTerminal {
    struct Cell {
        char32_t ch = U' ';
        int fg = 7, bg = 0;
        bool blink = false, underline = false;
    };
    int rows, columns;
    std::vector<Cell> cells;
    int row = 1, column = 1;
    bool cursor_on = true;
    int fg = 7, bg = 0;
    bool blink = false, underline = false;
    int cells_written = 0;

    ModelTerminal(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r * c)) {}
    Cell& At(int r, int c) { return cells[static_cast<size_t>((r - 1) * columns + c - 1)]; }

    void Play(const std::string& s)
    {
        for (size_t i = 0; i < s.size();) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                bool private_mode = j < s.size() && s[j] == '?';
                if (private_mode) ++j;
                std::vector<int> p{0};
                for (; j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';'); ++j) {
                    if (s[j] == ';') p.push_back(0);
                    else p.back() = p.back() * 10 + (s[j] - '0');
                }
                ASSERT_LT(j, s.size());
                char final = s[j];
                i = j + 1;
                if (private_mode) {
                    ASSERT_EQ(p[0], 25);
                    cursor_on = final == 'h';
                } else if (final == 'H') {
                    row = p[0];
                    column = p.size() > 1 ? p[1] : 1;
                } else if (final == 'J') {
                    ASSERT_EQ(p[0], 2);
                    for (auto& c : cells) c = Cell{U' ', fg, bg, false, false};
                } else if (final == 'm') {
                    for (int v : p) {
                        if (v == 0) { fg = 7; bg = 0; blink = underline = false; }
                        else if (v >= 30 && v <= 37) fg = v - 30;
                        else if (v >= 90 && v <= 97) fg = v - 90 + 8;
                        else if (v >= 40 && v <= 47) bg = v - 40;
                        else if (v == 5) blink = true;
                        else if (v == 4) underline = true;
                        else FAIL() << "SGR " << v;
                    }
                } else {
                    FAIL() << "sequence ending " << final;
                }
                continue;
            }
            // One UTF-8 character.
            char32_t c = b;
            int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            if (extra) c = b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            i += 1 + extra;
            ASSERT_GE(row, 1);
            ASSERT_LE(row, rows);
            ASSERT_LE(column, columns) << "text written past the last column";
            At(row, column) = Cell{c, fg, bg, blink, underline};
            ++cells_written;
            if (column < columns) ++column;
        }
    }
};

// The terminal shows the frame: each cell's character and colours.
void ExpectShows(ModelTerminal& term, const ScreenFrame& frame)
{
    for (int r = 1; r <= frame.rows; ++r)
        for (int c = 1; c <= frame.columns; ++c) {
            const ScreenCell& cell = frame.At(r, c);
            CellLook look = LookOf(cell.attribute, frame.monochrome);
            const auto& shown = term.At(r, c);
            ASSERT_EQ(shown.ch, CodePage437ToUnicode(cell.character)) << "row " << r << " column " << c;
            ASSERT_EQ(shown.fg, TerminalScreen::AnsiColour(look.foreground)) << "row " << r << " column " << c;
            ASSERT_EQ(shown.bg, TerminalScreen::AnsiColour(look.background)) << "row " << r << " column " << c;
            ASSERT_EQ(shown.blink, look.blink) << "row " << r << " column " << c;
            ASSERT_EQ(shown.underline, look.underline) << "row " << r << " column " << c;
        }
    EXPECT_EQ(term.cursor_on, frame.cursor.visible);
    if (frame.cursor.visible) {
        EXPECT_EQ(term.row, frame.cursor.row);
        EXPECT_EQ(term.column, frame.cursor.column);
    }
}

ScreenFrame SampleFrame()
{
    ScreenFrame frame = ScreenFrame::Blank(25, 80);
    // Every byte value once, with every attribute, across rows 1-4 and
    // the last row's last cell.
    for (int i = 0; i < 256; ++i) {
        ScreenCell& cell = frame.At(1 + i / 80, 1 + i % 80);
        cell.character = static_cast<uint8_t>(i);
        cell.attribute = static_cast<uint8_t>(255 - i);
    }
    frame.At(25, 80) = {0xDB, 0x1E};
    frame.cursor.row = 12;
    frame.cursor.column = 40;
    return frame;
}

TEST(TerminalScreen, FirstUpdateDrawsEveryCellAndTheCursor)
{
    TerminalScreen screen;
    ModelTerminal term(25, 80);
    ScreenFrame frame = SampleFrame();
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
    EXPECT_EQ(term.cells_written, 25 * 80);
}

TEST(TerminalScreen, LaterUpdatesSendOnlyChangedCells)
{
    TerminalScreen screen;
    ModelTerminal term(25, 80);
    ScreenFrame frame = SampleFrame();
    term.Play(screen.Update(frame));
    EXPECT_EQ(screen.Update(frame), "") << "nothing changed, nothing sent";

    term.cells_written = 0;
    frame.At(5, 10) = {'x', 0x4F};
    frame.At(5, 11) = {'y', 0x4F};
    frame.At(20, 80) = {0xB3, 0x8A};
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
    EXPECT_EQ(term.cells_written, 3);

    // The cursor alone moves, then hides, then comes back.
    frame.cursor.row = 25;
    frame.cursor.column = 1;
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
    frame.cursor.visible = false;
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
    frame.cursor.visible = true;
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
    EXPECT_EQ(term.cells_written, 3);

    // After Invalidate (the terminal was disturbed) all is drawn again.
    term = ModelTerminal(25, 80);
    screen.Invalidate();
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
}

TEST(TerminalScreen, MonochromeAttributes)
{
    struct Case { uint8_t attribute; int fg, bg; bool underline, blink; };
    const Case cases[] = {
        {0x07, 7, 0, false, false}, {0x0F, 15, 0, false, false}, {0x01, 7, 0, true, false},
        {0x09, 15, 0, true, false}, {0x70, 0, 7, false, false}, {0xF0, 0, 7, false, true},
        {0x00, 0, 0, false, false}, {0x88, 0, 0, false, false}, {0x87, 7, 0, false, true},
    };
    for (const auto& c : cases) {
        CellLook look = LookOf(c.attribute, true);
        EXPECT_EQ(look.foreground, c.fg) << std::hex << int(c.attribute);
        EXPECT_EQ(look.background, c.bg) << std::hex << int(c.attribute);
        EXPECT_EQ(look.underline, c.underline) << std::hex << int(c.attribute);
        EXPECT_EQ(look.blink, c.blink) << std::hex << int(c.attribute);
    }
    ScreenFrame frame = ScreenFrame::Blank(25, 80);
    frame.monochrome = true;
    for (size_t i = 0; i < std::size(cases); ++i) frame.At(1, static_cast<int>(i) + 1) = {'M', cases[i].attribute};
    TerminalScreen screen;
    ModelTerminal term(25, 80);
    term.Play(screen.Update(frame));
    ExpectShows(term, frame);
}

using K = TerminalKey::Kind;

TEST(KeyDecoder, TerminalSequencesBecomeKeys)
{
    struct Case { std::string bytes; std::vector<TerminalKey> keys; };
    const Case cases[] = {
        {"aZ1!", {{K::Text, "a"}, {K::Text, "Z"}, {K::Text, "1"}, {K::Text, "!"}}},
        {"\r\t\x7f\x08", {{K::Combination, "Enter"}, {K::Combination, "Tab"}, {K::Combination, "Backspace"}, {K::Combination, "Backspace"}}},
        {"\x03\x01\x1a", {{K::Combination, "Ctrl-c"}, {K::Combination, "Ctrl-a"}, {K::Combination, "Ctrl-z"}}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {{K::Combination, "Up"}, {K::Combination, "Down"}, {K::Combination, "Right"}, {K::Combination, "Left"}}},
        {"\x1bOA\x1bOH\x1bOF", {{K::Combination, "Up"}, {K::Combination, "Home"}, {K::Combination, "End"}}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {{K::Combination, "Home"}, {K::Combination, "End"}, {K::Combination, "Home"}, {K::Combination, "End"}, {K::Combination, "Home"}, {K::Combination, "End"}}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {{K::Combination, "Ins"}, {K::Combination, "Del"}, {K::Combination, "PgUp"}, {K::Combination, "PgDn"}}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {{K::Combination, "F1"}, {K::Combination, "F2"}, {K::Combination, "F3"}, {K::Combination, "F4"}}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {{K::Combination, "F1"}, {K::Combination, "F5"}, {K::Combination, "F6"}, {K::Combination, "F10"}, {K::Combination, "F11"}, {K::Combination, "F12"}}},
        {"\x1b[[A\x1b[[E", {{K::Combination, "F1"}, {K::Combination, "F5"}}},
        {"\x1b[1;5A\x1b[1;3D\x1b[1;2P\x1b[15;5~\x1b[Z", {{K::Combination, "Ctrl-Up"}, {K::Combination, "Alt-Left"}, {K::Combination, "Shift-F1"}, {K::Combination, "Ctrl-F5"}, {K::Combination, "Shift-Tab"}}},
        {"\x1b" "c\x1b" "C\x1b" "1\x1b ", {{K::Combination, "Alt-c"}, {K::Combination, "Alt-C"}, {K::Combination, "Alt-1"}, {K::Combination, "Alt-Space"}}},
        {"\x1b\r\x1b\x7f", {{K::Combination, "Alt-Enter"}, {K::Combination, "Alt-Backspace"}}},
        {"\xe3\xf8", {{K::Combination, "Alt-c"}, {K::Combination, "Alt-x"}}},   // Meta in the high bit
        {"\xc3\xa9\xc2\xa3\xe2\x96\x91", {{K::Composed, "130"}, {K::Composed, "156"}, {K::Composed, "176"}}},  // é £ ░: Alt and the keypad
        {"\xc2\xa0\xe2\x96\xa0", {{K::Composed, "255"}, {K::Composed, "254"}}},  // the last two: no-break space, ■
        {"\xe2\x82\xacx", {{K::Text, "x"}}},                                   // €: not in code page 437
        {"\x1c\x1d\x1e", {{K::Combination, "Ctrl-Break"}, {K::Leave, ""}, {K::Picture, ""}}},
        {"\x1b\x1b[A", {{K::Combination, "Esc"}, {K::Combination, "Up"}}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        std::vector<TerminalKey> keys;
        decoder.Feed(c.bytes.data(), c.bytes.size(), &keys);
        EXPECT_FALSE(decoder.Pending());
        ASSERT_EQ(keys.size(), c.keys.size()) << ::testing::PrintToString(c.bytes);
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].kind, c.keys[i].kind) << i;
            EXPECT_EQ(keys[i].value, c.keys[i].value) << i;
        }
    }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAndALoneEsc)
{
    KeyDecoder decoder;
    std::vector<TerminalKey> keys;
    // A sequence that arrives a byte at a time is one key.
    for (char b : std::string("\x1b[15;2~")) decoder.Feed(&b, 1, &keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].value, "Shift-F5");
    // A lone ESC waits: it may begin a sequence; quiet makes it Esc.
    keys.clear();
    decoder.Feed("\x1b", 1, &keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.Pending());
    decoder.Flush(&keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].value, "Esc");
    // ESC [ with nothing after it, then quiet: Alt-[.
    keys.clear();
    decoder.Feed("\x1b[", 2, &keys);
    decoder.Flush(&keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].value, "Alt-[");
    EXPECT_FALSE(decoder.Pending());
}

}  // namespace
}  // namespace pcsim
