// The tutorial's pop-up clock in pcsim: installed, then popped up over a
// program waiting for keys (FOREGND.COM's screen of its own), put away with
// Esc, and removed by a second start.  CHAIN.COM lists the memory chain and
// the vectors before the installation and after the removal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/video.h"
#include "pcsim/dos/dos.h"
#include "pcsim/machine.h"
#include "tests/kavrel/host/grab_checks.h"
#include "tests/support/host/host_test.h"

namespace {

using hosttest::ProgramPath;
using kavreltest::grabs::ChainLines;
using pcsim::Machine;
using pcsim::Settings;

using Screen = std::vector<pcsim::ScreenCell>;

Screen Snapshot(Machine& machine)
{
    Screen screen;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) screen.push_back(machine.video().Cell(row, column));
    return screen;
}

std::string Text(Machine& machine, int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column) text.push_back(static_cast<char>(machine.video().Cell(row, column).character));
    return text;
}

// "hh:mm:ss" of a tick count, from the ticks per day the BIOS counts.
std::string TimeOf(uint32_t ticks)
{
    uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(ticks % 1573040) * 86400 / 1573040);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

class PopClock : public testing::Test {
protected:
    void SetUp() override
    {
        Settings settings;
        settings.drive_c = hosttest::ScratchDrive("popclock_pcsim");
        machine = std::make_unique<Machine>(settings);
        for (const char* name : {"CHAIN.COM", "POPCLOCK.COM", "FOREGND.COM", "POPCLOCK.COM", "CHAIN.COM"})
            machine->dos().AddProgram(ProgramPath(name));
        ASSERT_TRUE(machine->RunUntil([&] { return machine->dos().Programs()[2].started; }).ok());
        Ticks(10);
    }
    void Ticks(uint32_t n) { ASSERT_TRUE(machine->RunTicks(n).ok()); }
    void Press(const char* key, uint32_t ticks)
    {
        machine->keyboard().Press(key);
        ASSERT_TRUE(machine->RunUntil([&] { return machine->keyboard().Pending() == 0; }).ok());
        Ticks(ticks);
    }
    std::string Output(size_t program) { return machine->dos().Programs()[program].output; }

    std::unique_ptr<Machine> machine;
};

TEST_F(PopClock, OverAProgramAndBackWithItsScreenThenRemoved)
{
    EXPECT_EQ("POPCLOCK installed: Alt-T shows the time, Esc hides it\r\n", Output(1));
    Screen program = Snapshot(*machine);
    pcsim::CursorState cursor = machine->video().Cursor();
    ASSERT_EQ(12, cursor.row);

    Press("Alt-T", 20);
    // The box at rows 2-4, columns 66-77, white on blue, the time inside.
    EXPECT_EQ("\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", Text(*machine, 2, 66, 77));
    EXPECT_EQ("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", Text(*machine, 4, 66, 77));
    uint32_t ticks = machine->cpu().Read16(0x46C) | static_cast<uint32_t>(machine->cpu().Read16(0x46E)) << 16;
    std::string shown = Text(*machine, 3, 66, 77);
    EXPECT_TRUE(shown == "\xB3 " + TimeOf(ticks) + " \xB3" || shown == "\xB3 " + TimeOf(ticks - 1) + " \xB3") << shown;
    for (int column = 66; column <= 77; ++column) EXPECT_EQ(0x1F, machine->video().Cell(3, column).attribute);
    // Everything round the box is the program's.
    Screen up = Snapshot(*machine);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            if (row >= 2 && row <= 4 && column >= 66 && column <= 77) continue;
            size_t i = static_cast<size_t>((row - 1) * 80 + column - 1);
            ASSERT_EQ(program[i].character, up[i].character) << row << "," << column;
            ASSERT_EQ(program[i].attribute, up[i].attribute) << row << "," << column;
        }
    // The clock goes on while it is up.
    Ticks(40);
    EXPECT_NE(shown, Text(*machine, 3, 66, 77));

    Press("Esc", 10);
    Screen back = Snapshot(*machine);
    for (size_t i = 0; i < program.size(); ++i) {
        ASSERT_EQ(program[i].character, back[i].character) << "cell " << i;
        ASSERT_EQ(program[i].attribute, back[i].attribute) << "cell " << i;
    }
    EXPECT_EQ(cursor.row, machine->video().Cursor().row);
    EXPECT_EQ(cursor.column, machine->video().Cursor().column);
    EXPECT_EQ(cursor.start, machine->video().Cursor().start);
    EXPECT_EQ(cursor.end, machine->video().Cursor().end);
    // The Esc went to the clock, not to the program.
    EXPECT_FALSE(machine->dos().Programs()[2].finished);

    // Once more, then the program ends and the second start removes it.
    Press("Alt-T", 20);
    Press("Esc", 10);
    Press("q", 10);
    ASSERT_TRUE(machine->RunUntil([&] { return machine->dos().Programs()[4].finished; }).ok());
    EXPECT_EQ("POPCLOCK removed\r\n", Output(3));
    std::string before = Output(0), after = Output(4);
    EXPECT_NE(std::string::npos, before.find("block ")) << before;
    EXPECT_EQ(ChainLines(before, "block "), ChainLines(after, "block "));
    EXPECT_EQ(ChainLines(before, "vector "), ChainLines(after, "vector "));
}

}  // namespace
