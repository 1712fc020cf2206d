// Draws the emulated text screen on an ANSI terminal (xterm and its kin):
// each cell as the Unicode character of its code page 437 byte, in the
// sixteen colours of its attribute (bright foregrounds as the terminal's
// bright colours, blink and the monochrome underline as SGR 5 and 4), and
// the cursor where the CRT controller puts it, hidden when it hides it.
//
// Update() returns the bytes that bring the terminal from the frame it
// shows to the new one: only the cells that changed, with cursor moves and
// colour changes only where needed.  The first call (and the first after
// Invalidate) clears the terminal and draws every cell.  The screen sits
// at the terminal's top left corner.
#pragma once
#include <string>

#include "pcsim/cli/screen_frame.h"

namespace pcsim {

class TerminalScreen {
public:
    std::string Update(const ScreenFrame& frame);
    // The next Update draws everything (the terminal was disturbed).
    void Invalidate() { valid_ = false; }

    // The ANSI colour number (0-7, add 8 for bright) of a PC colour index
    // 0-15: the PC counts blue, green, red; ANSI red, green, blue.
    static int AnsiColour(int pc_colour);

private:
    std::string Sgr(const CellLook& look);

    ScreenFrame shown_;
    bool valid_ = false;
    CellLook pen_;
    bool pen_known_ = false;
    bool cursor_visible_ = false;
};

}  // namespace pcsim
