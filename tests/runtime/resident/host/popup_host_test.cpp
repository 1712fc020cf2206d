// The hot-key pop-up and the break-key trap, seen from outside the emulated
// PC.  POPFIX.COM stays resident with Alt-C; its pop-up routine records what
// it saw (popup_log.h).  SPIN.COM is the interrupted computation, BUSYDOS.COM
// and BUSYBIOS.COM keep DOS or the BIOS busy, TERMAL.COM ends with function
// 00h.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/chips/video.h"
#include "tests/support/host/host_test.h"
#include "tests/runtime/resident/guest/popup_log.h"

namespace {

using pcsim::Machine;
using pcsim::Reg;
using pcsim::Settings;

constexpr uint16_t kIf = 0x0200, kDf = 0x0400;

using hosttest::ProgramPath;
using hosttest::ScratchDrive;

// The linear address of a signature in a program's segment, 0 when absent.
uint32_t FindSignature(Machine& machine, uint16_t segment, const char* signature)
{
    std::vector<char> image(0x10000);
    machine.cpu().ReadBlock(pcsim::Linear(segment, 0), image.data(), 0x10000);
    size_t length = std::strlen(signature);
    for (size_t i = 0x100; i + length < image.size(); ++i) {
        if (std::memcmp(&image[i], signature, length) == 0) return pcsim::Linear(segment, 0) + static_cast<uint32_t>(i);
    }
    return 0;
}

// The pop-up fixture's record and state, found in its segment.
struct Fixture {
    Machine* machine = nullptr;
    uint16_t psp = 0;
    uint32_t log = 0;

    PopUpLog Log() const
    {
        PopUpLog log_copy;
        machine->cpu().ReadBlock(log, &log_copy, sizeof log_copy);
        return log_copy;
    }
    void SetMode(uint16_t mode) { machine->cpu().Write16(log + offsetof(PopUpLog, mode), mode); }
    void SetRequests(uint16_t n) { machine->cpu().Write16(log + offsetof(PopUpLog, requests_left), n); }
    uint32_t State(uint16_t field) const { return pcsim::Linear(psp, static_cast<uint16_t>(Log().state_offset + field)); }
    uint16_t Countdown() const { return machine->cpu().Read16(State(kStateCountdown)); }
    uint8_t InPopUp() const { return machine->cpu().Read8(State(kStateInPopUp)); }
    uint8_t Busy() const { return machine->cpu().Read8(State(kStateBusy)); }
    uint16_t PopUps() const { return Log().popups; }
};

Fixture FindFixture(Machine& machine)
{
    Fixture fixture;
    fixture.machine = &machine;
    fixture.psp = machine.dos().Programs().at(0).psp;
    fixture.log = FindSignature(machine, fixture.psp, "POPUPLOG");
    return fixture;
}

void ExpectProgramPassed(const pcsim::ProgramRun& run)
{
    size_t at = run.output.rfind("cases: ");
    ASSERT_NE(std::string::npos, at) << run.dos_name << " printed no closing count:\n" << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" 0 failed", at)) << run.output;
}

// The words waiting in the BIOS keyboard buffer.
std::vector<uint16_t> BiosBuffer(const Machine& machine)
{
    std::vector<uint16_t> keys;
    uint16_t head = machine.BdaWord(0x1A), tail = machine.BdaWord(0x1C);
    while (head != tail) {
        keys.push_back(machine.BdaWord(head));
        head = static_cast<uint16_t>(head + 2);
        if (head >= 0x3E) head = 0x1E;
    }
    return keys;
}

// The instruction count of the first mark with this value, 0 when none.
uint64_t MarkAt(const Machine& machine, uint8_t value)
{
    for (const pcsim::Mark& mark : machine.Marks())
        if (mark.value == value) return mark.instruction;
    return 0;
}

// POPFIX.COM stays resident, then `program` runs until it sends `mark`.
::testing::AssertionResult RunBelowFixture(Machine& machine, const char* program, uint8_t mark)
{
    machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
    machine.dos().AddProgram(ProgramPath(program));
    pcsim::RunResult result = machine.RunUntil([&] { return MarkAt(machine, mark) != 0; });
    if (!result.ok()) return ::testing::AssertionFailure() << result.message;
    return ::testing::AssertionSuccess();
}

// Every register and flag of the interrupted program.
struct Registers {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp, eflags;
    uint16_t cs, ip, ds, es, ss, fs, gs;
    bool operator==(const Registers&) const = default;
};

Registers Snapshot(const Machine& machine)
{
    pcsim::Cpu& cpu = const_cast<Machine&>(machine).cpu();
    return Registers{cpu.Get32(Reg::AX), cpu.Get32(Reg::BX), cpu.Get32(Reg::CX), cpu.Get32(Reg::DX),
                     cpu.Get32(Reg::SI), cpu.Get32(Reg::DI), cpu.Get32(Reg::BP), cpu.Get32(Reg::SP),
                     cpu.Get32(Reg::FLAGS), cpu.Get(Reg::CS), cpu.Get(Reg::IP), cpu.Get(Reg::DS),
                     cpu.Get(Reg::ES), cpu.Get(Reg::SS), cpu.Get(Reg::FS), cpu.Get(Reg::GS)};
}

std::string Describe(const Registers& r)
{
    std::ostringstream out;
    out << std::hex << "eax " << r.eax << " ebx " << r.ebx << " ecx " << r.ecx << " edx " << r.edx << " esi "
        << r.esi << " edi " << r.edi << " ebp " << r.ebp << " esp " << r.esp << " eflags " << r.eflags << " cs:ip "
        << r.cs << ":" << r.ip << " ds " << r.ds << " es " << r.es << " ss " << r.ss << " fs " << r.fs << " gs "
        << r.gs;
    return out.str();
}

// A machine with the fixture resident and SPIN.COM spinning in its loop.
struct SpinningMachine {
    explicit SpinningMachine(Settings settings = Settings()) : machine(settings)
    {
        machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
        machine.dos().AddProgram(ProgramPath("SPIN.COM"));
    }

    // Runs until the spinner is in its loop; false when it never got there.
    bool Start()
    {
        pcsim::RunResult result = machine.RunUntil([this] {
            const auto& runs = machine.dos().Programs();
            return runs.size() == 2 && runs[1].started && runs[1].psp != 0 && machine.dos().CurrentPsp() == runs[1].psp &&
                   machine.cpu().Get(Reg::CS) == runs[1].psp && InLoop();
        });
        if (!result.ok() || !InLoop()) return false;
        fixture = FindFixture(machine);
        return fixture.log != 0;
    }

    uint16_t SpinPsp() { return machine.dos().Programs()[1].psp; }
    uint32_t SpinLog()
    {
        if (spin_log == 0) spin_log = FindSignature(machine, SpinPsp(), "SPINLOG!");
        return spin_log;
    }
    uint16_t LoopOffset() { return machine.cpu().Read16(SpinLog() + 8); }
    uint16_t DtaOffset() { return machine.cpu().Read16(SpinLog() + 12); }
    bool InLoop()
    {
        uint32_t log = SpinLog();
        if (log == 0) return false;
        // The loop is CMP BYTE CS:[release], 0 (6 bytes) and JE back.
        uint16_t ip = machine.cpu().Get(Reg::IP);
        return machine.cpu().Get(Reg::CS) == SpinPsp() && (ip == LoopOffset() || ip == LoopOffset() + 6);
    }

    // Runs until the pop-ups reach `count`, the last one has returned and
    // the spinner is at the head of its loop again.
    bool RunPopUps(uint16_t count, uint32_t ticks = 200)
    {
        uint64_t end = machine.Ticks() + ticks;
        machine.RunUntil([&] {
            return machine.Ticks() >= end || (fixture.PopUps() >= count && fixture.InPopUp() == 0 && InLoop());
        });
        return fixture.PopUps() == count && InLoop();
    }

    // Lets the spinner go and runs the machine to the end.
    pcsim::RunResult Release()
    {
        machine.cpu().Write8(pcsim::Linear(SpinPsp(), machine.cpu().Read16(SpinLog() + 10)), 1);
        return machine.Run();
    }

    Machine machine;
    Fixture fixture;
    uint32_t spin_log = 0;
};

TEST(PopUp, InstallsOnceAndARunningCopyIsRefused)
{
    Settings settings;
    settings.prompt_ticks = 10;  // time to look at the first copy before the second runs
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
    machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
    // Alt-C while the first copy has hooked everything but is not resident
    // yet: the request is consumed without a pop-up.
    pcsim::RunResult result = machine.RunUntil([&] {
        const auto& runs = machine.dos().Programs();
        return runs[0].psp != 0 && machine.Vector(0x09).segment == runs[0].psp;
    });
    ASSERT_TRUE(result.ok()) << result.message;
    machine.keyboard().Press("Alt-C");
    result = machine.RunUntil([&] { return machine.dos().Programs()[0].finished; });
    ASSERT_TRUE(result.ok()) << result.message;

    const auto& runs = machine.dos().Programs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_TRUE(runs[0].resident);
    EXPECT_EQ(0, runs[0].exit_code);
    EXPECT_EQ(0u, runs[0].output.find("installed")) << runs[0].output;
    ExpectProgramPassed(runs[0]);
    for (int vector : {0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28})
        EXPECT_EQ(runs[0].psp, machine.Vector(static_cast<uint8_t>(vector)).segment) << std::hex << vector;
    Fixture fixture = FindFixture(machine);
    ASSERT_NE(0u, fixture.log);
    EXPECT_EQ(0, fixture.PopUps());
    EXPECT_EQ(0, fixture.Countdown());
    EXPECT_EQ(0, fixture.InPopUp());
    EXPECT_TRUE(BiosBuffer(machine).empty());

    // The second copy: refused with 111, then removes the first.
    result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(0, fixture.PopUps());
    EXPECT_FALSE(runs[1].resident);
    EXPECT_EQ(0u, runs[1].output.find("resident copy found\r\nremoved")) << runs[1].output;
    ExpectProgramPassed(runs[1]);
    for (int vector : {0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28})
        EXPECT_NE(runs[0].psp, machine.Vector(static_cast<uint8_t>(vector)).segment) << std::hex << vector;
    EXPECT_NE(runs[0].psp, machine.Vector(0x60).segment);
    for (const pcsim::MemoryBlock& block : machine.dos().MemoryBlocks()) EXPECT_NE(runs[0].psp, block.owner);
    // Alt-C is an ordinary key again (the prompt reads it).
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(5).ok());
    EXPECT_EQ(0, fixture.PopUps());
}

TEST(PopUp, AtThePromptThroughTheIdleCall)
{
    Settings settings;
    settings.drive_c = ScratchDrive("popup_prompt");
    Machine machine(settings);
    machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    Fixture fixture = FindFixture(machine);
    ASSERT_NE(0u, fixture.log);
    fixture.SetMode(kModeFile);
    uint16_t shell = machine.dos().ShellPsp();
    ASSERT_EQ(shell, machine.dos().CurrentPsp());

    uint16_t tick = machine.BdaWord(0x6C);
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(4).ok());

    PopUpLog log = fixture.Log();
    ASSERT_EQ(1, log.popups);
    EXPECT_EQ(0x28, log.path);
    EXPECT_LE(static_cast<uint16_t>(log.bios_tick - tick), 2) << "the pop-up waited";
    EXPECT_EQ(1, log.indos);  // DOS is reading the command line
    EXPECT_EQ(shell, log.interrupted_psp);
    EXPECT_EQ(fixture.psp, log.psp_inside);
    EXPECT_EQ(shell, log.dta_segment);  // still the shell's DTA
    EXPECT_EQ(0x80, log.dta_offset);
    // The program's own stack, data and segment, below the pop-up stack
    // position; interrupts on, direction up.
    EXPECT_EQ(fixture.psp, log.ss);
    EXPECT_EQ(fixture.psp, log.ds);
    EXPECT_EQ(fixture.psp, log.es);
    EXPECT_LT(log.sp, log.popup_stack);
    EXPECT_GT(log.sp, log.popup_stack - 200);
    EXPECT_EQ(kIf, log.flags & (kIf | kDf));
    // DOS functions above 0Ch work from the pop-up.
    EXPECT_EQ(0, log.file_result);
    std::ifstream file(settings.drive_c + "/POPUP.TXT");
    std::string line;
    std::getline(file, line);
    EXPECT_EQ("written by the pop-up\r", line);
    // The mark on the screen, and everything back.
    EXPECT_EQ('1', machine.video().Cell(1, 80).character);
    EXPECT_EQ(shell, machine.dos().CurrentPsp());
    EXPECT_EQ(0, fixture.InPopUp());
    EXPECT_EQ(0, fixture.Countdown());
    EXPECT_TRUE(BiosBuffer(machine).empty());

    // A second press pops up again.
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(4).ok());
    EXPECT_EQ(2, fixture.PopUps());
    EXPECT_EQ('2', machine.video().Cell(1, 80).character);
}

class PopUpDuringComputation : public ::testing::TestWithParam<int> {};

// Over a computation the tick starts the pop-up; the interrupted program
// continues with every register, flag, PSP and DTA as it had them.
TEST_P(PopUpDuringComputation, LeavesTheInterruptedProgramUntouched)
{
    Settings settings;
    settings.dos_major = static_cast<uint8_t>(GetParam());
    settings.dos_minor = GetParam() == 2 ? 11 : 0;
    SpinningMachine spin(settings);
    ASSERT_TRUE(spin.Start());
    Registers before = Snapshot(spin.machine);
    EXPECT_EQ(0x11112222u, before.eax);
    EXPECT_EQ(0x5A5Au, before.esp >> 16);
    EXPECT_TRUE(before.eflags & kDf);

    spin.machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(spin.RunPopUps(1));
    Registers after = Snapshot(spin.machine);
    before.ip = after.ip = 0;  // either instruction of the loop
    EXPECT_EQ(before, after) << "before: " << Describe(before) << "\nafter:  " << Describe(after);

    PopUpLog log = spin.fixture.Log();
    EXPECT_EQ(0x08, log.path);
    EXPECT_EQ(0, log.indos);
    EXPECT_EQ(spin.SpinPsp(), log.interrupted_psp);
    EXPECT_EQ(spin.fixture.psp, log.psp_inside);
    EXPECT_EQ(spin.SpinPsp(), log.dta_segment);
    EXPECT_EQ(spin.DtaOffset(), log.dta_offset);
    EXPECT_EQ(spin.fixture.psp, log.ss);
    EXPECT_EQ(kIf, log.flags & (kIf | kDf));
    // The interrupted registers, on the interrupted stack.
    EXPECT_EQ(spin.SpinPsp(), log.frame_ss);
    const uint16_t* w = log.frame;
    EXPECT_EQ(0x5678, w[0]);  // GS
    EXPECT_EQ(0x4567, w[1]);  // FS
    EXPECT_EQ(0x3456, w[2]);  // ES
    EXPECT_EQ(0x2345, w[3]);  // DS
    EXPECT_EQ(0xBBBBCCCCu, w[4] | (w[5] << 16));    // EDI
    EXPECT_EQ(0x9999AAAAu, w[6] | (w[7] << 16));    // ESI
    EXPECT_EQ(0xDDDDEEEEu, w[8] | (w[9] << 16));    // EBP
    EXPECT_EQ(0x33334444u, w[12] | (w[13] << 16));  // EBX
    EXPECT_EQ(0x77778888u, w[14] | (w[15] << 16));  // EDX
    EXPECT_EQ(0x55556666u, w[16] | (w[17] << 16));  // ECX
    EXPECT_EQ(0x11112222u, w[18] | (w[19] << 16));  // EAX
    EXPECT_EQ(spin.SpinPsp(), w[23]);                // CS of the return frame
    EXPECT_TRUE(w[24] & kDf);                        // the interrupted flags

    EXPECT_EQ(spin.SpinPsp(), spin.machine.dos().CurrentPsp());
    EXPECT_EQ(0, spin.fixture.InPopUp());
    EXPECT_TRUE(BiosBuffer(spin.machine).empty());
    if (GetParam() == 2) {
        uint16_t flag = spin.machine.dos().CriticalErrorOffset();
        EXPECT_EQ(0, spin.machine.cpu().Read8(pcsim::Linear(spin.machine.dos().KernelSegment(), flag)));
    }

    // The spinner itself finds its PSP and DTA.
    pcsim::RunResult result = spin.Release();
    ASSERT_TRUE(result.ok()) << result.message;
    ExpectProgramPassed(spin.machine.dos().Programs()[1]);
}

INSTANTIATE_TEST_SUITE_P(DosVersions, PopUpDuringComputation, ::testing::Values(5, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Dos" + std::to_string(info.param); });

TEST(PopUp, OnlyTheExactHotKeyIsTaken)
{
    SpinningMachine spin;
    ASSERT_TRUE(spin.Start());
    // Alt-C is taken; its release, the other keys, Alt-Shift-C and Ctrl-C
    // (no trap is on) reach the BIOS.
    spin.machine.keyboard().Type("x");
    spin.machine.keyboard().Press("Alt-C");
    spin.machine.keyboard().Type("y");
    spin.machine.keyboard().Press("Alt-Shift-C");
    spin.machine.keyboard().Press("Ctrl-C");
    ASSERT_TRUE(spin.machine.RunTicks(30).ok());
    EXPECT_EQ(1, spin.fixture.PopUps());
    EXPECT_EQ((std::vector<uint16_t>{0x2D78, 0x1579, 0x2E00, 0x2E03}), BiosBuffer(spin.machine));
    EXPECT_EQ(0, spin.fixture.Countdown());
    EXPECT_EQ(0, spin.machine.BdaByte(0x17) & 0x0F) << "a shift key left down";
}

// Alt held as a user holds it: down a while before C, up after.  The
// return waits for Alt to come up, the program is then shown Alt held as it
// last saw it, and the next key comes from the keys really held, with Alt
// up from then on: the program never sees a lone Alt.
TEST(PopUp, TheProgramSeesTheShiftKeysItSawUntilTheNextKey)
{
    SpinningMachine spin;
    ASSERT_TRUE(spin.Start());
    spin.machine.keyboard().KeyDown("Alt");
    ASSERT_TRUE(spin.machine.RunTicks(3).ok());
    ASSERT_EQ(0x08, spin.machine.BdaByte(0x17) & 0x0F);
    spin.machine.keyboard().KeyDown("C");
    spin.machine.keyboard().KeyUp("C");
    ASSERT_TRUE(spin.machine.RunTicks(10).ok());
    EXPECT_EQ(1, spin.fixture.PopUps());
    EXPECT_NE(0, spin.fixture.InPopUp()) << "the return did not wait for Alt to come up";

    spin.machine.keyboard().KeyUp("Alt");
    ASSERT_TRUE(spin.RunPopUps(1));
    EXPECT_EQ(0x08, spin.machine.BdaByte(0x17) & 0x0F) << "Alt as the program last saw it";
    EXPECT_EQ(0x02, spin.machine.BdaByte(0x18) & 0x03) << "left Alt as the program last saw it";

    spin.machine.keyboard().Type("z");
    ASSERT_TRUE(spin.machine.RunTicks(3).ok());
    EXPECT_EQ(0, spin.machine.BdaByte(0x17) & 0x0F);
    EXPECT_EQ(0, spin.machine.BdaByte(0x18) & 0x03);
    EXPECT_EQ((std::vector<uint16_t>{0x2C7A}), BiosBuffer(spin.machine)) << "z, not Alt-Z";
}

// A program waiting for a key in the BIOS: the keyboard wrapper's idle call
// brings the pop-up, and the wait goes on afterwards.
TEST(PopUp, WhileAProgramWaitsForAKeyInTheBios)
{
    Machine machine;
    ASSERT_TRUE(RunBelowFixture(machine, "WAITKEY.COM", kMarkKeyWait));
    Fixture fixture = FindFixture(machine);
    ASSERT_TRUE(machine.RunTicks(2).ok());
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(3).ok());
    PopUpLog log = fixture.Log();
    ASSERT_EQ(1, log.popups);
    EXPECT_EQ(0x28, log.path);
    EXPECT_EQ(0, log.indos);
    EXPECT_EQ(machine.dos().Programs()[1].psp, log.interrupted_psp);
    EXPECT_FALSE(machine.dos().Programs()[1].finished);
    machine.keyboard().Type("z");
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ("key 2C7A\r\n", machine.dos().Programs()[1].output);
}

// A routine of the resident program (interrupt 60h) holds the program's
// stack when the hot key comes: the pop-up runs below it, and the routine
// finds its own stack as it left it.
TEST(PopUp, InsideARoutineOfTheProgramBelowItsStack)
{
    Machine machine;
    ASSERT_TRUE(RunBelowFixture(machine, "CALL60.COM", kMarkRoutineCall));
    Fixture fixture = FindFixture(machine);
    ASSERT_TRUE(machine.RunTicks(2).ok());
    machine.keyboard().Press("Alt-C");
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    PopUpLog log = fixture.Log();
    ASSERT_EQ(1, log.popups);
    EXPECT_EQ(0x08, log.path);
    EXPECT_EQ(machine.dos().Programs()[1].psp, log.interrupted_psp);
    EXPECT_EQ(fixture.psp, log.frame_ss);  // interrupted on the program's stack
    EXPECT_LT(log.sp, log.routine_sp);
    EXPECT_LT(log.routine_sp, log.popup_stack);
    EXPECT_EQ(0x1234, log.routine_canary);
    EXPECT_EQ("ax 600D\r\n", machine.dos().Programs()[1].output);
    // Nothing is left holding the stack: the next pop-up switches again.
    // While it runs, the routine, entered on a stack that is not the
    // program's, declines instead of moving onto the pop-up's.
    fixture.SetMode(kModeForeignStack);
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(4).ok());
    EXPECT_EQ(2, fixture.PopUps());
    EXPECT_EQ(machine.dos().ShellPsp(), fixture.Log().interrupted_psp);
    EXPECT_GT(fixture.Log().sp, log.routine_sp);
    EXPECT_EQ(0x1234, fixture.Log().foreign_ax);
    // Once the pop-up is over the routine runs again.
    machine.dos().AddProgram(ProgramPath("CALL60.COM"));
    result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ("ax 600D\r\n", machine.dos().Programs()[2].output);
}

// The same wait while DOS is busy (as for a program's BIOS call from inside
// DOS, a critical-error handler's for instance; here InDOS is raised by
// hand): the keyboard wrapper's idle call does not start the pop-up, the
// ticks count the request down and it lapses.
TEST(PopUp, WaitForAKeyInsideDosDoesNotPopUp)
{
    Machine machine;
    ASSERT_TRUE(RunBelowFixture(machine, "WAITKEY.COM", kMarkKeyWait));
    Fixture fixture = FindFixture(machine);
    ASSERT_TRUE(machine.RunTicks(2).ok());
    uint32_t indos = machine.dos().InDosAddress();
    ASSERT_EQ(0, machine.cpu().Read8(indos));
    machine.cpu().Write8(indos, 1);
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunUntil([&] { return fixture.Countdown() != 0; }).ok());
    // Ticks that find the program inside the BIOS's keyboard check do not
    // count, so the request takes more than 18 ticks to lapse.
    uint64_t end = machine.Ticks() + 100;
    ASSERT_TRUE(machine.RunUntil([&] { return fixture.Countdown() == 0 || machine.Ticks() >= end; }).ok());
    EXPECT_EQ(0, fixture.Countdown());
    EXPECT_EQ(0, fixture.PopUps());
    machine.cpu().Write8(indos, 0);
    ASSERT_TRUE(machine.RunTicks(5).ok());
    EXPECT_EQ(0, fixture.PopUps());
    machine.keyboard().Type("z");
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ("key 2C7A\r\n", machine.dos().Programs()[1].output);
}

struct DosBusyCase {
    uint32_t busy_ticks;
    bool pops_up;
};

class PopUpWhileDosIsBusy : public ::testing::TestWithParam<DosBusyCase> {};

// A disk function keeps DOS busy: each tick counts the request down; it
// pops up when DOS is free within 18 ticks and lapses otherwise.
TEST_P(PopUpWhileDosIsBusy, WaitsAtMostEighteenTicks)
{
    Settings settings;
    settings.disk_busy_ticks = GetParam().busy_ticks;
    Machine machine(settings);
    ASSERT_TRUE(RunBelowFixture(machine, "BUSYDOS.COM", kMarkDosBusyStart));
    Fixture fixture = FindFixture(machine);
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunUntil([&] { return fixture.Countdown() == 18; }).ok());
    uint64_t armed = machine.Ticks();
    ASSERT_TRUE(machine.RunUntil([&] { return machine.Ticks() >= armed + 6; }).ok());
    EXPECT_EQ(0, fixture.PopUps()) << "popped up while DOS was busy";
    EXPECT_NE(0, machine.dos().InDos());
    uint16_t countdown = fixture.Countdown();
    EXPECT_GT(countdown, 0);
    EXPECT_LT(countdown, 18);
    if (!GetParam().pops_up) {
        // One less on each busy tick: the request lapses 18 ticks after the
        // key.
        ASSERT_TRUE(machine.RunUntil([&] { return fixture.Countdown() == 0; }).ok());
        EXPECT_EQ(0, fixture.PopUps());
        uint64_t lapsed = machine.Ticks() - armed;
        EXPECT_TRUE(lapsed == 17 || lapsed == 18) << lapsed << " ticks";
    }

    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_TRUE(machine.RunTicks(10).ok());  // at the prompt: the idle call
    EXPECT_EQ(0, fixture.Countdown());
    if (GetParam().pops_up) {
        ASSERT_EQ(1, fixture.PopUps());
        EXPECT_GT(MarkAt(machine, kMarkPopUp), MarkAt(machine, kMarkDosBusyEnd));
    } else {
        EXPECT_EQ(0, fixture.PopUps()) << "the request did not lapse";
    }
}

INSTANTIATE_TEST_SUITE_P(BusyTicks, PopUpWhileDosIsBusy,
                         ::testing::Values(DosBusyCase{10, true}, DosBusyCase{30, false}),
                         [](const ::testing::TestParamInfo<DosBusyCase>& info) {
                             return "Busy" + std::to_string(info.param.busy_ticks);
                         });

// A long BIOS disk service freezes the countdown: the pop-up comes after it,
// however long it took.
TEST(PopUp, WaitsForAWrappedBiosService)
{
    Settings settings;
    settings.disk_busy_ticks = 40;
    Machine machine(settings);
    ASSERT_TRUE(RunBelowFixture(machine, "BUSYBIOS.COM", kMarkBiosBusyStart));
    Fixture fixture = FindFixture(machine);
    machine.keyboard().Press("Alt-C");
    uint64_t pressed = machine.Ticks();
    ASSERT_TRUE(machine.RunUntil([&] { return machine.Ticks() >= pressed + 25; }).ok());
    EXPECT_EQ(0, fixture.PopUps());
    EXPECT_EQ(1, fixture.Busy());
    EXPECT_EQ(18, fixture.Countdown());

    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_TRUE(machine.RunTicks(5).ok());
    ASSERT_EQ(1, fixture.PopUps());
    EXPECT_GT(MarkAt(machine, kMarkPopUp), MarkAt(machine, kMarkBiosBusyEnd));
    // The count came down again: the next hot key pops up at once.
    machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(machine.RunTicks(3).ok());
    EXPECT_EQ(2, fixture.PopUps());
}

// A request of the program from inside the pop-up starts the next one once
// this one is over, and sets its flag; a second request while it is pending
// is refused.
TEST(PopUp, RequestFromThePopUpStartsItAgain)
{
    SpinningMachine spin;
    ASSERT_TRUE(spin.Start());
    spin.fixture.SetRequests(1);
    spin.machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(spin.RunPopUps(2, 40)) << spin.fixture.PopUps() << " pop-ups, countdown " << spin.fixture.Countdown()
                                        << " results " << spin.fixture.Log().request_results[0] << " "
                                        << spin.fixture.Log().request_results[1];
    PopUpLog log = spin.fixture.Log();
    EXPECT_EQ(-1, log.request_results[0]);
    EXPECT_EQ(0, log.request_results[1]);
    EXPECT_EQ(0xFFFF, log.request_flag);  // set when the second pop-up started
    EXPECT_NE(0, spin.machine.cpu().Read16(spin.fixture.State(kStateRequestFlag)));
    // Nothing more is pending.
    ASSERT_TRUE(spin.machine.RunTicks(10).ok());
    EXPECT_EQ(2, spin.fixture.PopUps());
    // The hot key replaces the request's flag.
    spin.machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(spin.RunPopUps(3, 40));
    EXPECT_EQ(0, spin.machine.cpu().Read16(spin.fixture.State(kStateRequestFlag)));
    ASSERT_TRUE(spin.Release().ok());
    ExpectProgramPassed(spin.machine.dos().Programs()[1]);
}

// While the trap is on, Ctrl+C and Ctrl-Break are only counted; a hot key
// during the pop-up is dropped; after the trap goes off both vectors are
// back and Ctrl+C reaches the BIOS again.
TEST(BreakTrap, SwallowsBreakKeysWhileThePopUpRuns)
{
    SpinningMachine spin;
    ASSERT_TRUE(spin.Start());
    spin.fixture.SetMode(kModeKeys);
    pcsim::FarPointer keyboard = spin.machine.Vector(0x09), brk = spin.machine.Vector(0x1B);
    uint16_t kseg = spin.machine.dos().KernelSegment();
    uint32_t break_flag = pcsim::Linear(kseg, spin.machine.cpu().Read16(pcsim::Linear(kseg, 0x28)));

    ASSERT_TRUE(spin.machine.keyboard().TypeScript("{Alt-C}{wait 3}{Ctrl-C}{Ctrl-Break}a{Alt-C}{Ctrl-Alt-C}{wait 3}q"));
    ASSERT_TRUE(spin.RunPopUps(1));
    PopUpLog log = spin.fixture.Log();
    EXPECT_EQ(3, log.break_count);
    std::vector<uint16_t> chars;
    for (uint16_t i = 0; i < log.key_count; ++i) {
        EXPECT_NE(0x03, log.keys[i] & 0xFF) << "Ctrl+C reached the program";
        if (log.keys[i] & 0xFF) chars.push_back(log.keys[i]);
    }
    EXPECT_EQ((std::vector<uint16_t>{0x1E61, 0x1071}), chars);
    EXPECT_EQ(0, spin.machine.cpu().Read8(break_flag)) << "DOS saw Ctrl-Break";

    EXPECT_EQ(keyboard.offset, log.vectors_before[0]);
    EXPECT_EQ(keyboard.segment, log.vectors_before[1]);
    EXPECT_EQ((std::vector<uint16_t>{log.trap_handlers[0], spin.fixture.psp, log.trap_handlers[1], spin.fixture.psp}),
              std::vector<uint16_t>(log.vectors_on, log.vectors_on + 4));
    EXPECT_EQ(std::vector<uint16_t>(log.vectors_before, log.vectors_before + 4),
              std::vector<uint16_t>(log.vectors_after, log.vectors_after + 4));
    EXPECT_EQ(keyboard, spin.machine.Vector(0x09));
    EXPECT_EQ(brk, spin.machine.Vector(0x1B));

    // The hot key pressed during the pop-up was dropped.
    ASSERT_TRUE(spin.machine.RunTicks(10).ok());
    EXPECT_EQ(1, spin.fixture.PopUps());
    EXPECT_EQ(0, spin.fixture.Countdown());
    EXPECT_TRUE(BiosBuffer(spin.machine).empty());
    spin.machine.keyboard().Press("Ctrl-C");
    ASSERT_TRUE(spin.machine.RunTicks(5).ok());
    EXPECT_EQ((std::vector<uint16_t>{0x2E03}), BiosBuffer(spin.machine));
}

// A routine that leaves the trap on: the return switches it off, so the
// interrupted program gets both vectors back and Ctrl+C reaches the BIOS.
TEST(BreakTrap, IsOffAfterTheReturnWhenTheRoutineLeftItOn)
{
    SpinningMachine spin;
    ASSERT_TRUE(spin.Start());
    spin.fixture.SetMode(kModeTrapLeftOn);
    pcsim::FarPointer keyboard = spin.machine.Vector(0x09), brk = spin.machine.Vector(0x1B);
    spin.machine.keyboard().Press("Alt-C");
    ASSERT_TRUE(spin.RunPopUps(1));
    ASSERT_TRUE(spin.machine.RunTicks(5).ok());
    EXPECT_EQ(keyboard, spin.machine.Vector(0x09));
    EXPECT_EQ(brk, spin.machine.Vector(0x1B));
    spin.machine.keyboard().Press("Ctrl-C");
    ASSERT_TRUE(spin.machine.RunTicks(5).ok());
    EXPECT_EQ((std::vector<uint16_t>{0x2E03}), BiosBuffer(spin.machine));
}

struct TerminateCase {
    bool kernel;
    int exit_code;
};

class Function00 : public ::testing::TestWithParam<TerminateCase> {};

// Function 00h under the kernel is carried out as 4Ch with AL as it was.
TEST_P(Function00, EndsThroughFunction4C)
{
    Machine machine;
    if (GetParam().kernel) machine.dos().AddProgram(ProgramPath("POPFIX.COM"));
    machine.dos().AddProgram(ProgramPath("TERMAL.COM"));
    pcsim::RunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << result.message;
    const pcsim::ProgramRun& run = machine.dos().Programs().back();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(GetParam().exit_code, run.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Kernel, Function00, ::testing::Values(TerminateCase{true, 7}, TerminateCase{false, 0}),
                         [](const ::testing::TestParamInfo<TerminateCase>& info) {
                             return info.param.kernel ? std::string("Resident") : std::string("Alone");
                         });

}  // namespace
