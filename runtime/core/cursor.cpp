// The cursor operations, all through the video BIOS (interrupt 10h).
#include "runtime/core/cursor.h"

#include "runtime/core/system_calls.h"

namespace {

constexpr uint8_t kHiddenBit = 0x20;  // bit 5 of the start line

inline __attribute__((always_inline)) uint8_t ActivePage()
{
    uint16_t ax, bx;
    BiosVideoState(ax, bx);
    return static_cast<uint8_t>(bx >> 8);
}

// The cursor of the active page (functions 0Fh and 03h).  A reshape of 0
// only reads: the answer is the position as the BIOS gives it in DX (row
// from 0 in the high byte, column in the low byte).  Any other reshape is
// (keep << 8) | set: the shape is set again (function 01h), its start
// line's bits kept where keep has them and set or-ed in, and the answer is
// 0.
uint16_t ReadCursor(uint16_t reshape = 0)
{
    uint16_t cx, dx;
    BiosReadCursor(ActivePage(), cx, dx);
    if (reshape == 0) return dx;
    uint16_t shape = static_cast<uint16_t>((cx & (reshape | 0x00FF)) | (reshape << 8));
    BiosSetCursorShape(static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape));
    return 0;
}

void SetShape(uint8_t start_line, uint8_t end_line)
{
    BiosSetCursorShape(start_line, end_line);
}

void SetPosition(uint8_t page, uint8_t row, uint8_t column)
{
    BiosSetCursorPosition(page, row, column);
}

}  // namespace

void Locate(uint8_t given, int16_t row, int16_t column, int16_t visible,
            int16_t start_line, int16_t end_line)
{
    if (given == 0) return;
    struct {
        uint8_t page, row, column, start_line, end_line;
    } cursor;
    cursor.page = ActivePage();
    uint16_t cx, dx;
    BiosReadCursor(cursor.page, cx, dx);
    cursor.row = static_cast<uint8_t>(dx >> 8);
    cursor.column = static_cast<uint8_t>(dx);
    cursor.start_line = static_cast<uint8_t>(cx >> 8);
    cursor.end_line = static_cast<uint8_t>(cx);
    if (given & kLocateRow) cursor.row = static_cast<uint8_t>(row - 1);
    if (given & kLocateColumn) cursor.column = static_cast<uint8_t>(column - 1);
    if (given & kLocateVisible) {
        if (visible == 1) {
            cursor.start_line &= static_cast<uint8_t>(~kHiddenBit);
        } else {
            cursor.start_line |= kHiddenBit;
        }
    }
    if (given & kLocateStartLine) {
        cursor.start_line = static_cast<uint8_t>((cursor.start_line & kHiddenBit) | static_cast<uint8_t>(start_line));
    }
    if (given & kLocateEndLine) cursor.end_line = static_cast<uint8_t>(end_line);
    if (given & (kLocateVisible | kLocateStartLine | kLocateEndLine)) {
        SetShape(cursor.start_line, cursor.end_line);
    }
    SetPosition(cursor.page, cursor.row, cursor.column);
}

void LocateAt(int16_t row, int16_t column)
{
    // One word, row high and column low, outlasts the page's call (made
    // here, before it, rather than from two values kept across it).
    uint16_t position = static_cast<uint16_t>(((row - 1) << 8) | static_cast<uint8_t>(column - 1));
    asm("" : "+r"(position));
    SetPosition(ActivePage(), static_cast<uint8_t>(position >> 8), static_cast<uint8_t>(position));
}

int16_t CursorRow()
{
    return static_cast<int16_t>(static_cast<uint8_t>(ReadCursor() >> 8) + 1);
}

int16_t CursorColumn(int16_t)
{
    return static_cast<int16_t>(static_cast<uint8_t>(ReadCursor()) + 1);
}

void CursorOn()
{
    ReadCursor(0x1F00);
}

void CursorOff()
{
    ReadCursor(0xFF00 | kHiddenBit);
}

void SetCursorShape(int16_t start_line, int16_t end_line)
{
    ActivePage();
    SetShape(static_cast<uint8_t>(start_line), static_cast<uint8_t>(end_line));
}
