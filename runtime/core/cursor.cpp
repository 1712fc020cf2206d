// The cursor operations, all through the video BIOS (interrupt 10h).
#include "runtime/core/cursor.h"

#include "runtime/core/system_calls.h"

namespace {

constexpr uint8_t kHiddenBit = 0x20;  // bit 5 of the start line

struct CursorState {
    uint8_t page;
    uint8_t row;         // 0-based, as the BIOS counts
    uint8_t column;
    uint8_t start_line;
    uint8_t end_line;
};

uint8_t ActivePage()
{
    uint16_t ax, bx;
    BiosVideoState(ax, bx);
    return static_cast<uint8_t>(bx >> 8);
}

// Position and shape of the active page (functions 0Fh and 03h).
CursorState ReadCursor()
{
    CursorState state;
    state.page = ActivePage();
    uint16_t cx, dx;
    BiosReadCursor(state.page, cx, dx);
    state.row = static_cast<uint8_t>(dx >> 8);
    state.column = static_cast<uint8_t>(dx);
    state.start_line = static_cast<uint8_t>(cx >> 8);
    state.end_line = static_cast<uint8_t>(cx);
    return state;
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
    CursorState cursor = ReadCursor();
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
    SetPosition(ActivePage(), static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
}

int16_t CursorRow()
{
    return static_cast<int16_t>(ReadCursor().row + 1);
}

int16_t CursorColumn(int16_t)
{
    return static_cast<int16_t>(ReadCursor().column + 1);
}

namespace {

// The shape again, its start line's bits kept where `keep` has them and
// `set` or-ed in.
void Reshape(uint8_t keep, uint8_t set)
{
    CursorState cursor = ReadCursor();
    SetShape(static_cast<uint8_t>((cursor.start_line & keep) | set), cursor.end_line);
}

}  // namespace

void CursorOn()
{
    Reshape(0x1F, 0);
}

void CursorOff()
{
    Reshape(0xFF, kHiddenBit);
}

void SetCursorShape(int16_t start_line, int16_t end_line)
{
    ActivePage();
    SetShape(static_cast<uint8_t>(start_line), static_cast<uint8_t>(end_line));
}
