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

void Highlight(const char* text, int16_t column)
{
    WriteAt(StrLiteral(text), kStatusRow, column, kReverseAttribute);
}

// Segment and offset of the active page.
void VideoLocation(uint16_t& segment, uint16_t& offset)
{
    int16_t monochrome;
    int16_t page;
    GetVideoState(monochrome, page);
    segment = monochrome != 0 ? 0xB000 : 0xB800;
    offset = static_cast<uint16_t>(page * 4096);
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

void ShowStatus(const char* before, const StringDescriptor& name, const char* after)
{
    StatusText(StrLiteral(after), StatusText(name, ShowStatus(StrLiteral(before))));
}

void AskOnStatusLine(const char* prompt, int16_t column, StringDescriptor& field)
{
    constexpr uint16_t kFieldLength = 30;
    StrAssign(StrRepeat(kFieldLength, 32), field);
    ShowStatus(StrLiteral(prompt));
    LocateAt(kStatusRow, column);
    InputField(field, kReverseAttribute);
}

void SaveCursorPlace()
{
    Terminal.SavedRow = CursorRow();
    Terminal.SavedColumn = CursorColumn();
}

void EndStatusCommand()
{
    ShowStatusLine();
    LocateAt(Terminal.SavedRow, Terminal.SavedColumn);
    CursorOn();
}

void ShowStatusLine()
{
    ShowStatus(Terminal.HelpLine);
    // The five keys, then echo's and capture's state.
    static const char kKeys[] = "Alt-X\0Alt-D\0Alt-H\0Alt-E\0Alt-L";
    static const uint8_t kKeyColumns[] = {1, 13, 25, 39, 58};
    const char* key = kKeys;
    for (uint8_t column : kKeyColumns) {
        Highlight(key, column);
        key += 6;
    }
    if (Terminal.EchoOn != 0) Highlight("On", 50); else Highlight("Off", 53);
    if (Terminal.CaptureOn != 0) Highlight("On", 68); else Highlight("Off", 71);
}

// The status line's first cell tells: the A of Alt-X highlighted, or the
// first letter of one of the terminal's messages in the normal attribute,
// is the terminal's own; a blank or another attribute is the host's.
void KeepStatusLine()
{
    uint16_t segment, offset;
    VideoLocation(segment, offset);
    uint16_t cell = FarRead16(segment, static_cast<uint16_t>(offset + (kStatusRow - 1) * 160));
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

void GetVideoState(int16_t& monochrome, int16_t& page)
{
    monochrome = MonochromeAdapter() ? -1 : 0;
    page = FarRead8(0, 0x0462);
}

namespace {

// The active page's cells into the image, or (`to_screen`) back.
void CopyScreen(const ScreenImage& image, bool to_screen)
{
    uint16_t screen_segment, screen_offset;
    VideoLocation(screen_segment, screen_offset);
    uint16_t image_segment = DataSegment(), image_offset = NearOffset(image.cells);
    if (to_screen)
        CopyMemory(image_segment, image_offset, screen_segment, screen_offset, sizeof image.cells);
    else
        CopyMemory(screen_segment, screen_offset, image_segment, image_offset, sizeof image.cells);
}

}  // namespace

void SaveScreen(ScreenImage& image)
{
    CopyScreen(image, false);
}

void RestoreScreen(const ScreenImage& image)
{
    CopyScreen(image, true);
}

void Beep()
{
    Sound(2500, 2);
}
