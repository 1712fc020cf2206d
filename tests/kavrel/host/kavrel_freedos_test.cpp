// The pop-up terminal on FreeDOS in QEMU: a real DOS kernel and command
// shell on a real PC BIOS.  Keys go in through QEMU's monitor, the screen
// is read out of video memory cell by cell, files come back off the boot
// floppy's copy, and COM1 is a TCP line whose far end is the test's own (a
// terse modem of a few replies).  Each test boots once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kavrel/host/grab_checks.h"
#include "tests/kavrel/host/installation_cases.h"
#include "tests/kavrel/host/same_script.h"
#include "tests/support/host/freedos_session.h"
#include "tests/support/host/line_peer.h"

namespace {

using hosttest::FreedosSession;
using hosttest::LinePeer;
using hosttest::Pause;
using hosttest::TextScreen;
using namespace kavreltest::grabs;

using kavreltest::kInstalled;
using kavreltest::kNoModem;
using kavreltest::ModemCheckCase;

ScreenGrab AsGrab(const TextScreen& screen)
{
    ScreenGrab grab;
    std::memcpy(&grab, &screen, sizeof grab);
    return grab;
}

// ---- Installation -------------------------------------------------------------


class KavrelFreedosModemCheck : public testing::TestWithParam<ModemCheckCase> {};

TEST_P(KavrelFreedosModemCheck, OkMustAnswerOneOfTwoResets)
{
    SKIP_WITHOUT_FREEDOS();
    const ModemCheckCase& c = GetParam();
    LinePeer peer;
    kavreltest::AnswerResets(c, peer);
    FreedosSession freedos({"KAVREL.COM"});
    freedos.Start({"KAVREL > INSTALL.TXT", "ECHO done> DONE.TXT"}, FreedosSession::TcpLine(peer.Port()));
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Log();
    kavreltest::ExpectModemCheck(c, freedos.FileText("INSTALL.TXT"), peer);
}

INSTANTIATE_TEST_SUITE_P(Answers, KavrelFreedosModemCheck, testing::ValuesIn(kavreltest::kModemCheckCases),
                         kavreltest::ModemCheckName);

// ---- The terminal over a program -----------------------------------------------

// CHAIN.COM's listing, KAVREL.COM with a terse modem on the line, then
// FOREGND.COM waiting for keys; once it has its 'q' the `after` commands run
// and DONE.TXT is written.
class KavrelFreedosTerminal : public testing::Test {
protected:
    void Start(const std::vector<std::string>& after)
    {
        peer.Reply("ATZ\r", "OK");
        std::vector<std::string> commands = {"CHAIN > BEFORE.TXT", "KAVREL", "ECHO up> UP.TXT", "FOREGND"};
        commands.insert(commands.end(), after.begin(), after.end());
        commands.push_back("ECHO done> DONE.TXT");
        freedos.Start(commands, FreedosSession::TcpLine(peer.Port()));
        ASSERT_TRUE(freedos.WaitFile("UP.TXT", 30)) << freedos.Log();
        ASSERT_TRUE(freedos.WaitText("AAAAAAAAAA", 10));
    }
    // Keys typed for the modem: once they are on the line the terminal is up
    // and has acted on every key typed before them.
    void Sync(const std::string& keys)
    {
        freedos.Type(keys);
        ASSERT_TRUE(peer.WaitFor(sent + keys, 10)) << peer.Received();
        sent += keys;
    }
    void ExpectSent(const std::string& keys)
    {
        sent += keys;
        ASSERT_TRUE(peer.WaitFor(sent, 10)) << peer.Received();
    }
    ScreenGrab Screen() { return AsGrab(freedos.SettledScreen()); }
    void Finish()
    {
        freedos.Key("alt-x");
        Pause(0.3);
        freedos.Type("q");
        ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Screen().Text();
    }

    LinePeer peer;
    FreedosSession freedos{{"CHAIN.COM", "KAVREL.COM", "FOREGND.COM"}};
    std::string sent = "ATZ\r";
};

TEST_F(KavrelFreedosTerminal, ScreensKeysReceivedTextAndRemoval)
{
    SKIP_WITHOUT_FREEDOS();
    Start({"KAVREL > REMOVE.TXT", "CHAIN > AFTER.TXT"});
    ScreenGrab program = Screen();
    ExpectForegroundScreen(program);
    freedos.Key("alt-c");
    Sync("a");
    ScreenGrab first = Screen();
    freedos.Type("b\r");
    sent += "b\r";
    freedos.Key("f1");
    freedos.Key("alt-q");
    freedos.Key("alt-e");
    Sync("cd\rx\r");
    ScreenGrab echo = Screen();
    freedos.Key("ctrl-c");
    freedos.Key("alt-e");
    Sync("e");
    peer.Send("one\r\ntwo\nthree\rfour\r\n");
    ASSERT_TRUE(freedos.WaitText("four", 5));
    ScreenGrab received = Screen();
    freedos.Key("alt-x");
    Pause(0.3);
    ScreenGrab back = Screen();
    peer.Send("World");
    Pause(0.5);
    ScreenGrab closed = Screen();
    freedos.Key("alt-c");
    Sync("f");
    ScreenGrab again = Screen();
    Finish();

    EXPECT_EQ("ATZ\rab\rcd\rx\ref", peer.Received()) << "F1, Alt-Q and Ctrl-C send nothing";

    // The first pop-up: a blank terminal area, the status line with echo and
    // capture off, column 80 blank, the cursor visible at row 1, column 1.
    ExpectRows(first, 1, std::vector<std::string>(24, ""));
    ExpectStatusLine(first, false, false);
    EXPECT_EQ(' ', At(first, 25, 80).character);
    EXPECT_EQ(0x07, At(first, 25, 80).attribute);
    EXPECT_EQ(std::make_pair(1, 1), CursorOf(first));
    EXPECT_TRUE(CursorVisible(first));

    // Echo on shows what is typed, Enter as a line end; echo off showed none.
    ExpectRows(echo, 1, {"cd", "x", ""});
    ExpectStatusLine(echo, true, false);
    EXPECT_EQ(std::make_pair(3, 1), CursorOf(echo));

    // CR LF one line end, LF none, CR one.
    ExpectRows(received, 1, {"cd", "x", "one", "twothree", "four", ""});
    ExpectStatusLine(received, false, false);
    EXPECT_EQ(std::make_pair(6, 1), CursorOf(received));

    // Alt-X gives the program its screen and cursor back exactly, and the
    // text that comes while the terminal is closed does not touch it.
    ExpectSameScreen(program, back, "after Alt-X");
    EXPECT_EQ(program.cursor_shape, back.cursor_shape);
    ExpectSameScreen(program, closed, "closed, text arriving");

    // The next Alt-C: the terminal as it was left, then the waiting text.
    ExpectRows(again, 1, {"cd", "x", "one", "twothree", "four", "World", ""});
    ExpectStatusLine(again, false, false);
    EXPECT_EQ(std::make_pair(6, 6), CursorOf(again));

    // The second start removes the copy: FreeDOS's memory chain and the
    // vectors are as before the installation.
    EXPECT_EQ("Kavrel removed from memory\r\n", freedos.FileText("REMOVE.TXT"));
    std::string before = freedos.FileText("BEFORE.TXT");
    EXPECT_NE(std::string::npos, before.find("block ")) << before;
    EXPECT_EQ(before, freedos.FileText("AFTER.TXT"));
}

TEST_F(KavrelFreedosTerminal, DialHangUpAndCaptureOnTheLine)
{
    SKIP_WITHOUT_FREEDOS();
    Start({});
    freedos.Key("alt-c");
    Sync("a");
    freedos.Key("alt-l");
    freedos.Type("cap.log\r");
    Pause(2.0);  // "Opening: CAP.LOG" stands 27 ticks
    freedos.Key("alt-e");
    Sync("ab\r");
    peer.Send("xy\r\nz\n");
    Pause(0.5);
    freedos.Key("alt-d");
    freedos.Type("  555 12,34  \r");
    ExpectSent("ATDT555 12,34\r");
    Pause(2.0);
    // A blank number sends nothing.
    freedos.Key("alt-d");
    freedos.Type("   \r");
    freedos.Key("alt-h");
    size_t escape = sent.size();
    ExpectSent("+++ATH\r");
    freedos.Key("alt-l");
    Pause(2.0);  // "Closing CAP.LOG"
    Finish();

    EXPECT_EQ(sent, peer.Received());
    // The guard time: 27 ticks, about 1.5 s, between "+++" and "ATH".
    EXPECT_GE(peer.ArrivalOf(escape + 3) - peer.ArrivalOf(escape + 2), 1.2);
    // Typed with echo on (Enter as CR LF), received (LF dropped, CR as CR
    // LF) and the dial's own line; typed with echo off is not captured.
    EXPECT_EQ("ab\r\nxy\r\nzDialing - 555 12,34\r\n", freedos.FileText("CAP.LOG"));
}

TEST(KavrelFreedosRemoval, RefusedWhenTheMonitorWasStartedAfterIt)
{
    SKIP_WITHOUT_FREEDOS();
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    FreedosSession freedos({"KAVREL.COM", "OSTRUM.COM", "CHAIN.COM"});
    freedos.Start({"KAVREL > INSTALL.TXT", "OSTRUM > OSTRUM.TXT", "CHAIN > BEFORE.TXT", "KAVREL > REMOVE.TXT",
                   "CHAIN > AFTER.TXT", "ECHO done> DONE.TXT"},
                  FreedosSession::TcpLine(peer.Port()));
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Screen().Text();
    EXPECT_EQ(kInstalled, freedos.FileText("INSTALL.TXT"));
    EXPECT_EQ("Could not deinstall. Please reboot!!!\r\n", freedos.FileText("REMOVE.TXT"));
    EXPECT_EQ("ATZ\r", peer.Received()) << "the removing run touches no port";
    // The copy keeps its memory and its serial port's vector.
    std::string before = freedos.FileText("BEFORE.TXT"), after = freedos.FileText("AFTER.TXT");
    // Its ring moved down next to its program block when it stayed resident.
    ExpectRingRightAfterTheProgram(before);
    EXPECT_EQ(ChainLines(before, "block "), ChainLines(after, "block "));
    EXPECT_EQ(ChainLines(before, "vector 0C "), ChainLines(after, "vector 0C "));
    EXPECT_EQ(std::string::npos, ChainLines(after, "vector 0C ").find(" F000 ")) << after;
}

// ---- The same script on pcsim, DOSBox and FreeDOS ---------------------------------

TEST(KavrelFreedosDosboxAndPcsim, OneScriptGivesTheSameScreensOnAllThree)
{
    SKIP_WITHOUT_FREEDOS();
    const std::vector<kavreltest::Step> script = kavreltest::CrossPlatformScript();
    std::vector<ScreenGrab> freedos = kavreltest::RunInFreedos(script);
    std::vector<ScreenGrab> pcsim = kavreltest::RunInPcsim(script);
    std::vector<ScreenGrab> dosbox = kavreltest::RunInDosbox(script);
    ASSERT_EQ(8u, freedos.size()) << "FreeDOS";
    ASSERT_EQ(8u, pcsim.size()) << "pcsim";
    ASSERT_EQ(8u, dosbox.size()) << "DOSBox";
    ExpectForegroundScreen(freedos[0]);
    for (const auto& [name, other] : {std::make_pair("pcsim", &pcsim), std::make_pair("DOSBox", &dosbox)})
        for (size_t i = 0; i < freedos.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " copy " + std::to_string(i));
            const ScreenGrab& f = freedos[i];
            const ScreenGrab& o = (*other)[i];
            for (int row = 1; row <= 25; ++row) {
                EXPECT_EQ(Row(o, row), Row(f, row)) << "row " << row;
                for (int column = 1; column <= 80; ++column)
                    EXPECT_EQ(At(o, row, column).attribute, At(f, row, column).attribute)
                        << "row " << row << " column " << column;
            }
            EXPECT_EQ(CursorOf(o), CursorOf(f));
            EXPECT_EQ(CursorVisible(o), CursorVisible(f));
        }
}

// ---- Over real programs ---------------------------------------------------------

struct ProgramCase {
    const char* name;
    std::string command;   // started after KAVREL, on NOTE.TXT where it takes a file
    std::string ready;     // on its screen once it waits for keys
    std::string typed;     // typed after Alt-X
    std::string shown;     // on its screen after that key
    std::string gone;      // no longer on it ("" for no such text)
    int clock_columns;     // row 25's last columns that are the program's own clock
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class KavrelFreedosOverProgram : public testing::TestWithParam<ProgramCase> {};

// The hot key as a user types it: Alt goes down and stays down a moment
// (the program sees it), then C, then Alt comes up while the terminal is
// up.  Alt-X the same way, Alt released after X.  (Alt let go before the
// pop-up comes, while it waits for DOS, is not tried: the program sees
// that release itself.)
TEST_P(KavrelFreedosOverProgram, AltXGivesBackItsScreenAndTheNextKeyReachesIt)
{
    SKIP_WITHOUT_FREEDOS();
    const ProgramCase& c = GetParam();
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    FreedosSession freedos({"KAVREL.COM"});
    freedos.AddFile("NOTE.TXT", "A note to edit.\r\nSecond line.\r\n");
    freedos.Start({"KAVREL", "ECHO up> UP.TXT", c.command}, FreedosSession::TcpLine(peer.Port()));
    ASSERT_TRUE(freedos.WaitFile("UP.TXT", 30)) << freedos.Log();
    ASSERT_TRUE(freedos.WaitText(c.ready, 20)) << freedos.Screen().Text();
    Pause(1.0);
    TextScreen before = freedos.SettledScreen();

    freedos.KeyDown("alt");
    Pause(0.4);
    freedos.KeyDown("c");
    freedos.KeyUp("c");
    // Alt comes up once the terminal is up, however long the emulator
    // takes to get there (a PC pops up within a tick).
    ASSERT_TRUE(freedos.WaitText("Alt-X-Exit", 10)) << "the terminal did not come up: " << freedos.Screen().Text();
    freedos.KeyUp("alt");
    freedos.Type("a");
    ASSERT_TRUE(peer.WaitFor("ATZ\ra", 10)) << "the terminal did not come up: " << freedos.Screen().Text();
    ExpectStatusLine(AsGrab(freedos.SettledScreen()), false, false);
    freedos.KeyDown("alt");
    Pause(0.2);
    freedos.KeyDown("x");
    freedos.KeyUp("x");
    Pause(0.4);
    freedos.KeyUp("alt");
    Pause(0.5);
    TextScreen after = freedos.SettledScreen();

    int differing = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            if (row == 25 && column > 80 - c.clock_columns) continue;
            differing += before.Character(row, column) != after.Character(row, column) ||
                         before.Attribute(row, column) != after.Attribute(row, column);
        }
    EXPECT_EQ(0, differing) << "before:\n" << before.Text() << "after Alt-X:\n" << after.Text();
    EXPECT_EQ(before.cursor_row, after.cursor_row);
    EXPECT_EQ(before.cursor_column, after.cursor_column);
    EXPECT_EQ(before.cursor_shape, after.cursor_shape);

    freedos.Type(c.typed);
    EXPECT_TRUE(freedos.WaitText(c.shown, 5)) << freedos.Screen().Text();
    if (!c.gone.empty()) EXPECT_FALSE(freedos.Screen().Contains(c.gone)) << freedos.Screen().Text();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, KavrelFreedosOverProgram,
    testing::Values(
        // FreeDOS's editor with a file open; its status line ends in a
        // clock whose colon blinks.  It saw Alt go down before Alt-C, and
        // with the Alt of Alt-X let go before the return it sees no lone
        // Alt (which opens its File menu).  The first key after Alt-X it
        // still takes as a key with that Alt held (it keeps the shift state
        // it saw on its own): the second goes into the text.
        ProgramCase{"Edit", "EDIT NOTE.TXT", "A note to edit.", "zy", "yA note to edit.", "", 10},
        // The debugger at its prompt: "r" Enter shows the registers.
        ProgramCase{"Debug", "DEBUG", "-", "r\r", "AX=", "", 0},
        // The editor of the vi family: "x" takes the character under the
        // cursor.
        ProgramCase{"Vim", "VIM NOTE.TXT", "A note to edit.", "x", " note to edit.", "A note to edit.", 0}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// ---- Both programs resident --------------------------------------------------------

struct OrderCase {
    const char* name;
    std::string first, second;
    std::string removal;  // what KAVREL's second start says
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class KavrelFreedosWithTheMonitor : public testing::TestWithParam<OrderCase> {};

// Both resident, in either order: the terminal pops up over FOREGND.COM,
// the monitor describes the terminal's own capture file as it creates it,
// Alt-X gives the program's screen back (the monitor's line aside), and
// KAVREL's removal is refused only when the monitor came after it.
TEST_P(KavrelFreedosWithTheMonitor, BothWorkAndRemovalFollowsTheOrder)
{
    SKIP_WITHOUT_FREEDOS();
    const OrderCase& c = GetParam();
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    FreedosSession freedos({"KAVREL.COM", "OSTRUM.COM", "FOREGND.COM"});
    freedos.Start({c.first, c.second, "ECHO up> UP.TXT", "FOREGND", "KAVREL > REMOVE.TXT", "ECHO done> DONE.TXT"},
                  FreedosSession::TcpLine(peer.Port()));
    ASSERT_TRUE(freedos.WaitFile("UP.TXT", 30)) << freedos.Log();
    ASSERT_TRUE(freedos.WaitText("YYYYYYYYYY", 10)) << freedos.Screen().Text();
    ScreenGrab program = AsGrab(freedos.SettledScreen());
    freedos.Key("alt-c");
    freedos.Type("a");
    ASSERT_TRUE(peer.WaitFor("ATZ\ra", 10)) << "the terminal did not come up: " << freedos.Screen().Text();
    freedos.Key("alt-l");
    freedos.Type("cap.log\r");
    std::string create = "Service: 3C Create file CAP.LOG";
    create.resize(78, ' ');
    EXPECT_TRUE(freedos.WaitScreen([&](const TextScreen& s) { return s.Row(1).substr(0, 78) == create; }, 5))
        << freedos.Screen().Text();
    Pause(2.0);
    ExpectStatusLine(AsGrab(freedos.SettledScreen()), false, true);
    freedos.Key("alt-l");
    Pause(2.0);
    freedos.Key("alt-x");
    // The program's screen and cursor back, but for row 1: the monitor
    // has described the terminal's last call on its way back (the
    // interrupted program's DTA, 1Ah) over the first 78 columns.
    ScreenGrab back = AsGrab(freedos.SettledScreen());
    std::string service = "Service: 1A";
    service.resize(78, ' ');
    EXPECT_EQ(service + "AA", Row(back, 1));
    for (int row = 2; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(At(program, row, column).character, At(back, row, column).character) << row << "," << column;
            EXPECT_EQ(At(program, row, column).attribute, At(back, row, column).attribute) << row << "," << column;
        }
    EXPECT_EQ(CursorOf(program), CursorOf(back));
    freedos.Type("q");
    ASSERT_TRUE(freedos.WaitFile("DONE.TXT", 30)) << freedos.Screen().Text();
    EXPECT_TRUE(freedos.HasFile("CAP.LOG"));
    EXPECT_EQ(c.removal, freedos.FileText("REMOVE.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, KavrelFreedosWithTheMonitor,
    testing::Values(OrderCase{"TerminalFirst", "KAVREL", "OSTRUM", "Could not deinstall. Please reboot!!!\r\n"},
                    OrderCase{"MonitorFirst", "OSTRUM", "KAVREL", "Kavrel removed from memory\r\n"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
