// ReadKey and InputField against keys that the host types (pcsim only).
// The host types nothing until the program has written mark 1, then the
// keys of kTypedKeys in host_key_test.cpp, in order.
#include "runtime/core/cursor.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer_ticks.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/marks.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

uint16_t g_video;

// The next key, or 0x7FFF when none comes within about ten seconds.
KeyCode NextKey()
{
    int32_t start = TickCount();
    for (;;) {
        KeyCode key = ReadKey();
        if (key != kKeyNone) return key;
        if (TickCount() - start > 180) return 0x7FFF;
    }
}

uint16_t Cell(uint16_t row, uint16_t column)
{
    return FarRead16(g_video, static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2));
}

uint8_t CursorStartLine()
{
    uint16_t cx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=c"(cx) : "a"(0x0300), "b"(0) : "dx", "si", "di", "memory", "cc");
    return static_cast<uint8_t>(cx >> 8);
}

void TestReadKey()
{
    // Nothing typed yet: 0 at once.
    int32_t start = TickCount();
    CHECK_EQ(0, ReadKey());
    CHECK(TickCount() - start <= 1);
    Mark(1);

    const KeyCode expected[] = {
        -45,  // Alt-X
        -59,  // F1
        97,   // a
        13,   // Enter
        27,   // Esc
        8,    // Backspace
        -75,  // Left
        -77,  // Right
        -32, -35, -18, -38,  // Alt-D, Alt-H, Alt-E, Alt-L
        65,   // Shift-a
        1,    // Ctrl-A
        32,   // space
    };
    for (KeyCode key : expected) CHECK_EQ(key, NextKey());
}

struct FieldCase {
    const char* initial;
    const char* result;
    uint8_t final_index;  // where the cursor is left, from the field's start
};

// In the order of the host's keys.
const FieldCase kFieldCases[] = {
    {".....", "abcdf", 4},  // a b c d e f Enter: typing on at the last position overwrites
    {"XYZ", "qYZ", 1},      // Left Backspace q Enter: nothing moves at the first position
    {"AB", "Az", 1},        // Right Right Right z Enter: Right stops at the last position
    {"1234", "9284", 3},    // 9 Right 8 Esc: Esc keeps the edits
    {"abcd", "wzcd", 1},    // x y Backspace z Left Left w Enter: moving back deletes nothing
    {"abc", "\x01" "bc", 1},  // F1 Alt-X Ctrl-A Enter: extended keys ignored, control codes stored
};

char g_field_text[8];

void TestInputField()
{
    uint8_t row = 5;
    for (const FieldCase& c : kFieldCases) {
        uint16_t width = LengthOf(c.initial);
        for (uint16_t i = 0; i < width; ++i) g_field_text[i] = c.initial[i];
        StringDescriptor field = TextOf(g_field_text, width);
        CursorOff();
        LocateAt(row, 10);
        InputField(field, 0x1F);
        CHECK_EQ(width, field.length);
        CHECK_TEXT(c.result, g_field_text, width);
        // Drawn at the field's start in the attribute; the cursor visible
        // where the last edit left it.
        bool drawn = true;
        for (uint16_t i = 0; i < width; ++i) {
            drawn = drawn && Cell(row, static_cast<uint16_t>(10 + i)) == (0x1F00 | static_cast<uint8_t>(c.result[i]));
        }
        CHECK(drawn);
        CHECK_EQ(row, CursorRow());
        CHECK_EQ(10 + c.final_index, CursorColumn());
        CHECK_EQ(0, CursorStartLine() & 0x20);
        ++row;
    }

    // An empty field returns at once: nothing drawn, the cursor untouched,
    // no key taken.
    FarWrite16(g_video, static_cast<uint16_t>((row - 1) * 160 + 9 * 2), 0x0700 | '#');
    LocateAt(row, 10);
    CursorOff();
    StringDescriptor empty = TextOf(g_field_text, 0);
    InputField(empty, 0x1F);
    CHECK_EQ(0x0700 | '#', Cell(row, 10));
    CHECK_EQ(0x20, CursorStartLine() & 0x20);
    CHECK_EQ(10, CursorColumn());
    CHECK_EQ('k', NextKey());
    CursorOn();
}

}  // namespace

void MainModule()
{
    g_video = FarRead8(0x40, 0x63) == 0xB4 ? 0xB000 : 0xB800;
    TestReadKey();
    TestInputField();
    dostest::TestSummary();
}
