// The pop-up terminal in DOSBox, the PC none of us wrote: keys typed into
// its window, COM1 on a TCP line whose far end is the test's own (a terse
// modem of a few replies) or DOSBox's own modem dialling a host of the
// test's, screens read back through GRAB.COM and the memory chain through
// CHAIN.COM.  Each test is one DOSBox session; they run side by side.  One
// script also runs in pcsim, and the two machines' copies of the screen
// are compared cell by cell.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/chips/uart.h"
#include "pcsim/dos/dos.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"
#include "tests/kavrel/host/dosbox_session.h"
#include "tests/kavrel/host/grab_checks.h"
#include "tests/kavrel/host/installation_cases.h"
#include "tests/kavrel/host/same_script.h"
#include "tests/kavrel/host/status_line.h"
#include "tests/support/host/host_test.h"

namespace {

using dosboxtest::DosboxSession;
using dosboxtest::LinePeer;
using dosboxtest::Pause;
using kavreltest::RunInDosbox;
using kavreltest::RunInPcsim;
using kavreltest::Step;
using namespace kavreltest::grabs;

using kavreltest::kInstalled;
using kavreltest::kNoModem;
using kavreltest::ModemCheckCase;

std::string NullModem(const LinePeer& peer)
{
    return "nullmodem server:127.0.0.1 port:" + std::to_string(peer.Port()) + " transparent:1";
}

// ---- Installation -------------------------------------------------------------


class KavrelDosboxModemCheck : public testing::TestWithParam<ModemCheckCase> {};

TEST_P(KavrelDosboxModemCheck, OkMustAnswerOneOfTwoResets)
{
    const ModemCheckCase& c = GetParam();
    LinePeer peer;
    kavreltest::AnswerResets(c, peer);
    DosboxSession dosbox({"KAVREL.COM"});
    dosbox.Start(NullModem(peer), {"KAVREL > INSTALL.TXT"});
    ASSERT_TRUE(dosbox.WaitExit(40)) << dosbox.Log();
    kavreltest::ExpectModemCheck(c, dosbox.FileText("INSTALL.TXT"), peer);
}

INSTANTIATE_TEST_SUITE_P(Answers, KavrelDosboxModemCheck, testing::ValuesIn(kavreltest::kModemCheckCases),
                         kavreltest::ModemCheckName);

// ---- The terminal over a program -----------------------------------------------

// GRAB.COM, KAVREL.COM with a terse modem on the line, then FOREGND.COM
// waiting for keys; once it has its 'q' the `after` commands run.
class KavrelDosboxTerminal : public testing::Test {
protected:
    void Start(const std::vector<std::string>& after, const std::string& machine = "svga_s3")
    {
        peer.Reply("ATZ\r", "OK");
        // KAVREL's output is not redirected: the resident copy keeps its
        // standard output, and the terminal writes there.
        std::vector<std::string> commands = {"GRAB", "CHAIN > BEFORE.TXT", "KAVREL", "ECHO up> UP.TXT",
                                             "FOREGND"};
        commands.insert(commands.end(), after.begin(), after.end());
        dosbox.Start(NullModem(peer), commands, machine);
        ASSERT_TRUE(dosbox.WaitFile("UP.TXT", 30)) << dosbox.Log();
        Pause(0.5);
    }
    // Keys typed for the modem: once they are on the line the terminal is up
    // and has acted on every key typed before them.
    void Sync(const std::string& keys)
    {
        dosbox.Type(keys);
        ASSERT_TRUE(peer.WaitFor(sent + keys, 10)) << peer.Received();
        sent += keys;
    }
    // What a command puts on the line, after what was sent before.
    void ExpectSent(const std::string& keys)
    {
        sent += keys;
        ASSERT_TRUE(peer.WaitFor(sent, 10)) << peer.Received();
    }
    void Finish()
    {
        dosbox.Key("alt+x");
        Pause(0.3);
        dosbox.Key("q");
        ASSERT_TRUE(dosbox.WaitExit(30)) << dosbox.Log();
    }

    LinePeer peer;
    DosboxSession dosbox{{"GRAB.COM", "CHAIN.COM", "KAVREL.COM", "FOREGND.COM"}};
    std::string sent = "ATZ\r";
};

TEST_F(KavrelDosboxTerminal, ScreensKeysReceivedTextAndRemoval)
{
    Start({"GRAB > SAVE.TXT", "KAVREL > REMOVE.TXT", "CHAIN > AFTER.TXT"});
    dosbox.Grab();                    // 0: the program's own screen
    dosbox.Key("alt+c");
    Sync("a");
    dosbox.Grab();                    // 1: the first pop-up
    dosbox.Type("b\r");
    sent += "b\r";
    dosbox.Key("F1");
    dosbox.Key("alt+q");
    dosbox.Key("alt+e");
    Sync("cd\rx\r");
    dosbox.Grab();                    // 2: echo on
    dosbox.Key("ctrl+c");
    dosbox.Key("alt+e");
    Sync("e");
    peer.Send("one\r\ntwo\nthree\rfour\r\n");
    Pause(1.0);
    dosbox.Grab();                    // 3: received text
    dosbox.Key("alt+x");
    Pause(0.3);
    dosbox.Grab();                    // 4: the program's screen back
    peer.Send("World");
    Pause(0.5);
    dosbox.Grab();                    // 5: closed while text arrives
    dosbox.Key("alt+c");
    Sync("f");
    dosbox.Grab();                    // 6: the text that waited
    Finish();

    EXPECT_EQ("ATZ\rab\rcd\rx\ref", peer.Received()) << "F1, Alt-Q and Ctrl-C send nothing";
    EXPECT_EQ("copies: 7\r\n", dosbox.FileText("SAVE.TXT"));
    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(7u, grabs.size());
    ExpectForegroundScreen(grabs[0]);

    // The first pop-up: a blank terminal area, the status line with echo and
    // capture off, column 80 blank, the cursor visible at row 1, column 1.
    ExpectRows(grabs[1], 1, std::vector<std::string>(24, ""));
    ExpectStatusLine(grabs[1], false, false);
    EXPECT_EQ(' ', At(grabs[1], 25, 80).character);
    EXPECT_EQ(0x07, At(grabs[1], 25, 80).attribute);
    EXPECT_EQ(std::make_pair(1, 1), CursorOf(grabs[1]));
    EXPECT_TRUE(CursorVisible(grabs[1]));

    // Echo on shows what is typed, Enter as a line end; echo off showed none.
    ExpectRows(grabs[2], 1, {"cd", "x", ""});
    ExpectStatusLine(grabs[2], true, false);
    EXPECT_EQ(std::make_pair(3, 1), CursorOf(grabs[2]));

    // CR LF one line end, LF none, CR one.
    ExpectRows(grabs[3], 1, {"cd", "x", "one", "twothree", "four", ""});
    ExpectStatusLine(grabs[3], false, false);
    EXPECT_EQ(std::make_pair(6, 1), CursorOf(grabs[3]));

    // Alt-X gives the program its screen and cursor back exactly, and the
    // text that comes while the terminal is closed does not touch it.
    ExpectSameScreen(grabs[0], grabs[4], "after Alt-X");
    ExpectSameScreen(grabs[0], grabs[5], "closed, text arriving");

    // The next Alt-C: the terminal as it was left, then the waiting text.
    ExpectRows(grabs[6], 1, {"cd", "x", "one", "twothree", "four", "World", ""});
    ExpectStatusLine(grabs[6], false, false);
    EXPECT_EQ(std::make_pair(6, 6), CursorOf(grabs[6]));

    // The second start removes the copy: the memory chain and the vectors
    // are as before the installation.
    EXPECT_EQ("Kavrel removed from memory\r\n", dosbox.FileText("REMOVE.TXT"));
    EXPECT_EQ(dosbox.FileText("BEFORE.TXT"), dosbox.FileText("AFTER.TXT"));
    EXPECT_NE(std::string::npos, dosbox.FileText("AFTER.TXT").find("GRAB")) << dosbox.FileText("AFTER.TXT");
}

// DOSBox's console has an ANSI driver of its own: a host's colours show,
// and its clear of the whole screen takes the status line, which the
// terminal draws again, as under pcsim's ANSI console.
TEST_F(KavrelDosboxTerminal, AHostsColoursShowAndItsClearKeepsTheStatusLine)
{
    Start({"GRAB > SAVE.TXT"});
    dosbox.Key("alt+c");
    Sync("a");
    peer.Send("\x1b[1;31mRED\x1b[0m plain\r\n");
    Pause(1.0);
    dosbox.Grab();                    // 0: the host's colours
    peer.Send("\x1b[44m\x1b[2Jtop\x1b[0m");
    Pause(1.0);
    dosbox.Grab();                    // 1: after the host's clear
    Finish();

    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(2u, grabs.size()) << dosbox.FileText("SAVE.TXT");
    EXPECT_EQ(Padded("RED plain"), Row(grabs[0], 1));
    for (int column = 1; column <= 3; ++column) EXPECT_EQ(0x0C, At(grabs[0], 1, column).attribute);
    EXPECT_EQ(0x07, At(grabs[0], 1, 5).attribute);
    ExpectStatusLine(grabs[0], false, false);

    EXPECT_EQ(Padded("top"), Row(grabs[1], 1));
    EXPECT_EQ(Padded(""), Row(grabs[1], 2));
    EXPECT_EQ(0x17, At(grabs[1], 1, 1).attribute);
    EXPECT_EQ(0x17, At(grabs[1], 20, 40).attribute);
    ExpectStatusLine(grabs[1], false, false);
    EXPECT_EQ(std::make_pair(1, 4), CursorOf(grabs[1]));
}

TEST_F(KavrelDosboxTerminal, OnAMonochromeAdapterTheScreensSwapAtB000)
{
    Start({"GRAB > SAVE.TXT"}, "hercules");
    dosbox.Grab();
    dosbox.Key("alt+c");
    Sync("a");
    peer.Send("mono\r\n");
    Pause(0.5);
    dosbox.Grab();
    dosbox.Key("alt+x");
    Pause(0.3);
    dosbox.Grab();
    Finish();

    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(3u, grabs.size()) << dosbox.FileText("SAVE.TXT");
    EXPECT_EQ(7, grabs[0].mode);
    ExpectForegroundScreen(grabs[0]);
    ExpectRows(grabs[1], 1, {"mono", ""});
    ExpectStatusLine(grabs[1], false, false);
    ExpectSameScreen(grabs[0], grabs[2], "after Alt-X");
}

TEST_F(KavrelDosboxTerminal, DialHangUpAndCaptureOnTheLine)
{
    Start({});
    dosbox.Key("alt+c");
    Sync("a");
    dosbox.Key("alt+l");
    dosbox.Type("cap.log\r");
    Pause(2.0);  // "Opening: CAP.LOG" stands 27 ticks
    dosbox.Key("alt+e");
    Sync("ab\r");
    peer.Send("xy\r\nz\n");
    Pause(0.5);
    dosbox.Key("alt+d");
    dosbox.Type("  555 12,34  \r");
    ExpectSent("ATDT555 12,34\r");
    Pause(2.0);
    // A blank number sends nothing.
    dosbox.Key("alt+d");
    dosbox.Type("   \r");
    dosbox.Key("alt+h");
    size_t escape = sent.size();
    ExpectSent("+++ATH\r");
    dosbox.Key("alt+l");
    Pause(2.0);  // "Closing CAP.LOG"
    Finish();

    EXPECT_EQ(sent, peer.Received());
    // The guard time: 27 ticks, about 1.5 s, between "+++" and "ATH".
    EXPECT_GE(peer.ArrivalOf(escape + 3) - peer.ArrivalOf(escape + 2), 1.2);
    // Typed with echo on (Enter as CR LF), received (LF dropped, CR as CR
    // LF) and the dial's own line; typed with echo off is not captured.
    EXPECT_EQ("ab\r\nxy\r\nzDialing - 555 12,34\r\n", dosbox.FileText("CAP.LOG"));
}

// Capture onto the terminal's own serial port is refused: what is typed
// with echo on goes out on the line once, not a second time through the
// capture.  (Whether DOSBox counts the device as an existing file, and so
// asks about overwriting it, does not matter: "y" answers the question or
// is typed to the modem.)
TEST_F(KavrelDosboxTerminal, CaptureOntoTheTerminalsOwnPortIsRefused)
{
    Start({"GRAB > SAVE.TXT"});
    dosbox.Key("alt+c");
    Sync("a");
    dosbox.Key("alt+e");
    dosbox.Key("alt+l");
    dosbox.Type("aux\r");
    Pause(1.0);
    dosbox.Type("y");
    Pause(2.5);  // the message stands 27 ticks
    dosbox.Grab();
    dosbox.Type("xyz");
    Pause(1.0);
    Finish();

    std::string after = peer.Received().substr(sent.size());
    EXPECT_TRUE(after == "xyz" || after == "yxyz") << after;
    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(1u, grabs.size()) << dosbox.FileText("SAVE.TXT");
    ExpectStatusLine(grabs[0], true, false);
}

TEST(KavrelDosboxRemoval, RefusedWhenTheMonitorWasStartedAfterIt)
{
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    DosboxSession dosbox({"KAVREL.COM", "OSTRUM.COM", "CHAIN.COM"});
    dosbox.Start(NullModem(peer), {"KAVREL > INSTALL.TXT", "OSTRUM > OSTRUM.TXT", "CHAIN > BEFORE.TXT",
                                   "KAVREL > REMOVE.TXT", "CHAIN > AFTER.TXT"});
    ASSERT_TRUE(dosbox.WaitExit(40)) << dosbox.Log();
    EXPECT_EQ(kInstalled, dosbox.FileText("INSTALL.TXT"));
    EXPECT_EQ("Could not deinstall. Please reboot!!!\r\n", dosbox.FileText("REMOVE.TXT"));
    EXPECT_EQ("ATZ\r", peer.Received()) << "the removing run touches no port";
    // The copy keeps its memory and its serial port's vector.
    std::string before = dosbox.FileText("BEFORE.TXT"), after = dosbox.FileText("AFTER.TXT");
    // Its ring moved down next to its program block when it stayed resident.
    ExpectRingRightAfterTheProgram(before);
    EXPECT_EQ(ChainLines(before, "block "), ChainLines(after, "block "));
    EXPECT_EQ(ChainLines(before, "vector 0C "), ChainLines(after, "vector 0C "));
    EXPECT_EQ(std::string::npos, ChainLines(after, "vector 0C ").find(" F000 ")) << after;
}

// The block lines of a CHAIN.COM listing with each run of free neighbours
// as the one block DOS makes of them at its next allocation.
std::string JoinedBlocks(const std::string& listing)
{
    struct Block { unsigned segment, owner, size; std::string rest; };
    std::vector<Block> blocks;
    std::istringstream lines(ChainLines(listing, "block "));
    std::string line;
    while (std::getline(lines, line)) {
        Block b{};
        char name[16] = {};
        if (std::sscanf(line.c_str(), "block %x %x %x %15s", &b.segment, &b.owner, &b.size, name) < 3) continue;
        b.rest = name;
        if (!blocks.empty() && b.owner == 0 && blocks.back().owner == 0 &&
            blocks.back().segment + blocks.back().size + 1 == b.segment) {
            blocks.back().size += b.size + 1;
            continue;
        }
        blocks.push_back(b);
    }
    std::ostringstream text;
    for (const Block& b : blocks)
        text << std::hex << b.segment << ' ' << b.owner << ' ' << b.size << ' ' << b.rest << '\n';
    return text.str();
}

// LH puts the terminal into DOSBox's upper memory block once LOADFIX has
// made that the largest free block; a plain KAVREL then finds the copy
// above itself and removes it with all it took.
TEST(KavrelDosboxRemoval, ACopyLoadedHighIsFoundAndRemoved)
{
    LinePeer peer;
    peer.Reply("ATZ\r", "OK");
    DosboxSession dosbox({"KAVREL.COM", "CHAIN.COM"});
    dosbox.Start(NullModem(peer), {"LOADFIX -600", "CHAIN > BEFORE.TXT", "LH KAVREL > INSTALL.TXT",
                                   "CHAIN > HIGH.TXT", "KAVREL > REMOVE.TXT", "CHAIN > AFTER.TXT"});
    ASSERT_TRUE(dosbox.WaitExit(40)) << dosbox.Log();
    EXPECT_EQ(kInstalled, dosbox.FileText("INSTALL.TXT"));
    // Its program block lies above the adapters' memory.
    std::string high = dosbox.FileText("HIGH.TXT");
    unsigned segment = 0, owner = 0, size = 0;
    std::string line = ChainLines(high, "block ");
    size_t at = line.find(" KAVREL");
    ASSERT_NE(std::string::npos, at) << high;
    at = line.rfind("block ", at);
    ASSERT_EQ(3, std::sscanf(line.c_str() + at, "block %x %x %x", &segment, &owner, &size)) << high;
    EXPECT_GT(segment, 0xA000u) << "not loaded high:\n" << high;

    EXPECT_EQ("Kavrel removed from memory\r\n", dosbox.FileText("REMOVE.TXT")) << high;
    std::string before = dosbox.FileText("BEFORE.TXT"), after = dosbox.FileText("AFTER.TXT");
    EXPECT_EQ(JoinedBlocks(before), JoinedBlocks(after));
    EXPECT_EQ(ChainLines(before, "vector "), ChainLines(after, "vector "));
}

// ---- DOSBox's own modem --------------------------------------------------------

TEST(KavrelDosboxModem, DialsALoopbackHostShowsAndCapturesItsTextAndHangsUp)
{
    const std::string greeting = "Welcome to the loopback host";
    LinePeer host;
    host.Greeting(greeting + "\r\n");
    DosboxSession dosbox({"GRAB.COM", "KAVREL.COM", "FOREGND.COM"});
    // The modem takes no calls of its own (listenport 0).
    dosbox.Start("modem listenport:0", {"GRAB", "KAVREL", "ECHO up> UP.TXT", "PAUSE", "FOREGND",
                                        "GRAB > SAVE.TXT"});
    ASSERT_TRUE(dosbox.WaitFile("UP.TXT", 30)) << dosbox.Log();
    Pause(0.5);
    dosbox.Grab();  // 0: what the installation printed
    dosbox.Key("space");
    Pause(1.0);
    dosbox.Key("alt+c");
    Pause(1.0);
    dosbox.Key("alt+l");
    dosbox.Type("cap.log\r");
    Pause(2.0);
    dosbox.Key("alt+d");
    dosbox.Type("127.0.0.1:" + std::to_string(host.Port()) + "\r");
    ASSERT_TRUE(host.WaitConnected(15)) << "the modem did not dial";
    Pause(2.5);
    dosbox.Grab();  // 1: the host's greeting
    // Hang-up: the modem takes "+++" after the guard time and "ATH" and
    // drops the call.
    dosbox.Key("alt+h");
    EXPECT_TRUE(host.WaitDropped(10)) << "the modem did not hang up";
    Pause(1.0);
    dosbox.Grab();  // 2: the modem's answer
    dosbox.Key("alt+l");
    Pause(2.0);
    dosbox.Key("alt+x");
    Pause(0.3);
    dosbox.Key("q");
    ASSERT_TRUE(dosbox.WaitExit(30)) << dosbox.Log();

    std::vector<ScreenGrab> grabs = dosbox.Grabs();
    ASSERT_EQ(3u, grabs.size()) << dosbox.FileText("SAVE.TXT");
    EXPECT_EQ(Padded("Kavrel 1.1 Press ALT-C to Pop Up."), Row(grabs[0], 1));
    EXPECT_EQ(Padded("Initializing Port - Standby"), Row(grabs[0], 2));
    for (int row = 3; row <= 25; ++row)
        EXPECT_EQ(std::string::npos, Row(grabs[0], row).find("WARNING")) << "the modem was not recognized";

    int shown = 0;
    for (int row = 1; row <= 23; ++row) shown += Row(grabs[1], row) == Padded(greeting) ? row : 0;
    EXPECT_NE(0, shown) << "the greeting is not on the terminal screen";
    ExpectStatusLine(grabs[1], false, true);
    // The modem echoes the dial command as it took it, answers CONNECT, and
    // the host's text follows, on the screen and in the capture file.
    std::string dialled = "ATDT127.0.0.1:" + std::to_string(host.Port());
    EXPECT_EQ(Padded(dialled), Row(grabs[1], 2));
    std::string captured = dosbox.FileText("CAP.LOG");
    EXPECT_EQ(dialled + "\r\n", captured.substr(0, dialled.size() + 2)) << captured;
    size_t connect = captured.find("\r\nCONNECT"), text = captured.find("\r\n" + greeting + "\r\n");
    ASSERT_NE(std::string::npos, connect) << captured;
    ASSERT_NE(std::string::npos, text) << captured;
    EXPECT_LT(connect, text) << captured;
    // After the hang-up the terminal still shows the greeting where it was.
    EXPECT_EQ(Padded(greeting), Row(grabs[2], shown));
}

// A host's stray 13h is an XOFF to the terminal: Alt-H still hangs up
// within 3 s.
TEST(KavrelDosboxModem, AStrayXoffFromTheHostDoesNotHoldTheHangUp)
{
    LinePeer host;
    host.Greeting("binary host\r\n");
    DosboxSession dosbox({"KAVREL.COM", "FOREGND.COM"});
    dosbox.Start("modem listenport:0", {"KAVREL", "ECHO up> UP.TXT", "FOREGND"});
    ASSERT_TRUE(dosbox.WaitFile("UP.TXT", 30)) << dosbox.Log();
    Pause(1.0);
    dosbox.Key("alt+c");
    Pause(1.0);
    dosbox.Key("alt+d");
    dosbox.Type("127.0.0.1:" + std::to_string(host.Port()) + "\r");
    ASSERT_TRUE(host.WaitConnected(15)) << "the modem did not dial";
    Pause(2.5);
    host.Send("\x13");
    Pause(1.5);
    dosbox.Key("alt+h");
    EXPECT_TRUE(host.WaitDropped(3.0)) << "the call is still up 3 s after Alt-H: " << host.Received();
    Pause(1.0);
    dosbox.Key("alt+x");
    Pause(0.3);
    dosbox.Key("q");
    EXPECT_TRUE(dosbox.WaitExit(30)) << dosbox.Log();
}

// ---- The same script in pcsim and in DOSBox --------------------------------------

TEST(KavrelDosboxAndPcsim, OneScriptGivesTheSameScreensOnBoth)
{
    const std::vector<Step> script = kavreltest::CrossPlatformScript();
    std::vector<ScreenGrab> dosbox = RunInDosbox(script), pcsim = RunInPcsim(script);
    ASSERT_EQ(8u, dosbox.size()) << "DOSBox";
    ASSERT_EQ(8u, pcsim.size()) << "pcsim";
    for (size_t i = 0; i < dosbox.size(); ++i) {
        SCOPED_TRACE("copy " + std::to_string(i));
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(Row(pcsim[i], row), Row(dosbox[i], row)) << "row " << row;
            for (int column = 1; column <= 80; ++column)
                EXPECT_EQ(At(pcsim[i], row, column).attribute, At(dosbox[i], row, column).attribute)
                    << "row " << row << " column " << column;
        }
        EXPECT_EQ(CursorOf(pcsim[i]), CursorOf(dosbox[i]));
        EXPECT_EQ(CursorVisible(pcsim[i]), CursorVisible(dosbox[i]));
    }
}
}  // namespace
