// Direct video, block copies, clearing the screen, the cursor, the timer
// tick and the default segment, checked from inside DOS on whatever adapter
// the machine has.  Adapter-specific facts (the retrace wait, the tones) are
// checked from the host in pcsim.
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/screen.h"
#include "runtime/core/speaker.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer_ticks.h"
#include "tests/support/guest/dos_test.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

uint16_t g_video;  // the segment this machine's text memory is at
ScreenImage g_saved;

struct BiosCursor {
    uint8_t row, column, start_line, end_line;
};

BiosCursor ReadBiosCursor()
{
    uint16_t cx, dx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=c"(cx), "=d"(dx) : "a"(0x0300), "b"(0) : "si", "di", "memory", "cc");
    BiosCursor c;
    c.row = static_cast<uint8_t>(dx >> 8);
    c.column = static_cast<uint8_t>(dx);
    c.start_line = static_cast<uint8_t>(cx >> 8);
    c.end_line = static_cast<uint8_t>(cx);
    return c;
}

void BiosSetCursor(uint8_t row, uint8_t column)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x0200), "b"(0), "d"((row << 8) | column) : "cx", "si", "di", "memory", "cc");
}

void BiosSetShape(uint8_t start_line, uint8_t end_line)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x0100), "c"((start_line << 8) | end_line) : "bx", "dx", "si", "di", "memory", "cc");
}

bool HasEgaOrVga()
{
    uint16_t bx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=b"(bx) : "a"(0x1200), "b"(0x10) : "cx", "dx", "si", "di", "memory", "cc");
    return (bx & 0xFF) != 0x10;
}

uint16_t Cell(uint16_t row, uint16_t column)  // 1-based, as the run-time counts
{
    return FarRead16(g_video, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
}

void FillScreen(uint16_t rows, uint16_t cell)
{
    for (uint16_t i = 0; i < rows * 80; ++i) FarWrite16(g_video, static_cast<uint16_t>(i * 2), cell);
}

void TestWriteAt()
{
    FillScreen(25, 0x0100 | '.');
    BiosSetCursor(4, 7);

    static const char hi[] = "Hi";
    WriteAt(TextOf(hi), 3, 5, 0x1E);
    CHECK_EQ(0x1E00 | 'H', Cell(3, 5));
    CHECK_EQ(0x1E00 | 'i', Cell(3, 6));
    CHECK_EQ(0x0100 | '.', Cell(3, 7));
    CHECK_EQ(0x0100 | '.', Cell(3, 4));
    BiosCursor c = ReadBiosCursor();
    CHECK_EQ(4, c.row);      // the cursor does not move
    CHECK_EQ(7, c.column);

    // Only the attribute's low byte is stored.
    WriteAt(TextOf("A"), 1, 1, 0x1270);
    CHECK_EQ(0x7000 | 'A', Cell(1, 1));

    // 90 characters from column 1 fill the row and 10 cells of the next.
    static char ninety[90];
    for (int i = 0; i < 90; ++i) ninety[i] = static_cast<char>('0' + i % 10);
    WriteAt(TextOf(ninety, 90), 10, 1, 0x07);
    CHECK_EQ(0x0700 | '0', Cell(10, 1));
    CHECK_EQ(0x0700 | '9', Cell(10, 80));
    CHECK_EQ(0x0700 | '0', Cell(11, 1));
    CHECK_EQ(0x0700 | '9', Cell(11, 10));
    CHECK_EQ(0x0100 | '.', Cell(11, 11));
    CHECK_EQ(0x0100 | '.', Cell(9, 80));

    // The empty string writes nothing.
    WriteAt(TextOf("", 0), 12, 1, 0x4F);
    CHECK_EQ(0x0100 | '.', Cell(12, 1));

    // Only the low byte of row - 1 enters the address: row 257 is row 1.
    WriteAt(TextOf("Z"), 257, 3, 0x2F);
    CHECK_EQ(0x2F00 | 'Z', Cell(1, 3));
    // Column 81 of row 5 is column 1 of row 6.
    WriteAt(TextOf("Q"), 5, 81, 0x07);
    CHECK_EQ(0x0700 | 'Q', Cell(6, 1));
}

void TestCopyMemory()
{
    static uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Overlapping forward copy: first byte first, so the first byte runs on.
    CopyMemory(DataSegment(), NearOffset(&block[0]), DataSegment(), NearOffset(&block[1]), 4);
    static const uint8_t expected[8] = {1, 1, 1, 1, 1, 6, 7, 8};
    bool same = true;
    for (int i = 0; i < 8; ++i) same = same && block[i] == expected[i];
    CHECK(same);
    CopyMemory(DataSegment(), NearOffset(&block[5]), DataSegment(), NearOffset(&block[0]), 0);
    CHECK_EQ(1, block[0]);

    // A whole screen out to a ScreenImage and back.
    FillScreen(25, 0x3100 | 'S');
    WriteAt(TextOf("corner"), 25, 75, 0x4E);
    CopyMemory(g_video, 0, DataSegment(), NearOffset(&g_saved), sizeof g_saved);
    CHECK_EQ('S', g_saved.cells[0]);
    CHECK_EQ(0x31, g_saved.cells[1]);
    CHECK_EQ('r', g_saved.cells[3998]);
    CHECK_EQ(0x4E, g_saved.cells[3999]);
    FillScreen(25, 0x0700 | ' ');
    CopyMemory(DataSegment(), NearOffset(&g_saved), g_video, 0, sizeof g_saved);
    CHECK_EQ(0x3100 | 'S', Cell(1, 1));
    CHECK_EQ(0x4E00 | 'c', Cell(25, 75));
    CHECK_EQ(0x4E00 | 'r', Cell(25, 80));

    // The offsets wrap within their segments.
    uint16_t scratch = static_cast<uint16_t>(DataSegment() + 0x1000);  // free memory above the program
    FarWrite8(scratch, 0xFFFF, 0xAA);
    FarWrite8(scratch, 0x0000, 0xBB);
    CopyMemory(scratch, 0xFFFF, DataSegment(), NearOffset(&block[0]), 2);
    CHECK_EQ(0xAA, block[0]);
    CHECK_EQ(0xBB, block[1]);
}

void CheckBlank(uint16_t rows, const char* what)
{
    uint16_t wrong = 0;
    for (uint16_t i = 0; i < rows * 80; ++i) {
        if (FarRead16(g_video, static_cast<uint16_t>(i * 2)) != 0x0720) ++wrong;
    }
    if (wrong) dostest::WriteLine(what);
    CHECK_EQ(0, wrong);
}

void SetTextMode()
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x0003) : "bx", "cx", "dx", "si", "di", "memory", "cc");
}

// The rows the BIOS shows: 0040:0084 plus one on an EGA or VGA, 25 on the
// older adapters.
uint16_t ScreenRows()
{
    if (FarRead8(0x40, 0x63) == 0xB4 || !HasEgaOrVga()) return 25;
    return static_cast<uint16_t>(FarRead8(0x40, 0x84) + 1);
}

void CheckClearScreen(const char* what)
{
    uint16_t rows = ScreenRows();
    FillScreen(rows, 0x4F00 | 'X');
    // One cell past the last row stays: nothing is cleared beyond the screen.
    FarWrite16(g_video, static_cast<uint16_t>(rows * 160), 0x4F00 | 'X');
    BiosSetCursor(12, 40);
    ClearScreen(123);
    CheckBlank(rows, what);
    CHECK_EQ(0x4F00 | 'X', FarRead16(g_video, static_cast<uint16_t>(rows * 160)));
    BiosCursor c = ReadBiosCursor();
    CHECK_EQ(0, c.row);
    CHECK_EQ(0, c.column);
}

void TestClearScreen()
{
    CheckClearScreen("clear in the starting mode");
    if (!HasEgaOrVga() || ScreenRows() != 25) return;
    // A taller mode: the 8x8 font gives 50 lines on a VGA, 43 on an EGA.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x1112), "b"(0) : "cx", "dx", "si", "di", "memory", "cc");
    if (ScreenRows() == 25) {
        dostest::WriteLine("note: this BIOS has no 8x8 font mode; tall clear not tried here");
        return;
    }
    CheckClearScreen("clear in the 8x8-font mode");
    SetTextMode();
}

void TestCursor()
{
    BiosSetShape(6, 7);
    BiosSetCursor(4, 9);

    Locate(kLocateRow, 12);  // only a row: the column stays
    BiosCursor c = ReadBiosCursor();
    CHECK_EQ(11, c.row);
    CHECK_EQ(9, c.column);
    CHECK_EQ(12, CursorRow());
    CHECK_EQ(10, CursorColumn());

    Locate(kLocateColumn, 0, 33);
    CHECK_EQ(12, CursorRow());
    CHECK_EQ(33, CursorColumn(7));

    Locate(0, 1, 1);  // nothing given: nothing happens
    CHECK_EQ(33, CursorColumn());

    Locate(kLocateVisible, 0, 0, 2);  // anything but 1 hides
    c = ReadBiosCursor();
    CHECK_EQ(0x26, c.start_line);
    CHECK_EQ(7, c.end_line);
    CHECK_EQ(11, c.row);  // the position is set again, unchanged
    CHECK_EQ(32, c.column);

    // The start line keeps the visibility bit; the end line is the low byte.
    Locate(kLocateStartLine | kLocateEndLine, 0, 0, 0, 0x0103, 0x0204);
    c = ReadBiosCursor();
    CHECK_EQ(0x23, c.start_line);
    CHECK_EQ(4, c.end_line);

    Locate(kLocateRow | kLocateColumn | kLocateVisible, 2, 3, 1);
    c = ReadBiosCursor();
    CHECK_EQ(0x03, c.start_line);
    CHECK_EQ(1, c.row);
    CHECK_EQ(2, c.column);

    LocateAt(20, 70);
    CHECK_EQ(20, CursorRow());
    CHECK_EQ(70, CursorColumn());

    CursorOff();
    c = ReadBiosCursor();
    CHECK_EQ(0x23, c.start_line);
    CHECK_EQ(4, c.end_line);
    BiosSetShape(0xE5, 7);
    CursorOn();  // clears bits 5 to 7
    c = ReadBiosCursor();
    CHECK_EQ(0x05, c.start_line);
    CHECK_EQ(7, c.end_line);

    SetCursorShape(0x0120, 0x0309);
    c = ReadBiosCursor();
    CHECK_EQ(0x20, c.start_line);
    CHECK_EQ(9, c.end_line);
    SetCursorShape(6, 7);
}

uint32_t BiosTicks() { return FarRead16(0x40, 0x6C) | (static_cast<uint32_t>(FarRead16(0x40, 0x6E)) << 16); }

void TestTimer()
{
    uint32_t before = BiosTicks();
    int32_t ticks = TickCount();
    uint32_t after = BiosTicks();
    CHECK(static_cast<uint32_t>(ticks) >= before && static_cast<uint32_t>(ticks) <= after);

    // Delay (n) lasts between n - 1 and n tick periods; measured in whole
    // ticks that is n - 1 or n changes.
    const int16_t cases[] = {3, -3, 1};
    for (int16_t n : cases) {
        int32_t start = TickCount();
        Delay(n);
        int32_t elapsed = TickCount() - start;
        int16_t magnitude = n < 0 ? static_cast<int16_t>(-n) : n;
        CHECK(elapsed == magnitude || elapsed == magnitude - 1);
    }
    int32_t start = TickCount();
    Delay(0);
    CHECK(TickCount() - start <= 1);

    // Sound below 37 Hz returns at once; with duration 0 the tone starts
    // and stops at once; a negative duration leaves it on.
    start = TickCount();
    Sound(36, 18);
    CHECK(TickCount() - start <= 1);
    uint8_t port61;
    Sound(440, 0);
    asm volatile("inb $0x61, %0" : "=a"(port61));
    CHECK_EQ(0, port61 & 3);
    start = TickCount();
    Sound(2500, -2);
    int32_t elapsed = TickCount() - start;
    CHECK(elapsed == 1 || elapsed == 2);
    asm volatile("inb $0x61, %0" : "=a"(port61));
    CHECK_EQ(3, port61 & 3);
    Sound(2500, 1);
    asm volatile("inb $0x61, %0" : "=a"(port61));
    CHECK_EQ(0, port61 & 3);
}

void TestDefaultSegment()
{
    static uint8_t own[2] = {0x5A, 0};
    CHECK_EQ(0x5A, ReadMemoryByte(NearOffset(&own[0])));  // the data segment at start
    WriteMemoryByte(NearOffset(&own[1]), 0x1C3);
    CHECK_EQ(0xC3, own[1]);

    SetDefaultSegment(0);
    CHECK_EQ(FarRead8(0x40, 0x63), ReadMemoryByte(0x463));  // what the terminal reads
    SetDefaultSegment(g_video);
    WriteMemoryByte(0, 'M');
    CHECK_EQ('M', FarRead8(g_video, 0));
    SetDefaultSegment();
    CHECK_EQ(0x5A, ReadMemoryByte(NearOffset(&own[0])));
}

}  // namespace

void MainModule()
{
    g_video = FarRead8(0x40, 0x63) == 0xB4 ? 0xB000 : 0xB800;
    TestWriteAt();
    TestCopyMemory();
    TestClearScreen();
    TestCursor();
    TestTimer();
    TestDefaultSegment();
    ClearScreen();
    dostest::TestSummary();
}
