// The display against what the adapters and their BIOS do: where each
// adapter's memory and ports are, the status port's retrace timing, the
// CRTC's cursor, int 10h's modes, pages, scrolling and teletype, and the
// BIOS data area's video fields.
#include <algorithm>
#include <cmath>

#include "bios_harness.h"
#include "pcsim/chips/video.h"

namespace pcsim::testing {
namespace {

Settings WithAdapter(Adapter adapter, int rows = 25)
{
    Settings settings = QuietSettings();
    settings.adapter = adapter;
    settings.vga_rows = rows;
    return settings;
}

bool Video10(Machine& machine, Registers r) { return CallInt(machine, 0x10, r); }

void PrintText(Machine& machine, const std::string& text)
{
    for (char c : text) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        ASSERT_TRUE(Video10(machine, r));
    }
}

void SetCursor(Machine& machine, int row, int column, int page = 0)
{
    Registers r;
    r.ax = 0x0200;
    r.bx = static_cast<uint16_t>(page << 8);
    r.dx = static_cast<uint16_t>((row << 8) | column);
    ASSERT_TRUE(Video10(machine, r));
}

// Fills the page with row letters: row r (0-based) holds 'A'+r with
// attribute r+1.
void FillScreen(Machine& machine)
{
    Video& video = machine.video();
    for (int row = 0; row < video.Rows(); ++row)
        for (int column = 0; column < video.Columns(); ++column)
            machine.cpu().Write16(Linear(video.Segment(), static_cast<uint16_t>((row * video.Columns() + column) * 2)),
                                  static_cast<uint16_t>(((row + 1) << 8) | ('A' + row)));
}

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST(Adapters, MemoryPortsModeAndTheirAnswerToFunction12h)
{
    struct Case {
        Adapter adapter;
        uint16_t segment, crtc, status;
        uint8_t mode;
        uint16_t bx_after_12h, cx_after_12h;
        uint8_t rows_less_1;
        uint16_t cursor_shape_crtc;
    };
    const Case cases[] = {
        {Adapter::Monochrome, 0xB000, 0x3B4, 0x3BA, 7, 0xFF10, 0x1234, 0, 0x0B0C},
        {Adapter::Cga, 0xB800, 0x3D4, 0x3DA, 3, 0xFF10, 0x1234, 0, 0x0607},
        {Adapter::Vga, 0xB800, 0x3D4, 0x3DA, 3, 0x0003, 0x0009, 24, 0x0D0E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        Machine machine(WithAdapter(c.adapter));
        Video& video = machine.video();
        EXPECT_EQ(video.Segment(), c.segment);
        EXPECT_EQ(machine.BdaWord(0x63), c.crtc);
        EXPECT_EQ(machine.BdaByte(0x49), c.mode);
        EXPECT_EQ(machine.BdaWord(0x4A), 80);
        EXPECT_EQ(machine.BdaWord(0x4C), 0x1000);
        EXPECT_EQ(machine.BdaByte(0x84), c.rows_less_1);
        EXPECT_EQ(machine.BdaByte(0x65), 0x29);
        EXPECT_EQ(video.Rows(), 25);
        EXPECT_EQ(video.Columns(), 80);
        EXPECT_EQ((video.CrtcRegister(0x0A) << 8) | video.CrtcRegister(0x0B), c.cursor_shape_crtc);
        EXPECT_EQ(machine.BdaWord(0x60), c.mode == 7 ? 0x0B0C : 0x0607);

        // The screen is cleared to grey spaces.
        EXPECT_EQ(video.RowText(1), Repeat(' ', 80));
        EXPECT_EQ(video.RowAttributes(25), std::vector<uint8_t>(80, 0x07));

        // int 10h 0Fh: mode, columns, page.
        Registers r;
        r.ax = 0x0F00;
        ASSERT_TRUE(Video10(machine, r));
        EXPECT_EQ(machine.cpu().Get(Reg::AX), 0x5000 | c.mode);
        EXPECT_EQ(machine.cpu().GetHigh(Reg::BX), 0);

        // int 10h 12h BL=10h: only the VGA answers.
        r.ax = 0x1200;
        r.bx = 0xFF10;
        r.cx = 0x1234;
        ASSERT_TRUE(Video10(machine, r));
        EXPECT_EQ(machine.cpu().Get(Reg::BX), c.bx_after_12h);
        EXPECT_EQ(machine.cpu().Get(Reg::CX), c.cx_after_12h);

        // The CRTC answers at its own port: the cursor address register.
        SetCursor(machine, 2, 3);
        Registers in;
        in.dx = c.crtc;
        // mov al,0Fh / out dx,al / inc dx / in al,dx
        ASSERT_TRUE(RunCode(machine, {0xB0, 0x0F, 0xEE, 0x42, 0xEC}, in));
        EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 2 * 80 + 3);
        // The other adapter's status port is not there.
        uint16_t other_status = c.status == 0x3DA ? 0x3BA : 0x3DA;
        in.dx = other_status;
        ASSERT_TRUE(RunCode(machine, {0xEC}, in));
        EXPECT_EQ(machine.cpu().GetLow(Reg::AX), 0xFF);

        // A character written into the adapter's memory shows.
        machine.cpu().Write16(Linear(c.segment, 2 * (80 * 4 + 9)), 0x4F58);
        EXPECT_EQ(video.Cell(5, 10).character, 'X');
        EXPECT_EQ(video.Cell(5, 10).attribute, 0x4F);
        EXPECT_EQ(video.RowText(5).substr(9, 1), "X");
    }
}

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

// Samples the status port in a tight loop (IN, STOSB, LOOP per sample) and
// returns the values.
std::vector<uint8_t> SampleStatus(Machine& machine, uint16_t port, uint16_t samples)
{
    Registers r;
    r.dx = port;
    r.cx = samples;
    r.di = 0x1000;
    r.es = 0x4000;
    EXPECT_TRUE(RunCode(machine, {0xFC, 0xEC, 0xAA, 0xE2, 0xFC}, r, 1000));
    std::vector<uint8_t> values(samples);
    machine.cpu().ReadBlock(Linear(0x4000, 0x1000), values.data(), samples);
    return values;
}

TEST(Status, CgaRetraceBitsFollowTheScanOfLinesAndFrames)
{
    Machine machine(WithAdapter(Adapter::Cga));
    const uint16_t samples = 40000;  // 3 instructions each
    std::vector<uint8_t> values = SampleStatus(machine, 0x3DA, samples);
    int display_off = 0, vertical = 0, vertical_starts = 0, horizontal_changes = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] & 0x01) ++display_off;
        if (values[i] & 0x08) ++vertical;
        if (i > 0 && (values[i] & 0x08) && !(values[i - 1] & 0x08)) ++vertical_starts;
        if (i > 0 && ((values[i] ^ values[i - 1]) & 0x01)) ++horizontal_changes;
        EXPECT_EQ(values[i] & 0xF6, 0) << "sample " << i;
    }
    // 120000 instruction times at 20000 per tick of 1/18.2 s: 0.33 s, about
    // 20 frames of 262 lines; the picture shows 200 lines of 70 % each.
    double seconds = samples * 3.0 / 20000.0 / 18.2065;
    EXPECT_NEAR(vertical_starts, seconds * 59.92, 1.5);
    EXPECT_NEAR(static_cast<double>(display_off) / samples, 1.0 - (200.0 / 262.0) * (640.0 / 912.0), 0.03);
    EXPECT_NEAR(static_cast<double>(vertical) / samples, 16.0 / 262.0, 0.01);
    // Bit 0 changes twice per displayed line.
    EXPECT_NEAR(horizontal_changes, seconds * 59.92 * 200 * 2, seconds * 59.92 * 200 * 0.2);

    // The same from the host's side: the status moves with the clock.
    uint8_t first = machine.video().Status();
    bool changed = false;
    for (int i = 0; i < 2000 && !changed; ++i) {
        machine.cpu().Idle(7);
        changed = machine.video().Status() != first;
    }
    EXPECT_TRUE(changed);
}

TEST(Status, VgaAndMonochromeHaveTheirOwnRates)
{
    {
        Machine machine(WithAdapter(Adapter::Vga));
        std::vector<uint8_t> values = SampleStatus(machine, 0x3DA, 40000);
        int starts = 0;
        for (size_t i = 1; i < values.size(); ++i) starts += (values[i] & 0x08) && !(values[i - 1] & 0x08);
        EXPECT_NEAR(starts, 40000 * 3.0 / 20000.0 / 18.2065 * 70.09, 1.5);
    }
    {
        Machine machine(WithAdapter(Adapter::Monochrome));
        std::vector<uint8_t> values = SampleStatus(machine, 0x3BA, 1000);
        int changes = 0;
        for (size_t i = 1; i < values.size(); ++i) changes += ((values[i] ^ values[i - 1]) & 0x01) != 0;
        EXPECT_GT(changes, 50);
        EXPECT_EQ(values[0] & 0xF0, 0xF0);
    }
}

TEST(Status, VideoWriteRecordKeepsTheRetraceStateOfEachWrite)
{
    Settings settings = WithAdapter(Adapter::Cga);
    settings.record_video_writes = true;
    Machine machine(settings);
    machine.video().ClearWrites();
    // Waits for the vertical retrace (bit 3), then writes a word; then
    // writes one at once after the picture came back (bit 0 clear):
    //   1: in al,dx / test al,8 / jz 1b / mov ax,1F41h / mov es:[0],ax
    //   2: in al,dx / test al,1 / jnz 2b / mov es:[2],ax
    Registers r;
    r.dx = 0x3DA;
    r.es = 0xB800;
    ASSERT_TRUE(RunCode(machine,
                        {0xEC, 0xA8, 0x08, 0x74, 0xFB, 0xB8, 0x41, 0x1F, 0x26, 0xA3, 0x00, 0x00, 0xEC, 0xA8, 0x01, 0x75,
                         0xFB, 0x26, 0xA3, 0x02, 0x00},
                        r));
    const auto& writes = machine.video().Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 0xB8000u);
    EXPECT_EQ(writes[0].size, 2);
    EXPECT_EQ(writes[0].value, 0x1F41u);
    EXPECT_TRUE(writes[0].InRetrace());
    EXPECT_FALSE(writes[0].by_bios);
    EXPECT_EQ(writes[1].address, 0xB8002u);
    EXPECT_FALSE(writes[1].InRetrace());
    EXPECT_EQ(machine.video().Cell(1, 1).character, 'A');

    // The BIOS's own writes are recorded too, marked as such.
    machine.video().ClearWrites();
    PrintText(machine, "Z");
    ASSERT_EQ(machine.video().Writes().size(), 1u);
    EXPECT_TRUE(machine.video().Writes()[0].by_bios);
    EXPECT_EQ(machine.video().Writes()[0].value, static_cast<uint32_t>('Z'));
}

TEST(Cursor, PositionAndShapeThroughTheCrtc)
{
    for (Adapter adapter : {Adapter::Cga, Adapter::Vga}) {
        SCOPED_TRACE(static_cast<int>(adapter));
        Machine machine(WithAdapter(adapter));
        Video& video = machine.video();
        SetCursor(machine, 4, 9);
        CursorState cursor = video.Cursor();
        EXPECT_EQ(cursor.row, 5);
        EXPECT_EQ(cursor.column, 10);
        EXPECT_TRUE(cursor.visible);
        EXPECT_EQ(machine.BdaWord(0x50), 0x0409);
        EXPECT_EQ((video.CrtcRegister(0x0E) << 8) | video.CrtcRegister(0x0F), 4 * 80 + 9);

        // int 10h 03h gives the position and the shape the program set.
        Registers r;
        r.ax = 0x0100;
        r.cx = 0x0007;
        ASSERT_TRUE(Video10(machine, r));
        r.ax = 0x0300;
        ASSERT_TRUE(Video10(machine, r));
        EXPECT_EQ(machine.cpu().Get(Reg::DX), 0x0409);
        EXPECT_EQ(machine.cpu().Get(Reg::CX), 0x0007);
        EXPECT_EQ(machine.BdaWord(0x60), 0x0007);
        // The VGA shows the 8-line block on its 16-line characters.
        EXPECT_EQ(video.Cursor().start, 0);
        EXPECT_EQ(video.Cursor().end, adapter == Adapter::Vga ? 14 : 7);

        struct Shape { uint16_t cx; bool visible_cga, visible_vga; };
        const Shape shapes[] = {
            {0x2000, false, false},  // the "off" bit
            {0x0607, true, true},
            {0x0700, true, false},   // start past end: two parts on the 6845, none on the VGA
            {0x0E0F, false, true},   // below the CGA's eight lines
        };
        for (const auto& shape : shapes) {
            SCOPED_TRACE(shape.cx);
            r.ax = 0x0100;
            r.cx = shape.cx;
            ASSERT_TRUE(Video10(machine, r));
            EXPECT_EQ(video.Cursor().visible, adapter == Adapter::Vga ? shape.visible_vga : shape.visible_cga);
        }
        // A cursor moved off the screen is not seen.
        r.ax = 0x0100;
        r.cx = 0x0607;
        ASSERT_TRUE(Video10(machine, r));
        SetCursor(machine, 25, 0);
        EXPECT_FALSE(video.Cursor().visible);
    }
}

TEST(Crtc, ProgramsSettingTheStartAndCursorDirectlyAreShown)
{
    for (Adapter adapter : {Adapter::Monochrome, Adapter::Cga, Adapter::Vga}) {
        SCOPED_TRACE(static_cast<int>(adapter));
        Machine machine(WithAdapter(adapter));
        Video& video = machine.video();
        FillScreen(machine);
        // Start address 80 (one row down), cursor address 80 + 2 * 80 + 7,
        // written as index/data words:  out dx,ax for each register.
        Registers r;
        r.dx = video.CrtcPort();
        ASSERT_TRUE(RunCode(machine,
                            {0xB8, 0x0C, 0x00, 0xEF, 0xB8, 0x0D, 0x50, 0xEF, 0xB8, 0x0E, 0x00, 0xEF, 0xB8, 0x0F,
                             0xF7, 0xEF, 0xB8, 0x0A, 0x20, 0xEF},
                            r));
        EXPECT_EQ(video.RowText(1), Repeat('B', 80));
        EXPECT_EQ(video.Cell(1, 1).attribute, 2);
        CursorState cursor = video.Cursor();
        EXPECT_EQ(cursor.row, 3);
        EXPECT_EQ(cursor.column, 8);
        EXPECT_FALSE(cursor.visible);  // register 0Ah = 20h
        EXPECT_EQ(cursor.start, 0x20);
    }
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
