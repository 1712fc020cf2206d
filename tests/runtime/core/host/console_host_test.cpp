// The console operations in pcsim, checked from the host: keys typed as
// scan codes, the tones of the speaker, and the video writes with the CGA's
// retrace bit.  Each test runs one of the DOS test programs in its own
// machine; the program checks what it can see itself and prints its count,
// the host checks the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/chips/video.h"
#include "tests/support/host/host_test.h"

namespace {

using pcsim::Machine;
using pcsim::Settings;

using hosttest::ExpectProgramPassed;
using hosttest::ProgramPath;
using hosttest::ScratchDrive;

// ---- keys ---------------------------------------------------------------

TEST(Keyboard, ReadKeyCodesAndFieldEditing)
{
    Settings settings;
    settings.drive_c = ScratchDrive("screen_files_keys");
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("KEYS.COM"));

    // Nothing is typed until the program has seen an empty buffer (mark 1).
    auto first_mark = [&] { return !machine.Marks().empty(); };
    pcsim::RunResult result = machine.RunUntil(first_mark);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_FALSE(machine.Marks().empty());

    pcsim::Keyboard& keys = machine.keyboard();
    // ReadKey: a table of keys and their codes (the program knows the codes).
    for (const char* key : {"Alt-X", "F1"}) keys.Press(key);
    keys.Type("a");
    for (const char* key : {"Enter", "Esc", "Backspace", "Left", "Right", "Alt-D", "Alt-H", "Alt-E", "Alt-L"})
        keys.Press(key);
    keys.Type("A");
    keys.Press("Ctrl-A");
    keys.Type(" ");

    // InputField: one sequence per case of the program's table.
    keys.Type("abcdef");
    keys.Press("Enter");
    for (const char* key : {"Left", "Backspace"}) keys.Press(key);
    keys.Type("q");
    keys.Press("Enter");
    for (const char* key : {"Right", "Right", "Right"}) keys.Press(key);
    keys.Type("z");
    keys.Press("Enter");
    keys.Type("9");
    keys.Press("Right");
    keys.Type("8");
    keys.Press("Esc");
    keys.Type("xy");
    keys.Press("Backspace");
    keys.Type("z");
    keys.Press("Pad4");  // the keypad's Left (Num Lock off) is Left too
    keys.Press("Left");
    keys.Type("w");
    keys.Press("Enter");
    for (const char* key : {"F1", "Alt-X", "Ctrl-A", "Enter"}) keys.Press(key);
    // The empty field takes no key: this one is read afterwards.
    keys.Type("k");

    result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectProgramPassed(machine.dos().StandardOutput());
}

// ---- sound and delay ----------------------------------------------------

struct Interval {
    uint64_t from, to;  // instruction counts of two marks
};

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings settings;
        settings.drive_c = ScratchDrive("screen_files_sound");
        machine_ = std::make_unique<Machine>(settings);
        machine_->dos().AddProgram(ProgramPath("SOUND.COM"));
        pcsim::RunResult result = machine_->Run();
        ASSERT_TRUE(result.ok()) << result.message;
        ExpectProgramPassed(machine_->dos().StandardOutput());
        for (const pcsim::Mark& m : machine_->Marks()) marks_[m.value] = m.instruction;
        ASSERT_EQ(9u, machine_->Marks().size());
    }

    Interval Between(int first, int second) const { return {marks_[first], marks_[second]}; }

    double TicksBetween(int first, int second) const
    {
        return static_cast<double>(marks_[second] - marks_[first]) / machine_->InstructionsPerTick();
    }

    // The writes of the program to a port within an interval.
    std::vector<pcsim::PortAccess> Writes(uint16_t port, Interval in) const
    {
        std::vector<pcsim::PortAccess> out;
        for (const pcsim::PortAccess& a : machine_->PortTraffic()) {
            if (a.write && a.port == port && a.instruction >= in.from && a.instruction <= in.to) out.push_back(a);
        }
        return out;
    }

    // The divisor written to channel 2 (low byte, then high byte).
    uint32_t Divisor(Interval in) const
    {
        std::vector<pcsim::PortAccess> w = Writes(0x42, in);
        if (w.size() != 2) return 0;
        return w[0].value | (w[1].value << 8);
    }

    std::unique_ptr<Machine> machine_;
    uint64_t marks_[16] = {};
};

TEST_F(SpeakerTest, ChannelModeIsWrittenOnceBeforeTheFirstDivisor)
{
    std::vector<pcsim::PortAccess> all = Writes(0x43, {0, UINT64_MAX});
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(0xB6, all[0].value);
    EXPECT_GT(all[0].instruction, marks_[1]);
    std::vector<pcsim::PortAccess> divisors = Writes(0x42, {0, UINT64_MAX});
    ASSERT_FALSE(divisors.empty());
    EXPECT_LT(all[0].instruction, divisors[0].instruction);
}

TEST_F(SpeakerTest, TonesHaveTheirDivisorAndLength)
{
    const uint64_t tick = machine_->InstructionsPerTick();
    struct Case {
        int from_mark;
        uint32_t divisor;   // 1,190,000 / frequency
        double min_ticks;   // how long the speaker stays on
        double max_ticks;
    };
    const Case cases[] = {
        {1, 476, 1.0, 2.05},    // 2500 Hz for 2 ticks
        {3, 32162, 0.0, 0.05},  // 37 Hz for 0 ticks: on and off at once
        {7, 18, 0.0, 1.05},     // 65535 Hz (passed as -1) for 1 tick
        {8, 18, 0.0, 1.05},     // 65535 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tone after mark " + std::to_string(c.from_mark));
        Interval in = Between(c.from_mark, c.from_mark + 1);
        EXPECT_EQ(c.divisor, Divisor(in));
        std::vector<pcsim::PortAccess> speaker = Writes(0x61, in);
        ASSERT_EQ(2u, speaker.size());
        EXPECT_EQ(3, speaker[0].value & 3);
        EXPECT_EQ(0, speaker[1].value & 3);
        double on = static_cast<double>(speaker[1].instruction - speaker[0].instruction) / tick;
        EXPECT_GE(on, c.min_ticks);
        EXPECT_LE(on, c.max_ticks);
    }

    // The machine heard the same tones.
    std::vector<uint32_t> heard;
    for (const pcsim::Tone& t : machine_->Tones()) heard.push_back(t.divisor);
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    const std::vector<uint32_t> expected = {476, 32162, 2704, 18};
    EXPECT_EQ(expected, heard);
}

TEST_F(SpeakerTest, BelowThirtySevenHertzNothingSoundsAndNothingWaits)
{
    Interval in = Between(2, 3);  // Sound (36, 5)
    EXPECT_TRUE(Writes(0x42, in).empty());
    EXPECT_TRUE(Writes(0x61, in).empty());
    EXPECT_LT(TicksBetween(2, 3), 0.05);
}

TEST_F(SpeakerTest, NegativeDurationWaitsAndLeavesTheToneOn)
{
    Interval in = Between(4, 5);  // Sound (440, -5)
    EXPECT_EQ(2704u, Divisor(in));
    std::vector<pcsim::PortAccess> speaker = Writes(0x61, in);
    ASSERT_EQ(1u, speaker.size());
    EXPECT_EQ(3, speaker[0].value & 3);
    EXPECT_GE(TicksBetween(4, 5), 4.0);
    EXPECT_LE(TicksBetween(4, 5), 5.05);
    // Nothing switches it off until the next tone's end.
    EXPECT_TRUE(Writes(0x61, Between(5, 7)).empty());
}

TEST_F(SpeakerTest, DelayCountsTicksWhateverTheSign)
{
    EXPECT_LT(TicksBetween(5, 6), 0.01);  // Delay (0)
    EXPECT_GE(TicksBetween(6, 7), 26.0);  // Delay (-27)
    EXPECT_LE(TicksBetween(6, 7), 27.05);
}

// ---- direct video -------------------------------------------------------

struct AdapterCase {
    pcsim::Adapter adapter;
    const char* name;
    uint16_t segment;
    bool retrace_wait;
};

void PrintTo(const AdapterCase& c, std::ostream* out) { *out << c.name; }

class VideoWriteTest : public ::testing::TestWithParam<AdapterCase> {};

// What VIDWRITE.COM stores between its marks: "Hi" at row 3, column 5 in
// 1Eh; 90 digits from row 10, column 1 in 07h (ten of them on row 11); the
// empty string nowhere.
std::vector<std::pair<uint32_t, uint16_t>> ExpectedCells(uint16_t segment)
{
    std::vector<std::pair<uint32_t, uint16_t>> cells;
    uint32_t base = static_cast<uint32_t>(segment) << 4;
    cells.push_back({base + 2 * 160 + 4 * 2, 0x1E00 | 'H'});
    cells.push_back({base + 2 * 160 + 5 * 2, 0x1E00 | 'i'});
    for (int i = 0; i < 90; ++i) cells.push_back({base + 9 * 160 + i * 2u, static_cast<uint16_t>(0x0700 | ('0' + i % 10))});
    return cells;
}

TEST_P(VideoWriteTest, CellsOrderAndRetrace)
{
    const AdapterCase& c = GetParam();
    Settings settings;
    settings.adapter = c.adapter;
    settings.record_video_writes = true;
    settings.drive_c = ScratchDrive("screen_files_video");
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("VIDWRITE.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectProgramPassed(machine.dos().StandardOutput());
    ASSERT_EQ(2u, machine.Marks().size());
    uint64_t from = machine.Marks()[0].instruction, to = machine.Marks()[1].instruction;

    std::vector<pcsim::VideoWrite> writes;
    for (const pcsim::VideoWrite& w : machine.video().Writes()) {
        if (!w.by_bios && w.instruction >= from && w.instruction <= to) writes.push_back(w);
    }
    // Each cell is one store of character and attribute together, in order.
    std::vector<std::pair<uint32_t, uint16_t>> expected = ExpectedCells(c.segment);
    ASSERT_EQ(expected.size(), writes.size());
    size_t in_retrace = 0;
    uint64_t longest_gap = 0;  // within one WriteAt (cells 0-1, then 2-91)
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(expected[i].first, writes[i].address) << "cell " << i;
        EXPECT_EQ(2, writes[i].size) << "cell " << i;
        EXPECT_EQ(expected[i].second, writes[i].value) << "cell " << i;
        if (writes[i].InRetrace()) ++in_retrace;
        else if (c.retrace_wait) ADD_FAILURE() << "cell " << i << " stored outside a retrace, status " << int(writes[i].status) << " instr " << writes[i].instruction;
        if (i > 0 && i != 2) longest_gap = std::max(longest_gap, writes[i].instruction - writes[i - 1].instruction);
    }
    if (c.retrace_wait) {
        // Every store at a retrace, after waiting for it.
        EXPECT_EQ(writes.size(), in_retrace);
    } else {
        // Stored one after the other, with no wait between.
        EXPECT_LE(longest_gap, 8u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, VideoWriteTest,
    ::testing::Values(AdapterCase{pcsim::Adapter::Monochrome, "Monochrome", 0xB000, false},
                      AdapterCase{pcsim::Adapter::Cga, "Cga", 0xB800, true},
                      AdapterCase{pcsim::Adapter::Vga, "Vga", 0xB800, false}),
    [](const ::testing::TestParamInfo<AdapterCase>& info) { return std::string(info.param.name); });

}  // namespace
