// The tutorial's pop-up clock on the platforms none of us wrote: DOSBox
// (keys typed into its window, screens copied by GRAB.COM) and FreeDOS in
// QEMU (keys through QEMU's monitor, the screen read from video memory).
// On each: installed, popped up over FOREGND.COM, put away with Esc and the
// program's screen exact, and removed by a second start with the memory
// chain and the vectors as CHAIN.COM listed them before the installation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kavrel/host/dosbox_session.h"
#include "tests/kavrel/host/grab_checks.h"
#include "tests/support/host/freedos_session.h"

namespace {

using dosboxtest::DosboxSession;
using hosttest::FreedosSession;
using hosttest::Pause;
using namespace kavreltest::grabs;

const std::string kInstalled = "POPCLOCK installed: Alt-T shows the time, Esc hides it\r\n";
const std::string kRemoved = "POPCLOCK removed\r\n";

// The clock's box over the program's screen: the frame at rows 2-4,
// columns 66-77 in white on blue with a time inside, the rest the program's.
void ExpectClockOver(const ScreenGrab& program, const ScreenGrab& up)
{
    EXPECT_EQ("\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", Row(up, 2).substr(65, 12));
    EXPECT_EQ("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", Row(up, 4).substr(65, 12));
    std::string inside = Row(up, 3).substr(65, 12);
    EXPECT_EQ('\xB3', inside[0]);
    EXPECT_EQ(':', inside[4]) << inside;
    EXPECT_EQ(':', inside[7]) << inside;
    EXPECT_EQ(0x1F, At(up, 3, 70).attribute);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            if (row >= 2 && row <= 4 && column >= 66 && column <= 77) continue;
            Cell e = At(program, row, column), g = At(up, row, column);
            ASSERT_TRUE(e.character == g.character && e.attribute == g.attribute) << "row " << row << " column " << column;
        }
}

void ExpectChainAsBefore(const std::string& before, const std::string& after)
{
    EXPECT_NE(std::string::npos, before.find("block ")) << before;
    EXPECT_EQ(ChainLines(before, "block "), ChainLines(after, "block "));
    EXPECT_EQ(ChainLines(before, "vector "), ChainLines(after, "vector "));
}

TEST(PopClockDosbox, OverAProgramAndBackWithItsScreenThenRemoved)
{
    DosboxSession dosbox({"GRAB.COM", "CHAIN.COM", "POPCLOCK.COM", "FOREGND.COM"});
    dosbox.Start("disabled", {"GRAB", "CHAIN > BEFORE.TXT", "POPCLOCK > INSTALL.TXT", "ECHO up> UP.TXT", "FOREGND",
                              "GRAB > SAVE.TXT", "POPCLOCK > REMOVE.TXT", "CHAIN > AFTER.TXT"});
    ASSERT_TRUE(dosbox.WaitFile("UP.TXT", 30)) << dosbox.Log();
    Pause(0.5);
    dosbox.Grab();  // 0: the program's own screen
    dosbox.Key("alt+t");
    Pause(0.5);
    dosbox.Grab();  // 1: the clock over it
    dosbox.Key("Escape");
    Pause(0.3);
    dosbox.Grab();  // 2: the program's screen again
    dosbox.Key("q");
    ASSERT_TRUE(dosbox.WaitExit(30)) << dosbox.Log();

    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(3u, grabs.size());
    ExpectForegroundScreen(grabs[0]);
    ExpectClockOver(grabs[0], grabs[1]);
    ExpectSameScreen(grabs[0], grabs[2], "after Esc");
    EXPECT_EQ(grabs[0].cursor_shape, grabs[2].cursor_shape);
    EXPECT_EQ(kInstalled, dosbox.FileText("INSTALL.TXT"));
    EXPECT_EQ(kRemoved, dosbox.FileText("REMOVE.TXT"));
    ExpectChainAsBefore(dosbox.FileText("BEFORE.TXT"), dosbox.FileText("AFTER.TXT"));
}

ScreenGrab AsGrab(const hosttest::TextScreen& screen)
{
    ScreenGrab grab;
    std::memcpy(&grab, &screen, sizeof grab);
    return grab;
}

TEST(PopClockFreedos, OverAProgramAndBackWithItsScreenThenRemoved)
{
    SKIP_WITHOUT_FREEDOS();
    FreedosSession freedos({"CHAIN.COM", "POPCLOCK.COM", "FOREGND.COM"});
    freedos.Start({"CHAIN > BEFORE.TXT", "POPCLOCK > INSTALL.TXT", "ECHO up> UP.TXT", "FOREGND",
                   "POPCLOCK > REMOVE.TXT", "CHAIN > AFTER.TXT", "ECHO done> DONE.TXT"});
    ASSERT_TRUE(freedos.WaitFile("UP.TXT", 30)) << freedos.Log();
    ASSERT_TRUE(freedos.WaitText("AAAAAAAAAA", 10));
    ScreenGrab program = AsGrab(freedos.SettledScreen());
    freedos.Key("alt-t");
    ASSERT_TRUE(freedos.WaitScreen([](const hosttest::TextScreen& s) { return s.Character(2, 66) == '\xDA'; }, 10));
    ScreenGrab up = AsGrab(freedos.Screen());
    freedos.Key("esc");
    Pause(0.5);
    ScreenGrab back = AsGrab(freedos.SettledScreen());
    freedos.Type("q");
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Screen().Text();

    ExpectForegroundScreen(program);
    ExpectClockOver(program, up);
    ExpectSameScreen(program, back, "after Esc");
    EXPECT_EQ(program.cursor_shape, back.cursor_shape);
    EXPECT_EQ(kInstalled, freedos.FileText("INSTALL.TXT"));
    EXPECT_EQ(kRemoved, freedos.FileText("REMOVE.TXT"));
    ExpectChainAsBefore(freedos.FileText("BEFORE.TXT"), freedos.FileText("AFTER.TXT"));
}

}  // namespace
