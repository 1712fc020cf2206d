// The text cursor of the active video page, through the video BIOS.  Rows
// and columns are 1-based.  The shape is a start and an end scan line; bit 5
// of the start line set means the cursor is hidden.
#pragma once
#include <stdint.h>

// Which of Locate's arguments are given; the others keep the cursor's
// current value.
enum LocateArgument : uint8_t {
    kLocateRow = 0x01,
    kLocateColumn = 0x02,
    kLocateVisible = 0x04,    // visible when exactly 1, hidden otherwise
    kLocateStartLine = 0x08,  // or-ed with the current visibility bit
    kLocateEndLine = 0x10,
};

// Moves and, when any of visible, start line or end line is given, reshapes
// the cursor.  `given` is a set of LocateArgument bits; the values of
// arguments not given are not looked at.  With nothing given nothing
// happens.  Rows and columns are passed to the BIOS unchecked.
void Locate(uint8_t given, int16_t row, int16_t column = 0, int16_t visible = 0,
            int16_t start_line = 0, int16_t end_line = 0);

// The common case, Locate with the row and the column: the cursor to
// (row, column) of the active page, its shape as it is.
void LocateAt(int16_t row, int16_t column);

int16_t CursorRow();
int16_t CursorColumn(int16_t unused = 0);

void CursorOn();   // clears bits 5-7 of the start line
void CursorOff();  // sets bit 5 of the start line

// Sets the shape to exactly these two lines (low bytes).
void SetCursorShape(int16_t start_line, int16_t end_line);
