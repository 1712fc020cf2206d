// The video BIOS against what a PC's does: int 10h's modes and font
// functions, pages, scrolling, teletype and characters at the cursor, and
// the BIOS data area's video fields.
#include <algorithm>

#include "pcsim/chips/video.h"
#include "tests/pcsim/bios/host/bios_harness.h"

namespace pcsim::testing {
namespace {

TEST(Adapters, VgaWith50RowsAndTheFontFunctions)
{
    Machine machine(WithAdapter(Adapter::Vga, 50));
    Video& video = machine.video();
    EXPECT_EQ(machine.BdaByte(0x84), 49);
    EXPECT_EQ(machine.BdaWord(0x85), 8);
    EXPECT_EQ(machine.BdaWord(0x4C), 0x2000);
    EXPECT_EQ(video.Rows(), 50);
    EXPECT_EQ(video.CrtcRegister(0x0A), 0x06);
    EXPECT_EQ(video.CrtcRegister(0x0B), 0x07);

    // Teletype output scrolls at row 50.
    for (int line = 1; line <= 52; ++line) PrintText(machine, "line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(video.RowText(1).substr(0, 7), "line 4 ");
    EXPECT_EQ(video.RowText(49).substr(0, 7), "line 52");
    EXPECT_EQ(video.Cursor().row, 50);
    EXPECT_EQ(video.Cursor().column, 1);
    std::string dump = video.ScreenDump();
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 50);

    // A mode set goes back to 25 rows of 16-line characters, and the
    // 8-line font gives 50 again.
    Registers r;
    r.ax = 0x0003;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Rows(), 25);
    EXPECT_EQ(machine.BdaByte(0x84), 24);
    EXPECT_EQ(machine.BdaWord(0x85), 16);
    r.ax = 0x1112;
    r.bx = 0;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Rows(), 50);
    EXPECT_EQ(machine.BdaByte(0x84), 49);
    r.ax = 0x1130;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(machine.cpu().Get(Reg::CX), 8);
    EXPECT_EQ(machine.cpu().GetLow(Reg::DX), 49);
}

TEST(Pages, ActivePageMovesTheStartAddressAndKeepsEachCursor)
{
    Machine machine(WithAdapter(Adapter::Cga));
    Video& video = machine.video();
    SetCursor(machine, 3, 3, 0);
    SetCursor(machine, 7, 1, 1);
    // Page 1 is not shown yet: the hardware cursor stays on page 0's.
    EXPECT_EQ(video.Cursor().row, 4);
    machine.cpu().Write16(Linear(0xB800, 0x1000), 0x0731);  // '1' at the top left of page 1
    Registers r;
    r.ax = 0x0501;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(machine.BdaByte(0x62), 1);
    EXPECT_EQ(machine.BdaWord(0x4E), 0x1000);
    EXPECT_EQ((video.CrtcRegister(0x0C) << 8) | video.CrtcRegister(0x0D), 0x0800);
    EXPECT_EQ(video.Cell(1, 1).character, '1');
    EXPECT_EQ(video.Cursor().row, 8);
    EXPECT_EQ(video.Cursor().column, 2);
    // Teletype writes on the active page.
    PrintText(machine, "p");
    EXPECT_EQ(machine.cpu().Read8(Linear(0xB800, 0x1000 + (7 * 80 + 1) * 2)), 'p');
    EXPECT_EQ(video.Cell(8, 2).character, 'p');
    // The CGA has four pages in 80-column text.
    r.ax = 0x0504;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(machine.BdaByte(0x62), 1);
}

TEST(Scrolling, WindowsScrollUpAndDownWithTheBlankAttribute)
{
    Machine machine(WithAdapter(Adapter::Vga));
    Video& video = machine.video();
    FillScreen(machine);
    // Rows 2-6 (0-based), columns 10-19, up by 2, blanks in 1Eh.
    Registers r;
    r.ax = 0x0602;
    r.bx = 0x1E00;
    r.cx = 0x020A;
    r.dx = 0x0613;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.RowText(3), Repeat('C', 10) + Repeat('E', 10) + Repeat('C', 60));
    EXPECT_EQ(video.RowText(5), Repeat('E', 10) + Repeat('G', 10) + Repeat('E', 60));
    EXPECT_EQ(video.RowText(6), Repeat('F', 10) + Repeat(' ', 10) + Repeat('F', 60));
    EXPECT_EQ(video.RowText(7), Repeat('G', 10) + Repeat(' ', 10) + Repeat('G', 60));
    EXPECT_EQ(video.RowText(8), Repeat('H', 80));
    EXPECT_EQ(video.Cell(7, 11).attribute, 0x1E);
    EXPECT_EQ(video.Cell(3, 11).attribute, 5);
    EXPECT_EQ(video.Cell(7, 10).attribute, 7);

    // Down by 1 over rows 0-1 of the whole width.
    r.ax = 0x0701;
    r.bx = 0x7000;
    r.cx = 0x0000;
    r.dx = 0x014F;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.RowText(1), Repeat(' ', 80));
    EXPECT_EQ(video.RowText(2), Repeat('A', 80));
    EXPECT_EQ(video.Cell(1, 1).attribute, 0x70);

    // AL=0 clears the window; a right edge past the screen is cut to it.
    r.ax = 0x0600;
    r.bx = 0x0700;
    r.cx = 0x1800;
    r.dx = 0x18FF;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.RowText(25), Repeat(' ', 80));
    EXPECT_EQ(video.RowText(24), Repeat('X', 80));
}

TEST(Teletype, ControlCharactersWrapAndScrolling)
{
    Settings settings = WithAdapter(Adapter::Cga);
    settings.record_port_traffic = true;
    Machine machine(settings);
    Video& video = machine.video();
    PrintText(machine, "abc\bX\rY");
    EXPECT_EQ(video.RowText(1).substr(0, 4), "YbX ");
    EXPECT_EQ(video.Cursor().column, 2);
    // BEL sounds and does not move the cursor.
    PrintText(machine, "\a");
    EXPECT_EQ(video.Cursor().column, 2);
    ASSERT_GE(machine.Tones().size(), 1u);
    EXPECT_NEAR(machine.Tones().back().frequency, 896.4, 0.5);
    EXPECT_NEAR(machine.Tones().back().Ticks(), 18.2065 * 31 / 64, 0.05);
    // Backspace stops at the left edge.
    PrintText(machine, "\r\b\b");
    EXPECT_EQ(video.Cursor().column, 1);

    // A full line wraps; the bottom line scrolls the screen up, the new
    // line taking the attribute of the cell under the cursor.
    SetCursor(machine, 24, 0);
    Registers r;
    r.ax = 0x0920;
    r.bx = 0x0017;
    r.cx = 80;
    ASSERT_TRUE(Video10(machine, r));  // blue row 25
    PrintText(machine, Repeat('w', 80) + "tail");
    EXPECT_EQ(video.RowText(24), Repeat('w', 80));
    EXPECT_EQ(video.RowText(25).substr(0, 5), "tail ");
    EXPECT_EQ(video.Cell(25, 6).attribute, 0x17);
    EXPECT_EQ(video.Cursor().row, 25);
    EXPECT_EQ(video.Cursor().column, 5);
    PrintText(machine, "\n");
    EXPECT_EQ(video.RowText(24).substr(0, 5), "tail ");
    EXPECT_EQ(video.Cursor().row, 25);
    EXPECT_EQ(video.Cursor().column, 5);
}

// A program that overwrote the BIOS data area's columns and cursor: the
// cell int 10h works out stays in the adapter's memory, as the BIOS's
// offsets into it do, and no byte elsewhere changes.
TEST(Teletype, CellsOfAnOverwrittenDataAreaStayInTheAdaptersMemory)
{
    for (Adapter adapter : {Adapter::Monochrome, Adapter::Cga, Adapter::Vga}) {
        SCOPED_TRACE(static_cast<int>(adapter));
        Machine machine(WithAdapter(adapter));
        Cpu& cpu = machine.cpu();
        std::vector<uint8_t> before(0x70000), after(0x70000);
        cpu.ReadBlock(0x30000, before.data(), static_cast<uint32_t>(before.size()));
        constexpr uint32_t kBda = 0x400;
        cpu.Write16(kBda + 0x4A, 0xFFFF);   // columns
        cpu.Write16(kBda + 0x50, 0x1800);   // row 24, column 0
        Registers r;
        r.ax = 0x0E58;
        ASSERT_TRUE(Video10(machine, r));
        cpu.Write16(kBda + 0x50, 0x1800);   // and read back where it went
        r.ax = 0x0800;
        ASSERT_TRUE(Video10(machine, r));
        EXPECT_EQ(cpu.GetLow(Reg::AX), 'X');
        cpu.ReadBlock(0x30000, after.data(), static_cast<uint32_t>(after.size()));
        EXPECT_TRUE(before == after);
    }
}

TEST(Characters, ReadAndWriteAtTheCursor)
{
    Machine machine(WithAdapter(Adapter::Vga));
    Video& video = machine.video();
    SetCursor(machine, 10, 78);
    // 09h: character and attribute, CX times, running on past the row end.
    Registers r;
    r.ax = 0x09C4;
    r.bx = 0x004E;
    r.cx = 4;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Cell(11, 79).character, 0xC4);
    EXPECT_EQ(video.Cell(12, 2).attribute, 0x4E);
    EXPECT_EQ(video.Cell(12, 3).character, ' ');
    EXPECT_EQ(video.Cursor().column, 79);  // the cursor does not move
    // 0Ah: the character only.
    r.ax = 0x0A41;
    r.cx = 1;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Cell(11, 79).character, 'A');
    EXPECT_EQ(video.Cell(11, 79).attribute, 0x4E);
    // 08h reads both back.
    r.ax = 0x0800;
    r.bx = 0;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(machine.cpu().Get(Reg::AX), 0x4E41);
    // 13h: a string with its attributes, moving the cursor.
    const uint8_t text[] = {'h', 0x1F, 'i', 0x2F};
    machine.cpu().WriteBlock(Linear(0x3000, 0), text, sizeof text);
    r.ax = 0x1303;
    r.bx = 0;
    r.cx = 2;
    r.dx = 0x0000;
    r.es = 0x3000;
    r.bp = 0;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.RowText(1).substr(0, 3), "hi ");
    EXPECT_EQ(video.Cell(1, 2).attribute, 0x2F);
    EXPECT_EQ(video.Cursor().row, 1);
    EXPECT_EQ(video.Cursor().column, 3);
    // The dump shows code page 437 as UTF-8.
    std::string dump = video.ScreenDump();
    EXPECT_NE(dump.find("A\u2500\n"), std::string::npos);
    EXPECT_NE(dump.find("\u2500\u2500\n"), std::string::npos);
}

TEST(ModeSet, FortyColumnsAndKeepingTheScreen)
{
    Machine machine(WithAdapter(Adapter::Vga));
    Video& video = machine.video();
    PrintText(machine, "keep");
    Registers r;
    r.ax = 0x0081;  // 40 x 25, bit 7: do not clear
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Columns(), 40);
    EXPECT_EQ(machine.BdaWord(0x4A), 40);
    EXPECT_EQ(machine.BdaWord(0x4C), 0x0800);
    EXPECT_EQ(machine.BdaByte(0x49), 1);
    EXPECT_EQ(machine.BdaByte(0x87) & 0x80, 0x80);
    EXPECT_EQ(video.RowText(1).substr(0, 4), "keep");
    r.ax = 0x0F00;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(machine.cpu().Get(Reg::AX), 0x2881);
    r.ax = 0x0003;
    ASSERT_TRUE(Video10(machine, r));
    EXPECT_EQ(video.Columns(), 80);
    EXPECT_EQ(video.RowText(1), Repeat(' ', 80));

    // The monochrome adapter has mode 7 only, whatever is asked.
    Machine mono(WithAdapter(Adapter::Monochrome));
    r.ax = 0x0001;
    ASSERT_TRUE(Video10(mono, r));
    EXPECT_EQ(mono.BdaByte(0x49), 7);
    EXPECT_EQ(mono.video().Columns(), 80);
}

}  // namespace
}  // namespace pcsim::testing
