// What a pop-up program draws with: a region of the active page and its
// cursor saved and put back, a framed box, text on the active page, named
// hot keys and keys, zero-padded numbers and the time of day of a tick
// count.  The screen parts run on page 0 and on page 1.
#include "runtime/core/active_page.h"
#include "runtime/core/dos_program.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/keys.h"
#include "runtime/core/numbers.h"
#include "runtime/core/screen.h"
#include "runtime/core/screen_region.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/timer_ticks.h"
#include "tests/support/guest/dos_test.h"

DOS_PROGRAM(0, 512);

namespace {

void Text(const char* expected, StringDescriptor& got)
{
    CHECK_TEXT(expected, StrText(got), got.length);
    StrConsume(got);
}

void NumberCases()
{
    struct { uint32_t value; uint16_t digits; const char* text; } cases[] = {
        {7, 2, "07"}, {0, 3, "000"}, {123, 2, "123"}, {42, 0, "42"}, {5, 1, "5"},
        {4294967295u, 12, "4294967295"}, {9, 10, "0000000009"},
    };
    for (auto& c : cases) Text(c.text, NumToStrZero(c.value, c.digits));
}

void TimeCases()
{
    // 1,573,040 ticks a day: 1,092.39 a minute, 65,543.33 an hour.
    struct { int32_t ticks; const char* text; } cases[] = {
        {0, "00:00:00"},      {18, "00:00:00"},      {19, "00:00:01"},      {1092, "00:00:59"},
        {1093, "00:01:00"},   {65543, "00:59:59"},   {65544, "01:00:00"},   {786520, "12:00:00"},
        {1573039, "23:59:59"}, {1573040, "00:00:00"}, {1573059, "00:00:01"},
    };
    for (auto& c : cases) Text(c.text, TimeOfDay(c.ticks));
}

void KeyCases()
{
    CHECK_EQ(0x0814, HotKey(Alt, ScanT));
    CHECK_EQ(0x082E, HotKey(Alt, ScanC));
    CHECK_EQ(0x063B, HotKey(Ctrl | LeftShift, ScanF1));
    CHECK_EQ(-45, AltKey(ScanX));
    CHECK_EQ(-59, kKeyF1);
    CHECK_EQ(-83, kKeyDelete);
    CHECK_EQ(0x39, ScanSpace);
}

uint16_t Pattern(uint16_t row, uint16_t column)
{
    return static_cast<uint16_t>(((row * 7 + column) % 15 + 1) << 8 | ('A' + (row + column) % 26));
}

uint16_t Cell(const PageLocation& page, int16_t row, int16_t column)
{
    return FarRead16(page.segment, CellOffset(page, row, column));
}

void SetPage(uint8_t page)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : : "a"(0x0500 | page) : "bx", "cx", "dx", "memory", "cc");
}

void ScreenCases(uint8_t number)
{
    SetPage(number);
    PageLocation page = ActivePage();
    CHECK_EQ(number, page.page);
    CHECK_EQ(80, page.columns);
    CHECK_EQ(number * 4096, page.offset);
    for (int16_t row = 1; row <= 25; ++row)
        for (int16_t column = 1; column <= 80; ++column)
            FarWrite16(page.segment, CellOffset(page, row, column), Pattern(row, column));
    BiosSetCursorShape(6, 7);
    BiosSetCursorPosition(number, 4, 6);

    // Rows 2-5, columns 10-20: 44 cells.
    static uint8_t cells[RegionBytes(2, 10, 5, 20)];
    CHECK_EQ(88, sizeof cells);
    SavedRegion saved;
    SaveRegion(saved, cells, 2, 10, 5, 20);
    bool same = true;
    for (int16_t row = 2; row <= 5; ++row)
        for (int16_t column = 10; column <= 20; ++column) {
            uint16_t at = static_cast<uint16_t>(((row - 2) * 11 + column - 10) * 2);
            same = same && (cells[at] | cells[at + 1] << 8) == Pattern(row, column);
        }
    CHECK(same);

    DrawBox(2, 10, 5, 20, 0x1F);
    CHECK_EQ(0x1FDA, Cell(page, 2, 10));
    CHECK_EQ(0x1FC4, Cell(page, 2, 15));
    CHECK_EQ(0x1FBF, Cell(page, 2, 20));
    CHECK_EQ(0x1FB3, Cell(page, 3, 10));
    CHECK_EQ(0x1F20, Cell(page, 4, 15));
    CHECK_EQ(0x1FB3, Cell(page, 4, 20));
    CHECK_EQ(0x1FC0, Cell(page, 5, 10));
    CHECK_EQ(0x1FD9, Cell(page, 5, 20));
    // Nothing round it.
    CHECK_EQ(Pattern(1, 10), Cell(page, 1, 10));
    CHECK_EQ(Pattern(3, 9), Cell(page, 3, 9));
    CHECK_EQ(Pattern(3, 21), Cell(page, 3, 21));
    CHECK_EQ(Pattern(6, 20), Cell(page, 6, 20));

    WriteOnPage(StrLiteral("12:34"), 3, 12, 0x1E);
    CHECK_EQ(0x1E31, Cell(page, 3, 12));
    CHECK_EQ(0x1E34, Cell(page, 3, 16));
    CHECK_EQ(0x1F20, Cell(page, 3, 17));

    // The cursor moved and reshaped meanwhile, and another page shown.
    BiosSetCursorPosition(number, 20, 70);
    BiosSetCursorShape(0x20, 0);
    SetPage(number == 0 ? 1 : 0);
    RestoreRegion(saved, cells);
    SetPage(number);
    same = true;
    for (int16_t row = 1; row <= 25; ++row)
        for (int16_t column = 1; column <= 80; ++column) same = same && Cell(page, row, column) == Pattern(row, column);
    CHECK(same);
    uint16_t cx, dx;
    BiosReadCursor(number, cx, dx);
    CHECK_EQ(0x0406, dx);
    CHECK_EQ(0x0607, cx);
}

}  // namespace

void MainModule()
{
    NumberCases();
    TimeCases();
    KeyCases();
    ScreenCases(1);
    ScreenCases(0);
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : : "a"(0x0003) : "bx", "cx", "dx", "memory", "cc");
    dostest::TestSummary();
}
