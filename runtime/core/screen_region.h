// A rectangle of the active page, and the cursor, taken and put back: what
// a pop-up saves before it writes over the interrupted program's screen and
// puts back before it returns.  Rows and columns are 1-based and inclusive.
#pragma once
#include <stdint.h>

// What SaveRegion found: where the rectangle lies in video memory, and the
// cursor of its page.
struct SavedRegion {
    uint16_t segment;   // video memory
    uint16_t offset;    // the rectangle's top left cell
    uint16_t stride;    // bytes from one row of the page to the next
    uint16_t width;     // cells in a row of the rectangle
    uint16_t height;    // rows of the rectangle
    uint16_t cursor;    // row in the high byte, column in the low, from 0
    uint16_t shape;     // start line in the high byte, end line in the low
    uint8_t page;
};

// The bytes that a rectangle's cells take in SaveRegion's `cells`: two a
// cell (character, attribute).
constexpr uint16_t RegionBytes(int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    return static_cast<uint16_t>((bottom - top + 1) * (right - left + 1) * 2);
}

// Copies the cells of rows top-bottom, columns left-right of the active page
// into `cells` (RegionBytes of them, row by row) and records where they lie
// and the position and shape of that page's cursor.  The rectangle is not
// checked against the screen.  Reads video memory only; no BIOS call, so it
// may run in a pop-up or from an interrupt.
void SaveRegion(SavedRegion& saved, uint8_t* cells, int16_t top, int16_t left, int16_t bottom, int16_t right);

// Puts the cells back where SaveRegion found them, whatever page is active
// now, and the cursor of that page where it was and as it was (interrupt
// 10h, functions 01h and 02h).
void RestoreRegion(const SavedRegion& saved, const uint8_t* cells);
