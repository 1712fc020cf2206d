// Text-screen output straight into video memory, and clearing the screen.
// Rows and columns are 1-based; attributes are text-mode colour bytes.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// An 80 x 25 text screen in video-memory order: rows top to bottom, each
// cell a character byte followed by an attribute byte.
struct ScreenImage {
    uint8_t cells[4000];
};

// Stores the text's characters with the attribute's low byte into
// consecutive cells of page 0, starting at (row, column) of an 80-column
// layout.  Nothing is clipped: text past column 80 runs onto the next row.
// The cursor does not move and the text is not released.  The adapter
// (monochrome B000h, colour B800h, and on a CGA a wait for the horizontal
// retrace before each cell) is chosen at the first call and kept.
void WriteAt(const StringDescriptor& text, int16_t row, int16_t column, int16_t attribute);

// The same into the active page, whatever its number and its width: rows
// of the page's own width (0040:004Ah), at the page's start in video memory
// (0040:004Eh).  No wait for a CGA's retrace.  Nothing is clipped and the
// text is not released.
void WriteOnPage(const StringDescriptor& text, int16_t row, int16_t column, int16_t attribute);

// A frame of code page 437's single lines round rows top-bottom, columns
// left-right of the active page (corners at those four cells), everything
// inside it blanked, all in the attribute's low byte.  At least two rows and
// two columns; nothing is clipped.  No wait for a CGA's retrace.
void DrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute);

// Blanks the whole screen in attribute 07h (every row of a 43- or 50-line
// EGA/VGA mode too) and puts the cursor at the top left of page 0.  The
// argument is not used.
void ClearScreen(int16_t unused = 0);
