// The display adapters against what a PC's do: where each adapter's memory
// and ports are, the status port's retrace timing, and the CRT controller's
// start address and cursor.
#include <vector>

#include "pcsim/chips/video.h"
#include "tests/pcsim/bios/host/bios_harness.h"

namespace pcsim::testing {
namespace {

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

}  // namespace
}  // namespace pcsim::testing
