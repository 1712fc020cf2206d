// Where the active video page lies, as the BIOS keeps it in its data area
// (0040:0049-0062): the text screen that a pop-up writes over.
#pragma once
#include <stdint.h>

struct PageLocation {
    uint16_t segment;   // B000h on a monochrome adapter, else B800h
    uint16_t offset;    // of the page's top left cell (0040:004Eh)
    uint16_t columns;   // cells in a row (0040:004Ah)
    uint8_t page;       // the active page (0040:0062h)
};

// The active page now.  Text modes only: in a graphics mode the answer
// names memory that holds no cells.
PageLocation ActivePage();

// The offset in the page's segment of the cell at (row, column), 1-based.
inline uint16_t CellOffset(const PageLocation& page, int16_t row, int16_t column)
{
    return static_cast<uint16_t>(page.offset + ((row - 1) * page.columns + (column - 1)) * 2);
}
