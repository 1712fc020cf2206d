// The pop-up terminal in pcsim, seen from the host: what it prints and
// sends at installation, its removal by a second start, and the terminal
// itself popped up over a program that waits for a key.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/chips/pic.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/uart.h"
#include "pcsim/chips/video.h"
#include "tests/support/host/host_test.h"
#include "tests/kavrel/host/status_line.h"

namespace {

using pcsim::Machine;
using pcsim::Settings;
using hosttest::ProgramPath;
using hosttest::ScratchDrive;

const std::string kBanner = "Kavrel 1.1 Press ALT-C to Pop Up.";

std::string Output(Machine& machine, size_t program)
{
    const auto& programs = machine.dos().Programs();
    return program < programs.size() ? programs[program].output : std::string();
}

// The programs run one after another; the result of the whole run.
pcsim::RunResult RunAll(Machine& machine, const std::vector<const char*>& programs)
{
    for (const char* name : programs) machine.dos().AddProgram(ProgramPath(name));
    return machine.Run();
}

Settings WithPeer(Settings::SerialPeerKind kind)
{
    Settings settings;
    settings.serial_peers[0] = kind;
    return settings;
}

// ---- Installation and removal ---------------------------------------------

TEST(KavrelInstall, ResetsTheModemAndStaysResident)
{
    Machine machine(WithPeer(Settings::SerialPeerKind::Modem));
    pcsim::RunResult result = RunAll(machine, {"KAVREL.COM"});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(kBanner + "\r\nInitializing Port - Standby\r\n", Output(machine, 0));
    EXPECT_TRUE(machine.dos().Programs()[0].resident);
    EXPECT_EQ(0, machine.dos().Programs()[0].exit_code);
    // One reset: the modem's "OK" ends the check.
    EXPECT_EQ("ATZ\r", machine.serial_peer(0)->ReceivedText());
    // The terminal's first screen is kept in the copy; the screen shows the
    // banner lines only.
    EXPECT_EQ(kBanner, machine.video().RowText(1).substr(0, kBanner.size()));
    EXPECT_EQ(std::string(80, ' '), machine.video().RowText(25).substr(0, 80).append(80, ' ').substr(0, 80));
}

struct ModemAnswerCase {
    const char* name;
    Settings::SerialPeerKind peer;
    int answer_on;         // the reset (1 or 2) the device answers, 0 none
    const char* answer;
    bool recognized;
    size_t resets;
};

class KavrelModemCheck : public testing::TestWithParam<ModemAnswerCase> {};

TEST_P(KavrelModemCheck, WarnsUnlessOkAnswersAReset)
{
    const ModemAnswerCase& c = GetParam();
    Machine machine(WithPeer(c.peer));
    pcsim::SerialPeer& peer = *machine.serial_peer(0);
    int resets = 0;
    std::string heard;
    uint64_t first_reset = 0, second_reset = 0;
    if (c.peer == Settings::SerialPeerKind::Device) {
        peer.OnReceive([&](uint8_t value, uint64_t clock) {
            heard.push_back(static_cast<char>(value));
            if (heard.size() >= 4 && heard.compare(heard.size() - 4, 4, "ATZ\r") == 0) {
                ++resets;
                (resets == 1 ? first_reset : second_reset) = clock;
                // "OK" split over passes: two parts, a tick apart.
                if (resets == c.answer_on) {
                    std::string answer = c.answer;
                    peer.Send(answer.substr(0, 3));
                    machine.At(clock + machine.InstructionsPerTick(),
                               [&peer, answer] { peer.Send(answer.substr(3)); });
                }
            }
        });
    }
    pcsim::RunResult result = RunAll(machine, {"KAVREL.COM"});
    ASSERT_TRUE(result.ok()) << result.message;
    std::string expected = kBanner + "\r\nInitializing Port - Standby\r\n";
    if (!c.recognized) expected += "WARNING: - No Modem Recognized\r\n";
    EXPECT_EQ(expected, Output(machine, 0));
    EXPECT_TRUE(machine.dos().Programs()[0].resident);
    if (c.peer == Settings::SerialPeerKind::Device) {
        EXPECT_EQ(c.resets, static_cast<size_t>(resets));
        if (resets == 2) {
            // Each attempt listens for 72 ticks after its reset.
            double gap = static_cast<double>(second_reset - first_reset) / machine.InstructionsPerTick();
            EXPECT_GE(gap, 71.0);  // whole ticks of the BIOS count
            EXPECT_LT(gap, 73.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KavrelModemCheck,
    testing::Values(
        ModemAnswerCase{"FirstReset", Settings::SerialPeerKind::Device, 1, "\r\nOK\r\n", true, 1},
        ModemAnswerCase{"SecondResetOnly", Settings::SerialPeerKind::Device, 2, "\r\nOK\r\n", true, 2},
        ModemAnswerCase{"LowerCase", Settings::SerialPeerKind::Device, 1, "\r\nok\r\n", false, 2},
        ModemAnswerCase{"Silent", Settings::SerialPeerKind::Device, 0, "", false, 2},
        ModemAnswerCase{"NoCable", Settings::SerialPeerKind::Nothing, 0, "", false, 0}),
    [](const testing::TestParamInfo<ModemAnswerCase>& info) { return std::string(info.param.name); });

TEST(KavrelInstall, TheModemCheckEndsWhenTheTickCountWrapsAtMidnight)
{
    Settings settings = WithPeer(Settings::SerialPeerKind::Device);
    settings.power_on_time.hour = 23;
    settings.power_on_time.minute = 59;
    settings.power_on_time.second = 57;
    settings.tick_limit = 2000;  // a check that never ends fails here
    Machine machine(settings);
    pcsim::RunResult result = RunAll(machine, {"KAVREL.COM"});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(kBanner + "\r\nInitializing Port - Standby\r\nWARNING: - No Modem Recognized\r\n",
              Output(machine, 0));
    EXPECT_EQ("ATZ\rATZ\r", machine.serial_peer(0)->ReceivedText());
    EXPECT_TRUE(machine.dos().Programs()[0].resident);
    // The attempt that spans midnight still listens its 72 ticks.
    const auto& bytes = machine.serial_peer(0)->Received();
    ASSERT_EQ(8u, bytes.size());
    EXPECT_GE(bytes[7].tick - bytes[3].tick, 71.0);
    EXPECT_LT(bytes[7].tick - bytes[3].tick, 73.0);
    EXPECT_LT(machine.BdaWord(0x6C), 200) << "the count restarted";
}

TEST(KavrelInstall, APortThatCannotOpenEndsWithTheErrorNumber)
{
    Settings settings;
    settings.com_ports[0] = 0;  // no COM1 base address in the BIOS data area
    Machine machine(settings);
    pcsim::RunResult result = RunAll(machine, {"KAVREL.COM"});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(kBanner + "\r\nInitializing Port - Standby\r\nSorry, Unable to Open Com Port\r\nError - 5 \r\n",
              Output(machine, 0));
    // The screen was cleared before the failure lines.
    EXPECT_EQ("Sorry, Unable to Open Com Port", machine.video().RowText(1).substr(0, 30));
    EXPECT_EQ("Error - 5", machine.video().RowText(2).substr(0, 9));
    EXPECT_FALSE(machine.dos().Programs()[0].resident);
    EXPECT_EQ(0, machine.dos().Programs()[0].exit_code);
    EXPECT_TRUE(machine.video().Cursor().visible);
}

// The interrupt vectors the terminal takes (the kernel's eleven, the
// serial port's 0Ch) and the memory blocks, before and after.
std::vector<pcsim::FarPointer> Vectors(Machine& machine)
{
    std::vector<pcsim::FarPointer> vectors;
    for (uint8_t v : {0x08, 0x09, 0x0C, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28})
        vectors.push_back(machine.Vector(v));
    return vectors;
}

std::string Blocks(Machine& machine)
{
    std::ostringstream text;
    for (const pcsim::MemoryBlock& b : machine.dos().MemoryBlocks())
        text << b.segment << ':' << b.owner << ':' << b.size << ' ';
    return text.str();
}

TEST(KavrelRemoval, ASecondStartRemovesTheCopyAndGivesEverythingBack)
{
    Machine machine(WithPeer(Settings::SerialPeerKind::Modem));
    machine.dos().AddProgram(ProgramPath("KAVREL.COM"));
    machine.dos().AddProgram(ProgramPath("KAVREL.COM"));
    std::vector<pcsim::FarPointer> before;
    ASSERT_TRUE(machine.RunUntil([&] { return machine.dos().Programs()[0].started; }).ok());
    before = Vectors(machine);
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ("Kavrel removed from memory\r\n", Output(machine, 1));
    EXPECT_FALSE(machine.dos().Programs()[1].resident);
    EXPECT_EQ(before, Vectors(machine));
    // Every block of the resident copy is free again.
    uint16_t copy = machine.dos().Programs()[0].psp;
    for (const pcsim::MemoryBlock& b : machine.dos().MemoryBlocks()) EXPECT_NE(copy, b.owner) << Blocks(machine);
    // The port is closed: no receive interrupt, IRQ4 masked, DTR and RTS off.
    EXPECT_EQ(0, machine.serial(0)->Ier() & 0x0F);
    EXPECT_NE(0, machine.pic().Imr() & 0x10);
    // The removing run printed the one line and sent nothing of its own.
    EXPECT_EQ("ATZ\r", machine.serial_peer(0)->ReceivedText());

    // A third start installs again.
    machine.dos().AddProgram(ProgramPath("KAVREL.COM"));
    result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_TRUE(machine.dos().Programs()[2].resident);
}

TEST(KavrelRemoval, RefusedWhenALaterProgramHookedDosAndThePortStaysOpen)
{
    Machine machine(WithPeer(Settings::SerialPeerKind::Modem));
    pcsim::RunResult result = RunAll(machine, {"KAVREL.COM", "OSTRUM.COM", "KAVREL.COM"});
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ("Could not deinstall. Please reboot!!!\r\n", Output(machine, 2));
    EXPECT_FALSE(machine.dos().Programs()[2].resident);
    uint16_t copy = machine.dos().Programs()[0].psp;
    bool owns = false;
    for (const pcsim::MemoryBlock& b : machine.dos().MemoryBlocks()) owns |= b.owner == copy;
    EXPECT_TRUE(owns) << "the refused copy keeps its memory";
    // The copy still owns its port: vector 0Ch, IRQ4 unmasked.
    EXPECT_EQ(copy, machine.Vector(0x0C).segment);
    EXPECT_EQ(0, machine.pic().Imr() & 0x10);
}


// The chain with each run of free neighbours as the one block DOS makes
// of them at its next allocation.
std::string JoinedBlocks(Machine& machine)
{
    std::ostringstream text;
    std::vector<pcsim::MemoryBlock> blocks = machine.dos().MemoryBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint32_t size = blocks[i].size;
        while (blocks[i].owner == 0 && i + 1 < blocks.size() && blocks[i + 1].owner == 0 &&
               blocks[i + 1].segment == blocks[i].segment + blocks[i].size + 1) {
            size += blocks[i + 1].size + 1u;
            blocks[i + 1].segment = blocks[i].segment;
            blocks[i + 1].size = static_cast<uint16_t>(size);
            ++i;
        }
        text << std::hex << blocks[i].segment << ':' << blocks[i].owner << ':' << size << ' ';
    }
    return text.str();
}

// With upper memory, a copy loaded high (LH) lies above the copy that
// looks for it, and a copy loaded low below one started high: either way
// the installed copy is found and removed with all it took.
TEST(KavrelRemoval, ACopyAboveOrBelowTheRunningOneIsFoundAndRemoved)
{
    struct Case { const char* install; const char* remove; bool installed_high; };
    for (Case c : {Case{"LH KAVREL", "KAVREL", true}, Case{"KAVREL", "LH KAVREL", false}}) {
        Settings settings = WithPeer(Settings::SerialPeerKind::Modem);
        settings.upper_memory = true;
        settings.interactive_shell = true;
        settings.drive_c = ScratchDrive("kavrel_load_high");
        {
            std::ifstream from(ProgramPath("KAVREL.COM"), std::ios::binary);
            std::ofstream(settings.drive_c + "/KAVREL.COM", std::ios::binary) << from.rdbuf();
        }
        Machine machine(settings);
        ASSERT_TRUE(machine.RunTicks(5).ok());
        std::vector<pcsim::FarPointer> vectors = Vectors(machine);
        std::string blocks = JoinedBlocks(machine);
        auto run = [&](const char* line, size_t index) {
            machine.keyboard().Type(std::string(line) + "\r");
            pcsim::RunResult result = machine.RunUntil([&] {
                const auto& programs = machine.dos().Programs();
                return programs.size() > index && programs[index].finished;
            });
            ASSERT_TRUE(result.ok()) << result.message;
            ASSERT_TRUE(machine.RunTicks(5).ok());
        };
        run(c.install, 0);
        const pcsim::ProgramRun& installed = machine.dos().Programs()[0];
        ASSERT_TRUE(installed.resident) << c.install;
        EXPECT_EQ(c.installed_high, installed.psp > 0xA000) << c.install << ": " << std::hex << installed.psp;
        run(c.remove, 1);
        EXPECT_EQ("Kavrel removed from memory\r\n", Output(machine, 1)) << c.install << ", then " << c.remove;
        EXPECT_FALSE(machine.dos().Programs()[1].resident) << c.remove;
        EXPECT_EQ(vectors, Vectors(machine)) << c.install;
        EXPECT_EQ(blocks, JoinedBlocks(machine)) << c.install;
        EXPECT_FALSE(machine.dos().UpperMemoryLinked()) << "the link is put back";
    }
}

// ---- The terminal popped up -------------------------------------------------

using Screen = std::vector<pcsim::ScreenCell>;

Screen Snapshot(Machine& machine)
{
    Screen screen;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) screen.push_back(machine.video().Cell(row, column));
    return screen;
}

bool SameScreen(const Screen& a, const Screen& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].character != b[i].character || a[i].attribute != b[i].attribute) return false;
    return true;
}

std::string Row(Machine& machine, int row)
{
    std::string text;
    for (int column = 1; column <= 80; ++column) text.push_back(static_cast<char>(machine.video().Cell(row, column).character));
    return text;
}

std::string Padded(std::string text)
{
    text.resize(80, ' ');
    return text;
}

// Row 25 as the terminal draws it, characters and attributes of 1-79.
void ExpectStatusLine(Machine& machine, bool echo, bool capture)
{
    EXPECT_EQ(kavreltest::StatusLineText(), Row(machine, 25).substr(0, 79));
    for (int column = 1; column <= 79; ++column)
        EXPECT_EQ(kavreltest::StatusLineAttribute(column, echo, capture), machine.video().Cell(25, column).attribute)
            << "column " << column;
}

// KAVREL.COM installed, then FOREGND.COM waiting for a key over its own
// screen; drive C: a scratch directory.
class KavrelTerminal : public testing::Test {
protected:
    void Start(Settings::SerialPeerKind kind, std::vector<const char*> later = {},
               pcsim::Adapter adapter = pcsim::Adapter::Vga)
    {
        Settings settings = WithPeer(kind);
        settings.adapter = adapter;
        if (adjust) adjust(settings);
        // A drive of each test's own: ctest runs them side by side.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kavrel_") + test->test_suite_name() + "_" + test->name();
        for (char& c : name)
            if (c == '/') c = '_';
        settings.drive_c = ScratchDrive(name);
        drive = settings.drive_c;
        machine = std::make_unique<Machine>(settings);
        // A terse device: "OK" and nothing after it, so the ring is empty
        // when the check ends (a modem's closing CR LF would be shown at
        // the first pop-up).
        if (kind == Settings::SerialPeerKind::Device) Peer().Reply("ATZ\r", reset_answer);
        for (const char* name : before) machine->dos().AddProgram(ProgramPath(name));
        machine->dos().AddProgram(ProgramPath("KAVREL.COM"));
        machine->dos().AddProgram(ProgramPath(foreground_program));
        for (const char* name : later) machine->dos().AddProgram(ProgramPath(name));
        size_t first = before.size();
        ASSERT_TRUE(machine->RunUntil([&] {
            const auto& programs = machine->dos().Programs();
            if (programs.size() > first && programs[first].started && !installing_seen && installing) {
                installing_seen = installing();
                if (installing_seen) return false;
            }
            return programs.size() >= first + 2 && programs[first + 1].started;
        }).ok());
        Ticks(10);
        foreground = Snapshot(*machine);
        foreground_cursor = machine->video().Cursor();
        ASSERT_EQ(12, foreground_cursor.row);
        ASSERT_EQ(30, foreground_cursor.column);
    }

    pcsim::SerialPeer& Peer() { return *machine->serial_peer(0); }
    void Ticks(uint32_t n) { ASSERT_TRUE(machine->RunTicks(n).ok()); }
    // The keys are queued, delivered, then the machine runs `ticks` more.
    void Delivered(uint32_t ticks)
    {
        ASSERT_TRUE(machine->RunUntil([&] { return machine->keyboard().Pending() == 0; }).ok());
        Ticks(ticks);
    }
    void Press(const char* key, uint32_t ticks = 10)
    {
        machine->keyboard().Press(key);
        Delivered(ticks);
    }
    void Type(const char* text, uint32_t ticks = 10)
    {
        machine->keyboard().Type(text);
        Delivered(ticks);
    }
    void PopUp()
    {
        Press("Alt-C", 30);
        ASSERT_EQ(0x07, machine->video().Cell(25, 6).attribute) << "the terminal is not up";
        ASSERT_EQ('-', machine->video().Cell(25, 6).character);
    }
    std::string FileText(const char* name)
    {
        std::ifstream file(drive + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void WriteFile(const char* name, const std::string& text)
    {
        std::ofstream(drive + "/" + name, std::ios::binary) << text;
    }
    std::string Sent() { return Peer().ReceivedText(); }

    const char* foreground_program = "FOREGND.COM";
    std::function<void(Settings&)> adjust;  // settings of the test's own, before power-on
    std::vector<const char*> before;        // programs run before the terminal
    std::string reset_answer = "OK";        // the terse device's answer to the reset
    // Asked while the terminal runs, until it answers true once.
    std::function<bool()> installing;
    bool installing_seen = false;
    std::unique_ptr<Machine> machine;
    std::string drive;
    Screen foreground;
    pcsim::CursorState foreground_cursor;
};

// Under an ANSI console a host's colours reach the screen (ESC[1;31m is
// bright red, 0Ch); its clear of the whole screen takes the status line
// with it, and the terminal, whose line it is, draws it again at once; a
// cursor sent below the terminal's rows comes back to its last row; the
// cursor report goes to the host as typed keys; Alt-X and Alt-C keep the
// host's colours.
TEST_F(KavrelTerminal, AHostsColoursClearsAndCursorMovesUnderAnAnsiConsole)
{
    adjust = [](Settings& s) { s.ansi_console = true; };
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Peer().ClearReceived();
    Peer().Send("\x1b[6n");
    Ticks(15);
    EXPECT_EQ("\x1b[01;01R\r", Sent());

    Peer().Send("\x1b[1;31mRED\x1b[0m plain\r\n");
    Ticks(10);
    EXPECT_EQ(Padded("RED plain"), Row(*machine, 1));
    for (int column = 1; column <= 3; ++column) EXPECT_EQ(0x0C, machine->video().Cell(1, column).attribute);
    EXPECT_EQ(0x07, machine->video().Cell(1, 5).attribute);

    Peer().Send("\x1b[44m\x1b[2Jtop\x1b[0m");
    Ticks(10);
    EXPECT_EQ(Padded("top"), Row(*machine, 1));
    EXPECT_EQ(0x17, machine->video().Cell(1, 1).attribute);
    EXPECT_EQ(0x17, machine->video().Cell(20, 40).attribute);
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(1, machine->video().Cursor().row);
    EXPECT_EQ(4, machine->video().Cursor().column);

    Peer().Send("\x1b[25;1Hlow");
    Ticks(10);
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(23, machine->video().Cursor().row);
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 24)) << "the row above the status line is kept blank";

    Screen terminal = Snapshot(*machine);
    Press("Alt-X");
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
    PopUp();
    EXPECT_TRUE(SameScreen(terminal, Snapshot(*machine)));

    // Scrolling past the bottom keeps the status line and row 24.
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "\x1b[32mline " + std::to_string(i) + "\x1b[0m\r\n";
    Peer().Send(lines);
    Ticks(150);
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(Padded("line 29"), Row(*machine, 22));
    EXPECT_EQ(0x02, machine->video().Cell(22, 1).attribute);
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 24));
}

TEST_F(KavrelTerminal, AltCShowsTheTerminalAndAltXPutsTheProgramBackExactly)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(std::string(80, ' '), Row(*machine, row)) << row;
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(0x07, machine->video().Cell(row, column).attribute) << row << "," << column;
    }
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(0x07, machine->video().Cell(25, 80).attribute);
    EXPECT_EQ(' ', machine->video().Cell(25, 80).character);
    EXPECT_EQ(1, machine->video().Cursor().row);
    EXPECT_EQ(1, machine->video().Cursor().column);
    EXPECT_TRUE(machine->video().Cursor().visible);

    Peer().Send("Hello\r\n");
    Ticks(10);
    EXPECT_EQ(Padded("Hello"), Row(*machine, 1));
    Screen terminal = Snapshot(*machine);

    Press("Alt-X");
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
    EXPECT_EQ(12, machine->video().Cursor().row);
    EXPECT_EQ(30, machine->video().Cursor().column);

    // Text that arrives while the terminal is closed waits in the ring and
    // shows at the next pop-up, after the screen as it was left.
    Peer().Send("World");
    Ticks(10);
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
    PopUp();
    EXPECT_EQ(Padded("Hello"), Row(*machine, 1));
    EXPECT_EQ(Padded("World"), Row(*machine, 2));
    EXPECT_EQ(2, machine->video().Cursor().row);
    EXPECT_EQ(6, machine->video().Cursor().column);
    Press("Alt-X");
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));

    // The interrupted program goes on: its key reaches it.
    Type("q");
    EXPECT_TRUE(machine->dos().Programs()[1].finished);
    EXPECT_EQ("", Sent().substr(4)) << "nothing but the reset was sent";
}

TEST_F(KavrelTerminal, OnAMonochromeAdapterTheScreensSwapAtB000)
{
    Start(Settings::SerialPeerKind::Device, {}, pcsim::Adapter::Monochrome);
    PopUp();
    ExpectStatusLine(*machine, false, false);
    Peer().Send("mono\r\n");
    Ticks(10);
    EXPECT_EQ(Padded("mono"), Row(*machine, 1));
    Press("Alt-X");
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
    EXPECT_EQ(12, machine->video().Cursor().row);
    EXPECT_EQ(30, machine->video().Cursor().column);
}

TEST_F(KavrelTerminal, KeysGoToTheModemAndEchoShowsThemLocally)
{
    Start(Settings::SerialPeerKind::Device);
    Peer().ClearReceived();
    PopUp();
    Type("ab\r");
    Press("F1");
    Press("Alt-Q");
    EXPECT_EQ("ab\r", Sent());
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 1)) << "echo is off";

    Press("Alt-E");
    ExpectStatusLine(*machine, true, false);
    Type("cd\rx");
    EXPECT_EQ("ab\rcd\rx", Sent());
    EXPECT_EQ(Padded("cd"), Row(*machine, 1));
    EXPECT_EQ(Padded("x"), Row(*machine, 2));

    // Ctrl-C and Ctrl-Break do nothing while the terminal is up.
    Press("Ctrl-C");
    Press("Ctrl-Break");
    EXPECT_EQ("ab\rcd\rx", Sent());
    Press("Alt-E");
    ExpectStatusLine(*machine, false, false);
    Press("Alt-X");
    EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
}

TEST_F(KavrelTerminal, ReceivedTextScrollsWithinRowsOneToTwentyThree)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    // CR LF one break, LF alone none, CR alone one.
    Peer().Send("one\r\ntwo\nthree\rfour\r\n");
    Ticks(20);
    EXPECT_EQ(Padded("one"), Row(*machine, 1));
    EXPECT_EQ(Padded("twothree"), Row(*machine, 2));
    EXPECT_EQ(Padded("four"), Row(*machine, 3));

    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "Line " + std::to_string(i) + "\r\n";
    Peer().Send(lines);
    Ticks(150);
    // 33 line ends in all: rows 1-22 hold lines 9-30, row 23 the cursor.
    for (int row = 1; row <= 22; ++row)
        EXPECT_EQ(Padded("Line " + std::to_string(row + 8)), Row(*machine, row)) << row;
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 23));
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 24));
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(23, machine->video().Cursor().row);

    // 80 characters from column 1 of row 23 wrap onto row 24: one scroll,
    // and the next character stands at row 23, column 1.
    Peer().Send(std::string(80, 'x') + "y");
    Ticks(20);
    EXPECT_EQ(std::string(80, 'x'), Row(*machine, 22));
    EXPECT_EQ(Padded("y"), Row(*machine, 23));
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 24));
    ExpectStatusLine(*machine, false, false);
}

TEST_F(KavrelTerminal, DialSendsTheTrimmedNumberAndTheModemAnswerShows)
{
    Start(Settings::SerialPeerKind::Modem);
    PopUp();
    // The modem's CR LF after the reset's "OK" was left in the ring by the
    // check and shows first.
    EXPECT_EQ(2, machine->video().Cursor().row);
    Type("AT\r");
    EXPECT_EQ(Padded("AT"), Row(*machine, 2)) << "the modem's echo";
    EXPECT_EQ(Padded("OK"), Row(*machine, 4));
    int row = machine->video().Cursor().row, column = machine->video().Cursor().column;
    Peer().ClearReceived();

    Press("Alt-D");
    EXPECT_EQ(Padded("Enter Number to Dial: - ").substr(0, 24), Row(*machine, 25).substr(0, 24));
    EXPECT_EQ(0x70, machine->video().Cell(25, 25).attribute);
    EXPECT_EQ(0x70, machine->video().Cell(25, 54).attribute);
    Type("  555 12,34  \r", 5);
    EXPECT_EQ(Padded("Dialing - 555 12,34").substr(0, 79), Row(*machine, 25).substr(0, 79));
    EXPECT_EQ("ATDT555 12,34\r", Sent());
    Ticks(80);
    ExpectStatusLine(*machine, false, false);
    // The modem echoes the command, then answers after a blank line.
    EXPECT_EQ(Padded("ATDT555 12,34"), Row(*machine, row));
    EXPECT_EQ(Padded("CONNECT 1200"), Row(*machine, row + 2));

    // A blank field sends nothing and the cursor goes back.
    Peer().ClearReceived();
    row = machine->video().Cursor().row;
    column = machine->video().Cursor().column;
    Press("Alt-D");
    Type("   \r", 10);
    EXPECT_EQ("", Sent());
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(row, machine->video().Cursor().row);
    EXPECT_EQ(column, machine->video().Cursor().column);

    // Hang-up: "+++", 27 ticks, "ATH" CR; the modem hangs up and says OK.
    Press("Alt-H", 5);
    EXPECT_EQ(Padded("Hanging Up Modem - Standby").substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(80);
    EXPECT_EQ("+++ATH\r", Sent());
    const auto& bytes = Peer().Received();
    ASSERT_EQ(7u, bytes.size());
    double guard = bytes[3].tick - bytes[2].tick;
    EXPECT_GE(guard, 26.0);
    EXPECT_LT(guard, 29.0);
    ExpectStatusLine(*machine, false, false);
    EXPECT_FALSE(machine->serial_peer(0)->Dcd());
}

TEST_F(KavrelTerminal, CaptureWritesTheTrafficToTheFile)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-L");
    EXPECT_EQ("Enter File Name:", Row(*machine, 25).substr(0, 16));
    Type("cap.log\r", 5);
    EXPECT_EQ(Padded("Opening: CAP.LOG").substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(40);
    ExpectStatusLine(*machine, false, true);

    Type("no echo\r");     // not captured with echo off
    Press("Alt-E");
    Type("ab\r");
    Peer().Send("xy\r\nz\n");
    Ticks(10);
    Press("Alt-D");
    Type("123\r", 60);
    Press("Alt-L", 5);
    EXPECT_EQ(Padded("Closing CAP.LOG").substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(40);
    ExpectStatusLine(*machine, true, false);
    EXPECT_EQ("ab\r\nxy\r\nzDialing - 123\r\n", FileText("CAP.LOG"));

    // Off again: nothing more reaches the file.
    Peer().Send("more\r\n");
    Ticks(10);
    EXPECT_EQ("ab\r\nxy\r\nzDialing - 123\r\n", FileText("CAP.LOG"));
}

struct ExistingFileCase {
    const char* name;
    const char* answers;
    const char* content;  // after "new" was typed with echo on
    bool capturing;
};

class KavrelExistingFile : public KavrelTerminal, public testing::WithParamInterface<ExistingFileCase> {};

TEST_P(KavrelExistingFile, TheQuestionsDecideBetweenOverwriteAndAppend)
{
    const ExistingFileCase& c = GetParam();
    Start(Settings::SerialPeerKind::Device);
    WriteFile("OLD.LOG", "old");
    PopUp();
    Press("Alt-E");
    Press("Alt-L");
    Type("old.log\r", 10);
    EXPECT_EQ("OLD.LOG Exists, Overwrite it? (Y/N)", Row(*machine, 25).substr(0, 35));
    Type(c.answers, 60);
    ExpectStatusLine(*machine, true, c.capturing);
    Type("new");
    EXPECT_EQ(c.content, FileText("OLD.LOG"));
    if (c.capturing) Press("Alt-L", 40);
    EXPECT_EQ(c.content, FileText("OLD.LOG"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KavrelExistingFile,
    testing::Values(ExistingFileCase{"Overwrite", "y", "new", true},
                    ExistingFileCase{"OtherKeysFirst", "x\x1B" "Y", "new", true},
                    ExistingFileCase{"Append", "nY", "oldnew", true},
                    ExistingFileCase{"Neither", "Nn", "old", false}),
    [](const testing::TestParamInfo<ExistingFileCase>& info) { return std::string(info.param.name); });

// While the question waits, an extended key shows as the character of its
// code's low byte (Alt-X, -45, as D3h; Alt-L, -38, as DAh) where the answer
// goes, as a letter would, and does nothing else.
TEST_F(KavrelTerminal, AtTheQuestionAnAltKeyShowsItsLowByteAndDoesNothingElse)
{
    Start(Settings::SerialPeerKind::Device);
    WriteFile("OLD.LOG", "old");
    PopUp();
    Press("Alt-L");
    Type("old.log\r", 10);
    int column = machine->video().Cursor().column;
    for (auto [key, shown] : {std::pair<const char*, uint8_t>{"Alt-X", 0xD3}, {"Alt-L", 0xDA}}) {
        Press(key);
        EXPECT_EQ(shown, machine->video().Cell(25, column).character) << key;
        EXPECT_EQ("OLD.LOG Exists, Overwrite it? (Y/N)", Row(*machine, 25).substr(0, 35)) << key;
    }
    Type("y", 60);
    ExpectStatusLine(*machine, false, true);
    EXPECT_EQ("", FileText("OLD.LOG"));
}

TEST_F(KavrelTerminal, AFailedOpenShowsTheDiskErrorAndCaptureStaysOff)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-L");
    Type("nodir\\x.log\r", 5);
    EXPECT_EQ(Padded("Disk Error - Path not found").substr(0, 79), Row(*machine, 25).substr(0, 79));
    EXPECT_FALSE(machine->Tones().empty()) << "a beep";
    Ticks(40);
    ExpectStatusLine(*machine, false, false);

    // An empty name cancels without a word.
    Press("Alt-L");
    Type("\r", 10);
    ExpectStatusLine(*machine, false, false);
}

TEST_F(KavrelTerminal, RemovalClosesTheCaptureFileOfTheResidentCopy)
{
    Start(Settings::SerialPeerKind::Device, {"KAVREL.COM"});
    PopUp();
    Press("Alt-E");
    Press("Alt-L");
    Type("keep.log\r", 60);
    Type("kept\r");
    Press("Alt-X");
    Type("q", 60);
    ASSERT_TRUE(machine->RunUntil([&] { return machine->dos().AllProgramsDone(); }).ok());
    EXPECT_EQ("Kavrel removed from memory\r\n", Output(*machine, 2));
    EXPECT_EQ("kept\r\n", FileText("KEEP.LOG"));
}

// The foreground program answers Retry to every critical error and writes
// to PRN, where there is no printer: DOS asks int 24h again and again, the
// kernel's code and the program's stack rewritten by the host each time,
// while the terminal is asked for and keys arrive.  The run goes on to its
// end (it once killed pcsim with SIGSEGV).
TEST_F(KavrelTerminal, APrinterWriteRetriedWithoutEndRunsOnUnderTheTerminal)
{
    foreground_program = "RETRYFG.COM";
    Start(Settings::SerialPeerKind::Device);
    pcsim::Keyboard& keys = machine->keyboard();
    keys.Type("p");
    for (const char* key : {"Alt-C", "Alt-E", "Alt-L"}) keys.Press(key);
    keys.Type("prn\rya");
    keys.Press("Alt-X");
    keys.Type("bcd");
    // The program's handler is asked again and again (it marks each call).
    auto asked = [&] {
        size_t calls = 0;
        for (const pcsim::Mark& mark : machine->Marks()) calls += mark.value == 0x24;
        return calls;
    };
    pcsim::RunResult result = machine->RunTicks(750);
    ASSERT_EQ(pcsim::RunResult::Kind::Elapsed, result.kind) << result.message;
    size_t halfway = asked();
    EXPECT_GT(halfway, 0u);
    result = machine->RunTicks(750);
    ASSERT_EQ(pcsim::RunResult::Kind::Elapsed, result.kind) << result.message;
    EXPECT_GT(asked(), halfway) << "the write is still being retried";
    EXPECT_FALSE(machine->dos().Programs()[1].finished);
}

// ---- A hostile session: breaks, a code 3, critical errors, own devices -----

// The screen rows of the terminal area as one text.
std::string TerminalArea(Machine& machine)
{
    std::string text;
    for (int row = 1; row <= 23; ++row) text += Row(machine, row);
    return text;
}

// The terminal is still resident: the interrupted program gets its screen
// back and goes on, and a second start removes the copy.
class KavrelHostile : public KavrelTerminal {
protected:
    void ExpectStillThere()
    {
        Press("Alt-X");
        EXPECT_TRUE(SameScreen(foreground, Snapshot(*machine)));
        Type("q", 20);
        EXPECT_TRUE(machine->dos().Programs()[1].finished);
        machine->dos().AddProgram(ProgramPath("KAVREL.COM"));
        ASSERT_TRUE(machine->RunUntil([&] { return machine->dos().AllProgramsDone(); }).ok());
        EXPECT_EQ("Kavrel removed from memory\r\n", Output(*machine, 2));
    }
    // The interrupted program's critical-error handler never ran.
    void ExpectForegroundHandlerUnused()
    {
        for (const pcsim::Mark& mark : machine->Marks()) EXPECT_NE(0x24, mark.value);
    }
};

TEST_F(KavrelHostile, ACtrlBreakLeftPendingBeforeThePopUpIsHarmless)
{
    Start(Settings::SerialPeerKind::Device);
    Press("Ctrl-Break");  // for the waiting program: DOS's int 1Bh notes it
    Peer().Send("after the break\r\n");
    Ticks(10);
    PopUp();
    EXPECT_NE(std::string::npos, TerminalArea(*machine).find("after the break"));
    ExpectStatusLine(*machine, false, false);
    ExpectStillThere();
}

TEST_F(KavrelHostile, ACodeThreeFromTheKeypadWhileTextIsShownIsSentAndNotEchoed)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-E");
    Press("Alt-X");
    Peer().ClearReceived();
    // Text waits in the ring; the next pop-up shows all of it before it
    // reads the keyboard again, and the code comes meanwhile.
    std::string text;
    for (int i = 0; i < 8; ++i) text += "a line of waiting text, forty-odd long\r\n";
    Peer().Send(text);
    ASSERT_TRUE(machine->RunUntil([&] { return Peer().SendPending() == 0; }).ok());
    Ticks(5);
    machine->keyboard().Press("Alt-C");
    machine->keyboard().KeyDown("Alt");
    machine->keyboard().Press("Pad3");
    machine->keyboard().KeyUp("Alt");
    Delivered(40);
    EXPECT_EQ("\x03", Sent());
    std::string shown = TerminalArea(*machine);
    EXPECT_EQ(std::string::npos, shown.find("^C")) << shown;
    EXPECT_EQ(std::string::npos, shown.find('\x03'));
    EXPECT_NE(std::string::npos, shown.find("forty-odd long"));
    ExpectStatusLine(*machine, true, false);
    ExpectStillThere();
}

TEST_F(KavrelHostile, CaptureOntoAMissingPrinterDropsTheWritesAndEndsNothing)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-E");
    Press("Alt-L");
    // A device counts as existing: the question comes first.
    Type("prn\r", 10);
    EXPECT_EQ("PRN Exists, Overwrite it? (Y/N)", Row(*machine, 25).substr(0, 31));
    Type("y", 5);
    EXPECT_EQ(Padded("Opening: PRN").substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(40);
    ExpectStatusLine(*machine, true, true);
    // Each captured character: the printer times out and DOS asks int 24h.
    Peer().Send("to the printer\r\n");
    ASSERT_TRUE(machine->RunUntil([&] { return Peer().SendPending() == 0; }).ok());
    Ticks(10);
    Type("typed", 20);
    EXPECT_NE(std::string::npos, TerminalArea(*machine).find("to the printer"));
    EXPECT_NE(std::string::npos, TerminalArea(*machine).find("typed"));
    EXPECT_EQ("typed", Sent().substr(Sent().size() - 5));
    Press("Alt-L", 5);
    EXPECT_EQ(Padded("Closing PRN").substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(40);
    ExpectStatusLine(*machine, true, false);
    ExpectForegroundHandlerUnused();
    ExpectStillThere();
}

// Alt-C while DOS is inside a critical error whose handler asks the user
// (with function 08h): the pop-up waits until the handler has its answer.
TEST_F(KavrelHostile, NoPopUpWhileACriticalErrorHandlerAsks)
{
    Start(Settings::SerialPeerKind::Device, {"CRITWAIT.COM"});
    Type("q", 10);  // FOREGND ends; CRITWAIT writes to the missing printer
    auto marked = [&](uint8_t value) {
        for (const pcsim::Mark& mark : machine->Marks())
            if (mark.value == value) return true;
        return false;
    };
    ASSERT_TRUE(machine->RunUntil([&] { return marked(0x24); }).ok());
    Ticks(2);
    Screen asking = Snapshot(*machine);
    Press("Alt-C", 8);
    EXPECT_FALSE(marked(0x25));
    EXPECT_TRUE(SameScreen(asking, Snapshot(*machine))) << "the terminal came up inside the handler";
    Type("f", 20);  // the answer
    EXPECT_TRUE(marked(0x25));
    ExpectStatusLine(*machine, false, false);
    Press("Alt-X");
    Type("q", 20);
    EXPECT_TRUE(machine->dos().Programs()[2].finished);
}

// A host's stray 13h byte is an XOFF to the terminal's XON/XOFF port.  It
// holds sending for a moment only: keys typed after it still reach the
// host, Alt-H hangs up within 3 s however the host's last word stands, and
// the next call goes on as usual.
TEST_F(KavrelHostile, AStrayXoffFromTheHostHoldsNeitherTheKeysNorTheHangUp)
{
    Start(Settings::SerialPeerKind::Modem);
    PopUp();
    constexpr uint64_t kThreeSeconds = 55;
    auto dial = [&] {
        Press("Alt-D");
        Type("555-0100\r", 60);
        ASSERT_TRUE(Peer().Dcd()) << "the demo host did not answer";
    };
    auto hang_up_in_time = [&] {
        uint64_t pressed = machine->Ticks();
        machine->keyboard().Press("Alt-H");
        ASSERT_TRUE(machine->RunUntil([&] { return !Peer().Dcd() || machine->Ticks() > pressed + 200; }).ok());
        EXPECT_LE(machine->Ticks() - pressed, kThreeSeconds) << "the call is still up";
        Ticks(20);
    };

    // The stray byte, then Alt-H, and more of them while it hangs up.
    dial();
    Peer().Send("\x13");
    Ticks(25);
    Peer().SendAtTick(machine->Ticks() + 10, "\x13");
    Peer().SendAtTick(machine->Ticks() + 20, "\x13");
    hang_up_in_time();

    // The stray byte, then keys: they go within a second or so, and after a
    // quiet second the hang-up is as quick.
    dial();
    Peer().Send("\x13");
    Ticks(25);
    Peer().ClearReceived();
    uint64_t typed = machine->Ticks();
    machine->keyboard().Type("abcdef");
    ASSERT_TRUE(machine->RunUntil([&] { return Sent() == "abcdef" || machine->Ticks() > typed + 300; }).ok());
    EXPECT_EQ("abcdef", Sent());
    EXPECT_LE(machine->Ticks() - typed, 30u) << "the keys were held";
    Ticks(25);
    hang_up_in_time();

    // The terminal goes on: a command to the modem is answered at once.
    Peer().ClearReceived();
    Type("AT\r", 10);
    EXPECT_EQ("AT\r", Sent());
    EXPECT_NE(std::string::npos, TerminalArea(*machine).find("OK"));
    ExpectStillThere();
}

struct OwnDeviceCase {
    const char* name;
    const char* typed;
    const char* shown;  // row 25 after the name
};

class KavrelCaptureDevice : public KavrelTerminal, public testing::WithParamInterface<OwnDeviceCase> {};

// A capture name that opens a device the terminal itself uses (the console,
// its own serial port) is refused; other devices are a capture like a file.
TEST_P(KavrelCaptureDevice, TheTerminalsOwnDevicesAreRefused)
{
    const OwnDeviceCase& c = GetParam();
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-L");
    Type(c.typed, 5);  // the name, and Y: a device counts as existing
    EXPECT_EQ(Padded(c.shown).substr(0, 79), Row(*machine, 25).substr(0, 79));
    Ticks(40);
    bool refused = std::string(c.shown).rfind("Disk Error - ", 0) == 0;
    ExpectStatusLine(*machine, false, !refused);
    Peer().ClearReceived();
    Press("Alt-E");
    Type("xy");
    // Nothing captured goes back out on the line, and the console shows
    // each character once.
    EXPECT_EQ("xy", Sent());
    EXPECT_EQ(Padded("xy"), Row(*machine, 1));
    if (refused) EXPECT_FALSE(machine->Tones().empty()) << "a beep";
}

INSTANTIATE_TEST_SUITE_P(
    Names, KavrelCaptureDevice,
    testing::Values(OwnDeviceCase{"Aux", "aux\ry", "Disk Error - Device unavailable"},
                    OwnDeviceCase{"Com1", "com1\ry", "Disk Error - Device unavailable"},
                    OwnDeviceCase{"Con", "con\ry", "Disk Error - Device unavailable"},
                    OwnDeviceCase{"AuxWithPathAndExtension", "c:\\aux.log\ry", "Disk Error - Device unavailable"},
                    OwnDeviceCase{"Nul", "nul\ry", "Opening: NUL"},
                    OwnDeviceCase{"Lpt1", "lpt1\ry", "Opening: LPT1"}),
    [](const testing::TestParamInfo<OwnDeviceCase>& info) { return std::string(info.param.name); });
}  // namespace

// ---- Reception while capturing --------------------------------------------

// Lines of text at 1,200 baud with capture on: every character reaches the
// screen and the file.  A path of the terminal that holds interrupts off for
// more than a character time lets the UART overrun and loses characters.
TEST_F(KavrelTerminal, CaptureKeepsEveryCharacterReceivedAt1200Baud)
{
    Start(Settings::SerialPeerKind::Device);
    PopUp();
    Press("Alt-L");
    Type("flood.log\r", 5);
    Ticks(40);
    ExpectStatusLine(*machine, false, true);

    std::string sent, captured;
    for (int i = 1; i <= 60; ++i) {
        std::string line = "line " + std::to_string(i) + " of the flood: the quick brown fox jumps";
        sent += line + "\r\n";
        captured += line + "\r\n";
    }
    machine->cpu().WatchInterruptsOff(true);
    Peer().Send(sent);
    ASSERT_TRUE(machine->RunUntil([&] { return Peer().SendPending() == 0; }).ok());
    Ticks(20);
    uint64_t longest = machine->cpu().LongestInterruptsOff().instructions;
    machine->cpu().WatchInterruptsOff(false);
    Press("Alt-L", 40);
    ExpectStatusLine(*machine, false, false);
    EXPECT_EQ(captured, FileText("FLOOD.LOG"));
    // The last lines are still on the screen.
    EXPECT_EQ(Padded("line 60 of the flood: the quick brown fox jumps"), Row(*machine, 22));
    // A character time at 9,600 baud.
    EXPECT_LT(longest, 1000u);
}

// The same reception under the conditions that make the terminal's work per
// character heavier or reach the pop-up another way: a colour adapter whose
// stores wait for the retrace, echo with keys typed during the flood, an old
// DOS, a pop-up from the shell's prompt (DOS's idle call inside a line
// read), one long text with no line end, and a session long enough for the
// string space to be compacted many times over.
struct BusyReceptionCase {
    const char* name;
    pcsim::Adapter adapter;
    uint8_t dos_major, dos_minor;
    bool echo;         // Alt-E, and keys typed while the text arrives
    bool from_prompt;  // the foreground program ends first: the shell's prompt is up
    int lines;
    size_t width;      // characters of each line
    bool line_ends;    // CR LF after each line
};

class KavrelBusyReception : public KavrelTerminal, public testing::WithParamInterface<BusyReceptionCase> {};

TEST_P(KavrelBusyReception, CaptureKeepsEveryCharacterAndInterruptsStayOn)
{
    const BusyReceptionCase& c = GetParam();
    adjust = [&c](Settings& settings) {
        settings.dos_major = c.dos_major;
        settings.dos_minor = c.dos_minor;
        settings.interactive_shell = c.from_prompt;
    };
    Start(Settings::SerialPeerKind::Device, {}, c.adapter);
    if (c.from_prompt) Type("q", 20);
    PopUp();
    if (c.echo) Press("Alt-E");
    Press("Alt-L");
    Type("flood.log\r", 5);
    Ticks(40);
    ExpectStatusLine(*machine, c.echo, true);

    // Received text holds no x or y: those are the typed keys.
    std::string sent, received;
    for (int i = 1; i <= c.lines; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        while (line.size() < c.width) line += "abcdefghij"[line.size() % 10];
        sent += line + (c.line_ends ? "\r\n" : "");
        received += line + (c.line_ends ? "\r\n" : "");
    }
    machine->cpu().WatchInterruptsOff(true);
    Peer().Send(sent);
    while (Peer().SendPending() != 0) {
        if (c.echo) machine->keyboard().Type("xy");
        Ticks(5);
    }
    Ticks(20);
    pcsim::Cpu::InterruptsOffStretch longest = machine->cpu().LongestInterruptsOff();
    machine->cpu().WatchInterruptsOff(false);
    Press("Alt-L", 40);
    ExpectStatusLine(*machine, c.echo, false);

    std::string file = FileText("FLOOD.LOG"), from_line;
    size_t typed = 0;
    for (char ch : file) {
        if (ch == 'x' || ch == 'y') ++typed;
        else from_line += ch;
    }
    EXPECT_EQ(received, from_line);
    if (c.echo) {
        EXPECT_GT(typed, 0u) << "the typed keys are captured too";
    }
    // A character time at 9,600 baud.
    EXPECT_LT(longest.instructions, 1000u)
        << std::hex << "from " << longest.first << " to " << longest.last;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, KavrelBusyReception,
    testing::Values(
        BusyReceptionCase{"ColourAdapterWithEcho", pcsim::Adapter::Cga, 5, 0, true, false, 60, 70, true},
        BusyReceptionCase{"Monochrome", pcsim::Adapter::Monochrome, 5, 0, false, false, 60, 45, true},
        BusyReceptionCase{"Dos2", pcsim::Adapter::Vga, 2, 11, false, false, 60, 45, true},
        BusyReceptionCase{"Dos3", pcsim::Adapter::Vga, 3, 30, false, false, 60, 45, true},
        BusyReceptionCase{"FromTheShellPrompt", pcsim::Adapter::Vga, 5, 0, false, true, 60, 45, true},
        BusyReceptionCase{"NoLineEnds", pcsim::Adapter::Vga, 5, 0, false, false, 1, 2834, false},
        BusyReceptionCase{"LongSession", pcsim::Adapter::Vga, 5, 0, false, false, 120, 60, true}),
    [](const testing::TestParamInfo<BusyReceptionCase>& info) { return std::string(info.param.name); });

// ---- Where the ring lies once resident --------------------------------------

// The ring is taken while the start-up code still lies between it and the
// program; staying resident gives that code back.  With DOS's first fit the
// ring moves down into that room: the program's two blocks are neighbours
// and the programs after it get the rest of memory whole.  With last fit
// the new block would not land there, and the ring stays where it was.
// Either way the text that arrives while the terminal installs and stays
// resident is shown whole and in order at the first pop-up.
struct RingPlaceCase {
    const char* name;
    std::vector<const char*> before;  // programs run before the terminal
    bool moves;
    // A slow machine has characters arrive while the ring is copied.
    uint32_t instructions_per_tick;
};

class KavrelRingPlace : public KavrelTerminal, public testing::WithParamInterface<RingPlaceCase> {};

TEST_P(KavrelRingPlace, TheTextReceivedMeanwhileIsShownInOrder)
{
    const RingPlaceCase& c = GetParam();
    before = c.before;
    if (c.instructions_per_tick != 0)
        adjust = [&](Settings& settings) { settings.instructions_per_tick = c.instructions_per_tick; };
    std::string text;
    for (int i = 1; i <= 16; ++i) text += "line " + std::to_string(i) + " from the host\r\n";
    // The text follows the answer at once: the check ends at the "OK", the
    // rest arrives while the terminal installs and after it stays resident.
    reset_answer = "OK" + text;
    constexpr uint16_t kRingParagraphs = 512 / 16 + 1;
    uint16_t ring_at_open = 0;
    size_t pending_when_resident = 0;
    uint64_t longest_off = 0;
    bool watching = false;
    installing = [&] {
        if (!watching) machine->cpu().WatchInterruptsOff(watching = true);
        const pcsim::ProgramRun& terminal = machine->dos().Programs()[before.size()];
        for (const pcsim::MemoryBlock& b : machine->dos().MemoryBlocks()) {
            if (ring_at_open == 0 && b.owner == terminal.psp && b.segment + 1 != terminal.psp &&
                b.size == kRingParagraphs)
                ring_at_open = b.segment;
        }
        if (!terminal.finished) return false;
        pending_when_resident = Peer().SendPending();
        longest_off = machine->cpu().LongestInterruptsOff().instructions;
        machine->cpu().WatchInterruptsOff(false);
        return true;
    };
    Start(Settings::SerialPeerKind::Device);
    const pcsim::ProgramRun& terminal = machine->dos().Programs()[before.size()];
    ASSERT_TRUE(terminal.resident);
    ASSERT_NE(0, ring_at_open) << "no ring seen while the terminal started";
    EXPECT_GT(pending_when_resident, 0u) << "the text was over before the terminal stayed resident";
    // The move keeps interrupts off for the characters that came during
    // its copy, not for a whole ring (512 bytes, over 500 instructions):
    // no longer than the installation's other short stretches.
    EXPECT_LT(longest_off, 64u);

    std::vector<pcsim::MemoryBlock> blocks = machine->dos().MemoryBlocks();
    size_t program = 0;
    while (program < blocks.size() && blocks[program].segment + 1 != terminal.psp) ++program;
    ASSERT_LT(program + 1, blocks.size()) << Blocks(*machine);
    const pcsim::MemoryBlock& next = blocks[program + 1];
    uint16_t room = static_cast<uint16_t>(blocks[program].segment + blocks[program].size + 1);
    if (c.moves) {
        EXPECT_EQ(room, next.segment);
        EXPECT_EQ(terminal.psp, next.owner) << Blocks(*machine);
        EXPECT_EQ(kRingParagraphs, next.size) << Blocks(*machine);
        // The foreground program follows, and then one free block to the
        // end of memory: no hole anywhere above the terminal.
        for (size_t i = program + 2; i < blocks.size(); ++i)
            EXPECT_TRUE(blocks[i].owner != 0 || i + 1 == blocks.size()) << Blocks(*machine);
        EXPECT_EQ(0, blocks.back().owner);
    } else {
        bool kept = false;
        for (const pcsim::MemoryBlock& b : blocks) kept |= b.segment == ring_at_open && b.owner == terminal.psp;
        EXPECT_TRUE(kept) << std::hex << ring_at_open << ": " << Blocks(*machine);
        EXPECT_NE(terminal.psp, next.owner) << Blocks(*machine);
    }
    // The copy's vector 0Ch is its receive handler still.
    EXPECT_EQ(terminal.psp, machine->Vector(0x0C).segment);

    ASSERT_TRUE(machine->RunUntil([&] { return Peer().SendPending() == 0; }).ok());
    PopUp();
    // The slow machine draws the waiting text over more ticks.
    Ticks(c.instructions_per_tick != 0 ? 20 * 20000 / c.instructions_per_tick : 20);
    for (int row = 1; row <= 16; ++row)
        EXPECT_EQ(Padded("line " + std::to_string(row) + " from the host"), Row(*machine, row)) << row;
    EXPECT_EQ(std::string(80, ' '), Row(*machine, 18));
    // Nothing was lost in the ring: the sender was never stopped.
    EXPECT_EQ("ATZ\r", Sent());
}

INSTANTIATE_TEST_SUITE_P(Strategies, KavrelRingPlace,
                         testing::Values(RingPlaceCase{"FirstFit", {}, true, 0},
                                         RingPlaceCase{"FirstFitOnASlowMachine", {}, true, 2000},
                                         RingPlaceCase{"LastFit", {"LASTFIT.COM"}, false, 0}),
                         [](const testing::TestParamInfo<RingPlaceCase>& info) { return info.param.name; });
