// What the display shows at one moment: every cell of the text screen and
// the cursor, copied out of the adapter so that a front end (the terminal,
// a picture) can draw it without touching the machine.
#pragma once
#include <vector>

#include "pcsim/settings.h"
#include "pcsim/chips/video.h"

namespace pcsim {

struct ScreenFrame {
    int rows = 25;
    int columns = 80;
    bool monochrome = false;          // attributes of the monochrome adapter
    int cell_lines = 16;              // scan lines of a character cell (the cursor's unit)
    std::vector<ScreenCell> cells;    // rows * columns, row by row
    CursorState cursor;

    const ScreenCell& At(int row, int column) const { return cells[static_cast<size_t>((row - 1) * columns + (column - 1))]; }
    ScreenCell& At(int row, int column) { return cells[static_cast<size_t>((row - 1) * columns + (column - 1))]; }

    static ScreenFrame Blank(int rows, int columns, uint8_t attribute = 0x07);
    static ScreenFrame Of(const Video& video);
};

// How an attribute byte looks: the colour indices 0-15 of the
// foreground and background, and whether the character blinks or is
// underlined.  Bit 7 is blink (the adapters' power-on setting), so the
// background has the eight dark colours.  On the monochrome adapter 70h
// is reverse video, foreground 1 underlines, 00h, 08h, 80h and 88h hide.
struct CellLook {
    int foreground = 7;
    int background = 0;
    bool blink = false;
    bool underline = false;
    bool operator==(const CellLook&) const = default;
};
CellLook LookOf(uint8_t attribute, bool monochrome);

// Every displayed row's attribute bytes, two hexadecimal digits a cell,
// one line a row (the colours beside ScreenDump's characters).
std::string AttributeDump(const Video& video);

}  // namespace pcsim
