// The video and keyboard BIOS services as a program sees them on a VGA in
// 80 x 25 colour text: the same program runs in pcsim and in DOSBox, whose
// BIOS is the reference here.  Checks the data area's video and keyboard
// fields, int 10h's cursor, character, scroll, teletype, page and EGA/VGA
// information functions, and int 16h's store, peek and read functions.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

struct Regs {
    uint16_t ax, bx, cx, dx;
};

void Int10(Regs& r)
{
    asm volatile("int $0x10" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx) : : "memory", "cc");
}

// int 16h; returns the flags.
uint16_t Int16(Regs& r)
{
    uint16_t flags;
    asm volatile("int $0x16\n\tpushfw\n\tpopw %w4"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=r"(flags)
                 :
                 : "memory", "cc");
    return flags;
}

constexpr uint16_t kBda = 0x40;
constexpr uint16_t kZF = 0x0040;

uint16_t Cell(int row, int column) { return FarRead16(0xB800, static_cast<uint16_t>((row * 80 + column) * 2)); }

void SetCursor(int row, int column)
{
    Regs r = {0x0200, 0x0000, 0, static_cast<uint16_t>((row << 8) | column)};
    Int10(r);
}

Regs GetCursor()
{
    Regs r = {0x0300, 0x0000, 0, 0};
    Int10(r);
    return r;
}

void Teletype(char c)
{
    Regs r = {static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)), 0x0007, 0, 0};
    Int10(r);
}

void VideoChecks()
{
    // A fresh mode 3 with a cleared screen (the program's own output comes
    // afterwards, at the top).
    Regs r = {0x0003, 0, 0, 0};
    Int10(r);
    CHECK_EQ(0x0720, Cell(0, 0));
    CHECK_EQ(0x0720, Cell(24, 79));

    r = {0x0F00, 0, 0, 0};
    Int10(r);
    CHECK_EQ(0x5003, r.ax);
    CHECK_EQ(0, r.bx >> 8);
    CHECK_EQ(3, FarRead8(kBda, 0x49));
    CHECK_EQ(80, FarRead16(kBda, 0x4A));
    CHECK_EQ(0x1000, FarRead16(kBda, 0x4C));
    CHECK_EQ(0, FarRead16(kBda, 0x4E));
    CHECK_EQ(0x3D4, FarRead16(kBda, 0x63));
    CHECK_EQ(24, FarRead8(kBda, 0x84));
    CHECK_EQ(16, FarRead16(kBda, 0x85));
    CHECK_EQ(0x0607, FarRead16(kBda, 0x60));

    // EGA/VGA information: colour, 256 KB.
    r = {0x1200, 0xFF10, 0, 0};
    Int10(r);
    CHECK_EQ(0x0003, r.bx);

    // Cursor position and shape.
    SetCursor(5, 10);
    r = GetCursor();
    CHECK_EQ(0x050A, r.dx);
    CHECK_EQ(0x0607, r.cx);
    CHECK_EQ(0x050A, FarRead16(kBda, 0x50));
    r = {0x0100, 0, 0x2000, 0};
    Int10(r);
    r = GetCursor();
    CHECK_EQ(0x2000, r.cx);
    r = {0x0100, 0, 0x0607, 0};
    Int10(r);

    // Characters at the cursor.
    r = {0x0951, 0x001E, 3, 0};
    Int10(r);
    CHECK_EQ(0x1E51, Cell(5, 10));
    CHECK_EQ(0x1E51, Cell(5, 12));
    CHECK_EQ(0x0720, Cell(5, 13));
    r = {0x0A52, 0x0000, 1, 0};
    Int10(r);
    CHECK_EQ(0x1E52, Cell(5, 10));
    r = {0x0800, 0x0000, 0, 0};
    Int10(r);
    CHECK_EQ(0x1E52, r.ax);
    CHECK_EQ(0x050A, GetCursor().dx);

    // Scroll a window up and down.
    FarWrite16(0xB800, (6 * 80 + 11) * 2, 0x4F53);
    r = {0x0601, 0x2F00, 0x050A, 0x060C};  // rows 5-6, columns 10-12, up 1
    Int10(r);
    CHECK_EQ(0x0720, Cell(5, 10));
    CHECK_EQ(0x4F53, Cell(5, 11));
    CHECK_EQ(0x2F20, Cell(6, 11));
    CHECK_EQ(0x0720, Cell(5, 13));  // outside the window: untouched
    r = {0x0701, 0x3F00, 0x050A, 0x060C};  // down 1
    Int10(r);
    CHECK_EQ(0x3F20, Cell(5, 11));
    CHECK_EQ(0x4F53, Cell(6, 11));

    // Teletype: wrap at the end of the bottom row scrolls the screen.  (The
    // attribute of the new line, which BIOSes take differently, is checked
    // by the host tests.)
    SetCursor(24, 0);
    r = {0x0920, 0x0007, 80, 0};
    Int10(r);
    SetCursor(24, 78);
    Teletype('a');
    Teletype('b');
    CHECK_EQ(0x0761, Cell(23, 78));
    CHECK_EQ(0x0762, Cell(23, 79));
    CHECK_EQ(0x0720, Cell(24, 0));
    CHECK_EQ(0x1800, GetCursor().dx);
    Teletype('c');
    Teletype('\b');
    Teletype('\b');
    CHECK_EQ(0x1800, GetCursor().dx);
    Teletype('\r');
    Teletype('\n');
    CHECK_EQ(0x0763, Cell(23, 0));
    CHECK_EQ(0x1800, GetCursor().dx);

    // Pages: page 1 starts at 4096 bytes; each page keeps its cursor.
    SetCursor(3, 4);
    r = {0x0200, 0x0100, 0, 0x0708};
    Int10(r);
    r = {0x0501, 0, 0, 0};
    Int10(r);
    CHECK_EQ(1, FarRead8(kBda, 0x62));
    CHECK_EQ(0x1000, FarRead16(kBda, 0x4E));
    CHECK_EQ(0x0708, FarRead16(kBda, 0x52));
    CHECK_EQ(0x0304, FarRead16(kBda, 0x50));
    r = {0x0500, 0, 0, 0};
    Int10(r);
    CHECK_EQ(0, FarRead8(kBda, 0x62));
    CHECK_EQ(0, FarRead16(kBda, 0x4E));

    // Clear the screen again for the program's own output.
    r = {0x0003, 0, 0, 0};
    Int10(r);
}

void KeyboardChecks()
{
    CHECK_EQ(0x1E, FarRead16(kBda, 0x80));
    CHECK_EQ(0x3E, FarRead16(kBda, 0x82));
    // Empty the buffer first.
    Regs r;
    for (;;) {
        r = {0x1100, 0, 0, 0};
        if (Int16(r) & kZF) break;
        r = {0x1000, 0, 0, 0};
        Int16(r);
    }
    r = {0x0100, 0, 0, 0};
    CHECK((Int16(r) & kZF) != 0);

    // Store keys with function 05h and read them back: a grey arrow as the
    // extended and the standard functions give it, an F11 the standard
    // functions skip, and Alt-C.
    const uint16_t stored[] = {0x48E0, 0x8500, 0x2E00, 0x1C0D};
    for (uint16_t key : stored) {
        r = {0x0500, 0, key, 0};
        Int16(r);
        CHECK_EQ(0, r.ax & 0xFF);
    }
    r = {0x1100, 0, 0, 0};
    CHECK((Int16(r) & kZF) == 0);
    CHECK_EQ(0x48E0, r.ax);
    r = {0x0100, 0, 0, 0};
    CHECK((Int16(r) & kZF) == 0);
    CHECK_EQ(0x4800, r.ax);
    r = {0x0000, 0, 0, 0};
    Int16(r);
    CHECK_EQ(0x4800, r.ax);
    r = {0x1000, 0, 0, 0};
    Int16(r);
    CHECK_EQ(0x8500, r.ax);
    r = {0x0000, 0, 0, 0};
    Int16(r);
    CHECK_EQ(0x2E00, r.ax);
    r = {0x0000, 0, 0, 0};
    Int16(r);
    CHECK_EQ(0x1C0D, r.ax);
    r = {0x1100, 0, 0, 0};
    CHECK((Int16(r) & kZF) != 0);

    // The buffer holds 15 keys.
    int stored_count = 0;
    for (int i = 0; i < 20; ++i) {
        r = {0x0500, 0, static_cast<uint16_t>(0x1E61 + i), 0};
        Int16(r);
        if ((r.ax & 0xFF) == 0) ++stored_count;
    }
    CHECK_EQ(15, stored_count);
    for (int i = 0; i < 15; ++i) {
        r = {0x1000, 0, 0, 0};
        Int16(r);
        CHECK_EQ(0x1E61 + i, r.ax);
    }
    // Shift flags as function 02h and the data area show them.
    r = {0x0200, 0, 0, 0};
    Int16(r);
    CHECK_EQ(FarRead8(kBda, 0x17), r.ax & 0xFF);
}

}  // namespace

void MainModule()
{
    VideoChecks();
    KeyboardChecks();
    dostest::TestSummary();
}
