// The 8253 and port 61h against what the PC's timer does: channel 0's
// period, latched counts, the refresh bit, and the speaker's tones on
// channel 2.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pcsim/chips/pit.h"
#include "tests/pcsim/machine/host/machine_fixture.h"

namespace pcsim {
namespace {

TEST_F(MachineTest, ChannelZeroPeriodFollowsItsDivisor)
{
    Start(kPitRate);
    ASSERT_TRUE(machine->RunTicks(1).ok());
    uint32_t before = TickCount();
    ASSERT_TRUE(machine->RunTicks(10).ok());
    uint32_t delta = TickCount() - before;
    EXPECT_GE(delta, 19u);
    EXPECT_LE(delta, 21u);
}

TEST_F(MachineTest, LatchedCountsGoDown)
{
    Start(kPitLatch);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    // About 110 instructions of 3.28 input clocks, counted down by two in
    // the square-wave mode.
    int first = Result(0), second = Result(1);
    EXPECT_GT(first, second);
    EXPECT_GE(first - second, 600);
    EXPECT_LE(first - second, 800);
}

TEST_F(MachineTest, RefreshBitOfPort61Toggles)
{
    Start(kRefreshBit);
    ASSERT_TRUE(machine->Run().ok());
    EXPECT_GT(Result(0), 500);
}

TEST_F(MachineTest, SpeakerTonesAreRecordedWithFrequencyAndTimes)
{
    Start(kTones);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    const auto& tones = machine->Tones();
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].divisor, 1193u);
    EXPECT_NEAR(tones[0].frequency, 1000.15, 0.01);
    EXPECT_GT(tones[0].Ticks(), 2.0);
    EXPECT_LE(tones[0].Ticks(), 3.01);
    EXPECT_EQ(tones[1].divisor, 2712u);
    EXPECT_NEAR(tones[1].frequency, 439.97, 0.01);
    EXPECT_GT(tones[1].Ticks(), 1.0);
    EXPECT_LE(tones[1].Ticks(), 2.01);
    EXPECT_GE(tones[1].on_tick, tones[0].off_tick);
    EXPECT_FALSE(machine->pit().SpeakerSounding());

    // The port traffic shows the programming of channel 2.
    std::vector<std::pair<int, int>> writes;
    for (const auto& a : machine->PortTraffic())
        if (a.write && (a.port == 0x42 || a.port == 0x43)) writes.emplace_back(a.port, a.value);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(0x43, 0xB6));
    EXPECT_EQ(writes[1], std::make_pair(0x42, 0xA9));
    EXPECT_EQ(writes[2], std::make_pair(0x42, 0x04));
}

TEST_F(MachineTest, NewCountWithoutNewModeChangesTheTone)
{
    Start(kTonesOneMode);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    const auto& tones = machine->Tones();
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].divisor, 1193u);
    EXPECT_EQ(tones[1].divisor, 2712u);
    EXPECT_EQ(tones[2].divisor, 476u);
    EXPECT_NEAR(tones[2].frequency, 2506.68, 0.01);
    EXPECT_GT(tones[1].on_tick, tones[0].off_tick);        // silence between
    EXPECT_DOUBLE_EQ(tones[2].on_tick, tones[1].off_tick);  // changed while sounding
    for (const auto& tone : tones) EXPECT_GE(tone.off_tick, tone.on_tick);
}

}  // namespace
}  // namespace pcsim
