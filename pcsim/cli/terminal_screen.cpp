/*
 * Turns a ScreenFrame into the escape sequences that update the terminal. Update compares the new
 * frame with shown_, asks LookOf for each changed cell's look and calls Sgr only when the pen
 * differs. The saved frame, pen and cursor state stand for what the terminal shows, so the caller
 * must write out every returned string, in order.
 */
#include "pcsim/cli/terminal_screen.h"

#include "pcsim/code_page_437.h"

namespace pcsim {

int TerminalScreen::AnsiColour(int pc_colour)
{
    // Swaps the blue and red bits and keeps bright: PC 1 (blue) becomes 4, and PC 9 becomes 12,
    // which Sgr writes as 94.
    static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kMap[pc_colour & 7] + (pc_colour & 8);
}

std::string TerminalScreen::Sgr(const CellLook& look)
{
    int fg = AnsiColour(look.foreground), bg = AnsiColour(look.background);
    // The leading 0 resets everything, so blink or underline of the old pen needs no switching
    // off.
    std::string s = "\x1b[0;";
    s += std::to_string(fg >= 8 ? 90 + fg - 8 : 30 + fg);
    s += ';';
    s += std::to_string(40 + (bg & 7));
    if (look.blink) s += ";5";
    if (look.underline) s += ";4";
    s += 'm';
    pen_ = look;
    pen_known_ = true;
    return s;
}

std::string TerminalScreen::Update(const ScreenFrame& frame)
{
    std::string out;
    bool full = !valid_ || shown_.rows != frame.rows || shown_.columns != frame.columns ||
                shown_.monochrome != frame.monochrome;
    if (full) {
        pen_known_ = false;
        out += "\x1b[0m\x1b[2J";
    }
    // Hide the cursor while drawing, so that it does not wander over the
    // screen; it is shown again at its place below.
    bool drawing = false;
    int at_row = -1, at_column = -1;  // where the terminal's cursor is, -1 unknown
    for (int row = 1; row <= frame.rows; ++row) {
        for (int column = 1; column <= frame.columns; ++column) {
            const ScreenCell& cell = frame.At(row, column);
            if (!full) {
                const ScreenCell& old = shown_.At(row, column);
                if (old.character == cell.character && old.attribute == cell.attribute) continue;
            }
            if (!drawing) {
                drawing = true;
                if (cursor_visible_ || full) out += "\x1b[?25l";
            }
            if (row != at_row || column != at_column)
                out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
            CellLook look = LookOf(cell.attribute, frame.monochrome);
            if (!pen_known_ || !(look == pen_)) out += Sgr(look);
            out += CodePage437ToUtf8(cell.character);
            // Printing a character moves the cursor one column on, so a run of changed cells needs
            // a single cursor move.
            at_row = row;
            at_column = column + 1;
            // After the last column the terminal waits to wrap: its cursor
            // position is not one to count on.
            if (at_column > frame.columns) at_row = -1;
        }
    }
    bool visible = frame.cursor.visible;
    // Drawing cells drags the terminal's cursor along, so it must be placed again even when the
    // PC's cursor stayed where it was.
    bool moved = full || drawing || frame.cursor.row != shown_.cursor.row || frame.cursor.column != shown_.cursor.column;
    if (visible && moved)
        out += "\x1b[" + std::to_string(frame.cursor.row) + ';' + std::to_string(frame.cursor.column) + 'H';
    if (visible && (drawing || full || !cursor_visible_)) out += "\x1b[?25h";
    if (!visible && (cursor_visible_ || full)) out += "\x1b[?25l";
    cursor_visible_ = visible;
    shown_ = frame;
    valid_ = true;
    return out;
}

}  // namespace pcsim
