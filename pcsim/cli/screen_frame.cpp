/*
 * Copies the adapter's text screen into a ScreenFrame and turns attribute bytes into colours. Of
 * starts from Blank, which sizes the frame, and then fills every cell, so the frame holds rows *
 * columns cells and later changes in the Video do not reach it. LookOf works on a single attribute
 * and needs the frame's monochrome flag passed beside it.
 */
#include "pcsim/cli/screen_frame.h"

namespace pcsim {

ScreenFrame ScreenFrame::Blank(int rows, int columns, uint8_t attribute)
{
    ScreenFrame frame;
    frame.rows = rows;
    frame.columns = columns;
    frame.cells.assign(static_cast<size_t>(rows * columns), ScreenCell{0x20, attribute});
    return frame;
}

ScreenFrame ScreenFrame::Of(const Video& video)
{
    ScreenFrame frame = Blank(video.Rows(), video.Columns());
    frame.monochrome = video.adapter() == Adapter::Monochrome;
    // Adapters other than monochrome and CGA get 16 lines, or 8 above 25 rows: a 43-row screen has
    // 8.
    frame.cell_lines = frame.monochrome ? 14 : video.adapter() == Adapter::Cga ? 8 : frame.rows > 25 ? 8 : 16;
    for (int row = 1; row <= frame.rows; ++row)
        for (int column = 1; column <= frame.columns; ++column) frame.At(row, column) = video.Cell(row, column);
    frame.cursor = video.Cursor();
    return frame;
}

std::string AttributeDump(const Video& video)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string dump;
    for (int row = 1; row <= video.Rows(); ++row) {
        for (uint8_t attribute : video.RowAttributes(row)) {
            dump += kDigits[attribute >> 4];
            dump += kDigits[attribute & 15];
        }
        dump += '\n';
    }
    return dump;
}

CellLook LookOf(uint8_t attribute, bool monochrome)
{
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    if (!monochrome) {
        look.foreground = attribute & 0x0F;
        look.background = (attribute >> 4) & 0x07;
        return look;
    }
    // The monochrome adapter knows normal, bright, underline, reverse and
    // hidden, light grey on black.
    bool bright = (attribute & 0x08) != 0;
    // The mask leaves out blink and bright, so 78h and F0h both count as reverse video, while 09h
    // falls to the default as bright underline.
    switch (attribute & 0x77) {
    case 0x00:
        look.foreground = 0;
        look.background = 0;
        look.blink = false;
        return look;
    case 0x70:
        look.foreground = 0;
        look.background = 7;
        return look;
    default:
        look.foreground = bright ? 15 : 7;
        look.background = 0;
        look.underline = (attribute & 0x07) == 0x01;
        return look;
    }
}

}  // namespace pcsim
