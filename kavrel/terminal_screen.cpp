// The terminal's screen: the status line on row 25, scrolling of the
// terminal area (rows 1-23, row 24 kept blank), and whole-screen save and
// restore for swapping the terminal's screen with the interrupted program's.
#include "kavrel/terminal_state.h"
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/speaker.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/video_adapter.h"

namespace {

// The text on the status line from the column on, in the normal attribute;
// the column after it.
int16_t StatusText(const StringDescriptor& text, int16_t column)
{
    WriteAt(text, kStatusRow, column, kNormalAttribute);
    return static_cast<int16_t>(column + text.length);
}

// What the status line highlights, all of it the help line's own text: the
// column it is taken from, the column it is written at and its length.
// The five keys; the "lt" of the first over the second's "LT" (the help
// line has "ALT-D"); echo's "On" and "Off"; capture's "On" and "Off".
const uint8_t kHighlights[][3] = {
    {1, 1, 5}, {13, 13, 5}, {25, 25, 5}, {39, 39, 5}, {58, 58, 5}, {2, 14, 2},
    {50, 50, 2}, {53, 53, 3}, {68, 68, 2}, {71, 71, 3},
};

// That piece in the reverse attribute.
void Highlight(uint16_t number)
{
    const uint8_t* piece = kHighlights[number];
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(Terminal.HelpLine.offset));
    WriteAt(StrLiteral(text + piece[0] - 1, piece[2]), kStatusRow, piece[1], kReverseAttribute);
}

// The active page's first cell: segment (high word) B000h on a monochrome
// adapter, else B800h; offset (low word) the page times 4096.
uint32_t ActivePageStart()
{
    uint16_t segment = MonochromeAdapter() ? 0xB000 : 0xB800;
    uint16_t offset = static_cast<uint16_t>(FarRead8(0, 0x0462) << 12);
    return static_cast<uint32_t>(segment) << 16 | offset;
}

}  // namespace

void ClearStatusLine()
{
    WriteAt(Terminal.BlankLine, kStatusRow, 1, kNormalAttribute);
}

int16_t ShowStatus(const StringDescriptor& message)
{
    ClearStatusLine();
    return StatusText(message, 1);
}

int16_t ShowStatus(const char* before, const StringDescriptor& name, const char* after)
{
    return StatusText(StrLiteral(after), StatusText(name, ShowStatus(StrLiteral(before))));
}

uint16_t AskOnStatusLine(const char* prompt)
{
    char* end = kFieldText + kFieldLength;
    for (char* c = kFieldText; c != end; ++c) *c = ' ';
    LocateAt(kStatusRow, ShowStatus(StrLiteral(prompt)));
    StringDescriptor field = {kFieldLength, NearOffset(kFieldText)};
    InputField(field, kReverseAttribute);
    // What was typed, moved to the field's start.
    const char* start = kFieldText;
    while (start != end && (*start == ' ' || *start == '\0')) ++start;
    while (end != start && (end[-1] == ' ' || end[-1] == '\0')) --end;
    uint16_t length = static_cast<uint16_t>(end - start);
    for (char* to = kFieldText; start != end;) *to++ = *start++;
    return length;
}

void SaveCursorPlace()
{
    Terminal.TerminalRow = CursorRow();
    Terminal.TerminalColumn = CursorColumn();
}

void PutCursorBack()
{
    LocateAt(Terminal.TerminalRow, Terminal.TerminalColumn);
    CursorOn();
}

void EndStatusCommand()
{
    ShowStatusLine();
    PutCursorBack();
}

void ShowStatusLine()
{
    ShowStatus(Terminal.HelpLine);
    // The keys, then "On" or "Off" of each state.
    for (uint16_t piece = 0; piece < 6; ++piece) Highlight(piece);
    Highlight(Terminal.EchoOn != 0 ? 6 : 7);
    Highlight(Terminal.CaptureOn != 0 ? 8 : 9);
}

// The status line's first cell tells: the A of Alt-X highlighted, or the
// first letter of one of the terminal's messages in the normal attribute,
// is the terminal's own; a blank or another attribute is the host's.
void KeepStatusLine()
{
    uint32_t page = ActivePageStart();
    uint16_t cell = FarRead16(static_cast<uint16_t>(page >> 16),
                              static_cast<uint16_t>(page + (kStatusRow - 1) * 160));
    uint8_t character = static_cast<uint8_t>(cell);
    uint8_t attribute = static_cast<uint8_t>(cell >> 8);
    bool own = (character == 'A' && attribute == kReverseAttribute) ||
               (character != ' ' && attribute == kNormalAttribute);
    if (!own) ShowStatusLine();
}

void CheckScroll()
{
    // A host that moved the cursor below the terminal's area (rows 24 and
    // 25) is brought back to its last row as well.
    if (CursorRow() < 24) return;
    // Rows 1-24 up one line in attribute 7; row 25 stays.
    BiosScrollUp(0x0601, 0x0700, 0x0000, 0x174F);
    LocateAt(23, 1);
}

void SaveScreen(ScreenImage& image)
{
    uint32_t page = ActivePageStart();
    CopyMemory(static_cast<uint16_t>(page >> 16), static_cast<uint16_t>(page), DataSegment(),
               NearOffset(image.cells), sizeof image.cells);
}

void RestoreScreen(const ScreenImage& image)
{
    uint32_t page = ActivePageStart();
    CopyMemory(DataSegment(), NearOffset(image.cells), static_cast<uint16_t>(page >> 16),
               static_cast<uint16_t>(page), sizeof image.cells);
}

void Beep()
{
    Sound(2500, 2);
}
