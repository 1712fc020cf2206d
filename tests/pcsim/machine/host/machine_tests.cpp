// The machine core against what the PC's chips and BIOS do: interrupt
// priority and masking, the timer and its ticks, the speaker's tones, HLT,
// the slow disk, vector chaining, the BIOS services and the run limits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "pcsim/bios/core_bios.h"
#include "pcsim/machine.h"
#include "pcsim/chips/pic.h"
#include "pcsim/chips/pit.h"
#include "tests/support/dos/test_ports.h"

extern "C" const unsigned char machine_snippets[], machine_snippets_end[];

namespace pcsim {
namespace {

constexpr uint16_t kSnippetSegment = 0x6000;
constexpr uint16_t kCodeSegment = 0x5000;  // for code written as bytes
constexpr uint16_t kResults = 0x3000;

enum Snippet {
    kCountSequence, kIrqPriority, kIrqMask, kMidnight, kTones, kHltIdle, kSlowDisk,
    kChaining, kPitRate, kPitLatch, kBusyLoop, kRefreshBit, kHltCli, kTonesOneMode, kSlavePriority,
};

class MachineTest : public ::testing::Test {
protected:
    Settings settings;
    std::unique_ptr<Machine> machine;
    std::function<void(uint8_t)> host_action;

    Cpu& cpu() { return machine->cpu(); }

    void PowerOn()
    {
        machine = std::make_unique<Machine>(settings);
        Cpu& c = cpu();
        c.MapPort(TEST_PORT_STOP, nullptr, [&c](uint16_t, uint8_t) { c.RequestStop(); });
        c.MapPort(TEST_PORT_HOST, nullptr, [this](uint16_t, uint8_t v) {
            if (host_action) host_action(v);
        });
    }

    void StartAt(uint16_t segment, uint16_t offset)
    {
        Cpu& c = cpu();
        for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) c.Set(r, segment);
        c.Set32(Reg::SP, 0xFFF0);
        c.Set32(Reg::IP, offset);
        c.Set32(Reg::FLAGS, 0x0002);
    }

    // Loads the snippet image and starts snippet `entry`.
    void Start(Snippet entry)
    {
        if (!machine) PowerOn();
        uint32_t size = static_cast<uint32_t>(machine_snippets_end - machine_snippets);
        cpu().WriteBlock(Linear(kSnippetSegment, 0), machine_snippets, size);
        StartAt(kSnippetSegment, static_cast<uint16_t>(machine_snippets[2 * entry] | machine_snippets[2 * entry + 1] << 8));
    }

    // Starts code given as bytes; it should end with OUT E1h (E6 E1).
    void StartBytes(std::vector<uint8_t> code)
    {
        if (!machine) PowerOn();
        cpu().WriteBlock(Linear(kCodeSegment, 0), code.data(), static_cast<uint32_t>(code.size()));
        StartAt(kCodeSegment, 0);
    }

    // Calls interrupt `vector` with the registers given; returns the result
    // of the run (the registers are then the interrupt's results).
    RunResult CallInterrupt(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
    {
        StartBytes({0xCD, vector, 0xE6, 0xE1});
        cpu().Set(Reg::AX, ax);
        cpu().Set(Reg::BX, bx);
        cpu().Set(Reg::CX, cx);
        cpu().Set(Reg::DX, dx);
        cpu().Set32(Reg::FLAGS, 0x0202);
        return machine->Run();
    }

    uint16_t Result(int index) { return cpu().Read16(Linear(kSnippetSegment, static_cast<uint16_t>(kResults + 2 * index))); }

    std::vector<int> MarkValues()
    {
        std::vector<int> values;
        for (const auto& m : machine->Marks()) values.push_back(m.value);
        return values;
    }
    uint64_t MarkAt(int value)
    {
        for (const auto& m : machine->Marks())
            if (m.value == value) return m.instruction;
        ADD_FAILURE() << "no mark " << value;
        return 0;
    }
    uint32_t TickCount() { return machine->BdaWord(0x6C) | static_cast<uint32_t>(machine->BdaWord(0x6E)) << 16; }
};

TEST_F(MachineTest, CountsEveryInstructionExactly)
{
    Start(kCountSequence);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    // CLI, MOV, ten LOOPs, MOV, OUT.
    EXPECT_EQ(MarkAt(1), 14u);
    EXPECT_EQ(MarkAt(2) - MarkAt(1), 4u);
    EXPECT_EQ(machine->Clock(), machine->Instructions());
}

TEST_F(MachineTest, HigherPriorityNestsAndLowerWaitsForEndOfInterrupt)
{
    PowerOn();
    host_action = [this](uint8_t v) {
        if (v == 1) machine->pic().Raise(4);
        if (v == 2) {
            machine->pic().Raise(5);
            machine->pic().Raise(3);
        }
    };
    Start(kIrqPriority);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    // IRQ 3 interrupts the IRQ 4 handler at once; IRQ 5 comes right after
    // IRQ 4's end of interrupt, not before.
    EXPECT_EQ(MarkValues(), (std::vector<int>{0x41, 0x31, 0x42, 0x51, 0x43}));
    EXPECT_EQ(machine->pic().Isr(), 0);
}

TEST_F(MachineTest, MaskedRequestWaitsAndUnmaskedOneWaitsForInterruptFlagAndShadow)
{
    PowerOn();
    host_action = [this](uint8_t) { machine->pic().Raise(3); };
    Start(kIrqMask);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(MarkValues(), (std::vector<int>{1, 2, 0x33, 3}));
    // After MARK 2: STI, NOP (the shadow of STI), then the handler's PUSH,
    // MOV and OUT.
    EXPECT_EQ(MarkAt(0x33) - MarkAt(2), 5u);
}

TEST_F(MachineTest, SecondControllerComesInAtTheCascadeLevel)
{
    PowerOn();
    host_action = [this](uint8_t) {
        machine->pic().Raise(3);
        machine->slave_pic().Raise(2);
    };
    Start(kSlavePriority);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(MarkValues(), (std::vector<int>{0x72, 0x33}));
    EXPECT_EQ(machine->pic().Isr(), 0);
    EXPECT_EQ(machine->slave_pic().Isr(), 0);
}

TEST_F(MachineTest, UnexpectedInterruptOnTheSecondControllerIsMaskedThere)
{
    PowerOn();
    EXPECT_EQ(machine->Vector(0x72).segment, rom::kSegment);
    cpu().PortOut(0xA1, 0xFB);  // unmask IRQ 10
    machine->slave_pic().Raise(2);
    StartBytes({0xFB, 0x90, 0x90, 0xE6, 0xE1});
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(machine->BdaByte(0x6B), 0x04);
    EXPECT_EQ(machine->slave_pic().Imr(), 0xFF);
    EXPECT_EQ(machine->slave_pic().Isr(), 0);
    EXPECT_EQ(machine->pic().Isr(), 0);
    EXPECT_EQ(machine->pic().Imr() & 0x04, 0);  // the cascade stays open
}

TEST_F(MachineTest, PicCommandsThroughPorts)
{
    PowerOn();
    Pic& pic = machine->pic();
    Cpu& c = cpu();
    c.PortOut(0x21, 0x00);
    pic.Raise(3);
    pic.Raise(4);
    c.PortOut(0x20, 0x0A);  // OCW3: read IRR
    EXPECT_EQ(c.PortIn(0x20), 0x18);
    EXPECT_EQ(pic.Acknowledge(), 0x0B);
    EXPECT_FALSE(pic.Deliverable());  // IRQ 4 is below the level in service
    c.PortOut(0x20, 0x0B);            // OCW3: read ISR
    EXPECT_EQ(c.PortIn(0x20), 0x08);
    c.PortOut(0x20, 0x63);  // specific EOI, level 3
    EXPECT_TRUE(pic.Deliverable());
    EXPECT_EQ(pic.Acknowledge(), 0x0C);
    c.PortOut(0x20, 0x20);  // non-specific EOI
    EXPECT_EQ(c.PortIn(0x20), 0x00);
    // Masked levels stay in the IRR.
    c.PortOut(0x21, 0x04);
    EXPECT_EQ(c.PortIn(0x21), 0x04);
    pic.Raise(2);
    EXPECT_FALSE(pic.Deliverable());
    c.PortOut(0x20, 0x0A);
    EXPECT_EQ(c.PortIn(0x20), 0x04);
    // A new initialisation sequence moves the vectors and clears the mask.
    c.PortOut(0x20, 0x11);
    c.PortOut(0x21, 0x50);
    c.PortOut(0x21, 0x04);
    c.PortOut(0x21, 0x01);
    EXPECT_EQ(c.PortIn(0x21), 0x00);
    EXPECT_EQ(pic.Acknowledge(), 0x52);
}

TEST_F(MachineTest, UnexpectedInterruptIsMaskedAndRecordedByTheBios)
{
    PowerOn();
    cpu().PortOut(0x21, 0xDC);  // unmask IRQ 5 too
    machine->pic().Raise(5);
    StartBytes({0xFB, 0x90, 0x90, 0xE6, 0xE1});  // STI, NOP, NOP, stop
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(machine->BdaByte(0x6B), 0x20);
    EXPECT_EQ(machine->pic().Imr() & 0x20, 0x20);
    EXPECT_EQ(machine->pic().Isr(), 0);
}

TEST_F(MachineTest, TickCountRollsOverAtMidnight)
{
    PowerOn();
    cpu().Write16(0x46C, 0x00AE);
    cpu().Write16(0x46E, 0x0018);
    Start(kMidnight);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(machine->Ticks(), 2u);
    EXPECT_EQ(Result(0) & 0xFF, 1);  // AL: the midnight flag
    EXPECT_EQ(Result(1), 0);         // CX:DX just past midnight
    EXPECT_EQ(Result(2), 0);
    EXPECT_EQ(Result(3) & 0xFF, 0);  // the first read cleared it
    EXPECT_EQ(machine->BdaByte(0x70), 0);
}

TEST_F(MachineTest, RunTicksCountsBiosTicks)
{
    PowerOn();
    StartBytes({0xFB, 0xEB, 0xFE});  // STI; JMP $
    uint32_t before = TickCount();
    RunResult r = machine->RunTicks(1);
    ASSERT_TRUE(r.ok()) << r.message;
    uint32_t after_one = TickCount();
    r = machine->RunTicks(50);
    ASSERT_EQ(r.kind, RunResult::Kind::Elapsed);
    EXPECT_EQ(TickCount() - after_one, 50u);
    EXPECT_EQ(machine->Ticks(), 51u);
    EXPECT_LE(after_one - before, 1u);
}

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

TEST_F(MachineTest, HltIdlesUntilTheNextInterrupt)
{
    Start(kHltIdle);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_LT(MarkAt(2) - MarkAt(1), 40u);  // HLT, the tick handler, MOV, OUT
    EXPECT_GE(machine->Clock(), settings.instructions_per_tick);
    EXPECT_EQ(machine->Ticks(), 1u);
}

TEST_F(MachineTest, HltWithInterruptsDisabledEndsTheRun)
{
    Start(kHltCli);
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::Halted);
    EXPECT_NE(r.message.find("interrupts disabled"), std::string::npos) << r.message;
}

TEST_F(MachineTest, SlowDiskKeepsTheCallInsideTheBiosWithInterruptsArriving)
{
    for (uint32_t busy : {0u, 5u}) {
        SCOPED_TRACE(busy);
        settings.disk_busy_ticks = busy;
        machine.reset();
        Start(kSlowDisk);
        RunResult r = machine->Run();
        ASSERT_TRUE(r.ok()) << r.message;
        uint16_t elapsed = static_cast<uint16_t>(Result(3) - Result(0));
        EXPECT_EQ(Result(1) & flag::CF, 0);  // reset succeeds
        EXPECT_EQ(Result(2) >> 8, 0);
        if (busy == 0) {
            EXPECT_EQ(elapsed, 0);
            EXPECT_EQ(Result(4), 0);
        } else {
            EXPECT_GE(elapsed, busy);
            EXPECT_LE(elapsed, busy + 1);
            EXPECT_GE(Result(4), busy - 1);  // ticks that found the BIOS running
        }
    }
}

TEST_F(MachineTest, HookedVectorsChainByFarCallAndFarJump)
{
    PowerOn();
    FarPointer bios11 = machine->Vector(0x11);
    EXPECT_EQ(bios11.segment, rom::kSegment);
    EXPECT_EQ(machine->Vector(0x08), (FarPointer{rom::kSegment, machine->CoreEntry(kEntryInt08)}));
    Start(kChaining);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(Result(0), machine->BdaWord(0x10));  // through the far call
    EXPECT_EQ(Result(1), 640);                     // through the far jump
    EXPECT_EQ(Result(2), 2);
    EXPECT_EQ(Result(3), 0x5A5A);
    EXPECT_EQ(machine->Vector(0x11).segment, kSnippetSegment);
}

struct ServiceCase {
    const char* what;
    uint8_t vector;
    uint16_t ax, bx, cx, dx;
    std::vector<std::pair<Reg, uint16_t>> expected;
    int carry;  // -1: not looked at
};

TEST_F(MachineTest, BiosServicesAnswerAsOnAPcWithoutDisksOrPrinter)
{
    const std::vector<ServiceCase> cases = {
        {"equipment: VGA, two serial ports", 0x11, 0, 0, 0, 0, {{Reg::AX, 0x0400}}, -1},
        {"memory size", 0x12, 0, 0, 0, 0, {{Reg::AX, 640}}, -1},
        {"disk reset", 0x13, 0x0000, 0, 0, 0x0000, {{Reg::AX, 0x0000}}, 0},
        {"diskette read: not ready", 0x13, 0x0201, 0, 1, 0x0000, {{Reg::AX, 0x8000}}, 1},
        {"status of that read", 0x13, 0x0100, 0, 0, 0x0000, {{Reg::AX, 0x8000}}, 1},
        {"fixed disk read: no such drive", 0x13, 0x0201, 0, 1, 0x0080, {{Reg::AX, 0x0100}}, 1},
        {"fixed disk parameters", 0x13, 0x0800, 0, 0, 0x0080, {{Reg::AX, 0x0100}}, 1},
        {"disk type: no drive", 0x13, 0x1500, 0, 0, 0x0080, {{Reg::AX, 0x0000}}, 0},
        {"serial status of a port without address", 0x14, 0x0300, 0, 0, 2, {{Reg::AX, 0x8000}}, -1},
        {"serial send to it: time-out", 0x14, 0x0141, 0, 0, 3, {{Reg::AX, 0x8041}}, -1},
        {"printer status: time-out", 0x17, 0x0200, 0, 0, 0, {{Reg::AX, 0x0100}}, -1},
        {"unsupported system function", 0x15, 0xC000, 0, 0, 0, {{Reg::AX, 0x8600}}, 1},
        {"keyboard intercept passes the key", 0x15, 0x4F1E, 0, 0, 0, {{Reg::AX, 0x4F1E}}, 1},
        {"no extended memory", 0x15, 0x8800, 0, 0, 0, {{Reg::AX, 0x0000}}, 0},
        {"wait 100 ms", 0x15, 0x8600, 0, 0x0001, 0x86A0, {{Reg::AX, 0x0000}}, 0},
        {"real-time clock date", 0x1A, 0x0400, 0, 0, 0, {{Reg::CX, 0x1992}, {Reg::DX, 0x0601}}, 0},
        {"real-time clock time", 0x1A, 0x0200, 0, 0, 0, {{Reg::CX, 0x0800}}, 0},
    };
    PowerOn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = CallInterrupt(c.vector, c.ax, c.bx, c.cx, c.dx);
        ASSERT_TRUE(r.ok()) << r.message;
        for (const auto& [reg, value] : c.expected) EXPECT_EQ(cpu().Get(reg), value);
        if (c.carry >= 0) {
            EXPECT_EQ(cpu().Flag(flag::CF), c.carry == 1);
        }
        EXPECT_TRUE(cpu().Flag(flag::IF));
    }
}

TEST_F(MachineTest, SystemWaitTakesItsTimeWithInterruptsEnabled)
{
    PowerOn();
    uint32_t before = TickCount();
    ASSERT_TRUE(CallInterrupt(0x15, 0x8600, 0, 0x000F, 0x4240).ok());  // one second
    uint32_t elapsed = TickCount() - before;
    EXPECT_GE(elapsed, 18u);
    EXPECT_LE(elapsed, 19u);
}

// A stand-in UART at 3F8h for the BIOS serial service: the line status
// has the transmitter empty and a received character when one is there; the
// modem status lines are whatever the test sets.
struct FakeUart {
    bool data_ready = false;
    uint8_t modem_status = 0x30;  // DSR, CTS
    std::vector<uint8_t> sent;
    uint8_t mcr = 0;

    void Attach(Cpu& cpu)
    {
        cpu.MapPorts(0x3F8, 0x3FF, [this](uint16_t port) -> uint8_t {
            switch (port - 0x3F8) {
            case 0: data_ready = false; return 'Z';
            case 5: return static_cast<uint8_t>(0x60 | (data_ready ? 1 : 0));
            case 6: return modem_status;
            default: return 0;
            }
        }, [this](uint16_t port, uint8_t value) {
            if (port == 0x3F8) sent.push_back(value);
            if (port == 0x3FC) mcr = value;
        });
    }
};

TEST_F(MachineTest, SerialServiceWaitsForTheLineUpToItsTimeOut)
{
    PowerOn();
    FakeUart uart;
    uart.Attach(cpu());

    // A character that comes 3 ticks later is received then.
    machine->At(machine->Clock() + 3 * settings.instructions_per_tick, [&] { uart.data_ready = true; });
    uint64_t before = machine->Ticks();
    ASSERT_TRUE(CallInterrupt(0x14, 0x0200, 0, 0, 0).ok());
    EXPECT_EQ(cpu().Get(Reg::AX), 0x005A);
    EXPECT_EQ(machine->Ticks() - before, 3u);
    EXPECT_EQ(uart.mcr, 0x01);  // DTR

    // Nothing comes: time-out after the port's second.
    before = machine->Ticks();
    ASSERT_TRUE(CallInterrupt(0x14, 0x0200, 0, 0, 0).ok());
    EXPECT_EQ(cpu().GetHigh(Reg::AX) & 0x80, 0x80);
    EXPECT_GE(machine->Ticks() - before, 18u);
    EXPECT_LE(machine->Ticks() - before, 19u);

    // Sending with DSR and CTS on goes at once.
    ASSERT_TRUE(CallInterrupt(0x14, 0x0141, 0, 0, 0).ok());
    EXPECT_EQ(cpu().Get(Reg::AX), 0x6041);
    EXPECT_EQ(uart.sent, std::vector<uint8_t>{0x41});
    EXPECT_EQ(uart.mcr, 0x03);  // DTR, RTS

    // Without CTS it times out and nothing is sent.
    uart.modem_status = 0x20;
    ASSERT_TRUE(CallInterrupt(0x14, 0x0142, 0, 0, 0).ok());
    EXPECT_EQ(cpu().Get(Reg::AX), 0xE042);
    EXPECT_EQ(uart.sent.size(), 1u);

    // Status: line status in AH, modem status in AL.
    ASSERT_TRUE(CallInterrupt(0x14, 0x0300, 0, 0, 0).ok());
    EXPECT_EQ(cpu().Get(Reg::AX), 0x6020);
}

TEST_F(MachineTest, RealTimeClockRunsAndRollsTheDate)
{
    PowerOn();
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0500, 0, 0x1999, 0x1231).ok());
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0300, 0, 0x2359, 0x5900).ok());
    StartBytes({0xFB, 0xEB, 0xFE});
    ASSERT_TRUE(machine->RunTicks(40).ok());  // 2.2 seconds
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0400).ok());
    EXPECT_EQ(cpu().Get(Reg::CX), 0x2000);
    EXPECT_EQ(cpu().Get(Reg::DX), 0x0101);
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0200).ok());
    EXPECT_EQ(cpu().Get(Reg::CX), 0x0000);
    EXPECT_EQ(cpu().GetHigh(Reg::DX), 0x01);
    // The tick count is set and read back through int 1Ah too.
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0100, 0, 0x0012, 0x3456).ok());
    ASSERT_TRUE(CallInterrupt(0x1A, 0x0000).ok());
    EXPECT_EQ(cpu().Get(Reg::CX), 0x0012);
    EXPECT_EQ(cpu().Get(Reg::DX), 0x3456);
}

TEST_F(MachineTest, PrintScreenWithoutPrinterReportsError)
{
    PowerOn();
    ASSERT_TRUE(CallInterrupt(0x05, 0).ok());
    EXPECT_EQ(cpu().Read8(0x500), 0xFF);
}

TEST_F(MachineTest, FaultsAndRestartsEndTheRunWithAMessage)
{
    struct Case {
        std::vector<uint8_t> code;
        RunResult::Kind kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0x31, 0xC0, 0xF6, 0xF0}, RunResult::Kind::Fault, "divide error (interrupt 0) at 5000:0002"},
        {{0x90, 0x0F, 0x0B}, RunResult::Kind::Fault, "invalid opcode (interrupt 6) at 5000:0001"},
        {{0xCD, 0x19}, RunResult::Kind::Reset, "int 19h"},
        {{0xEA, 0x00, 0x00, 0xFF, 0xFF}, RunResult::Kind::Reset, "reset vector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        machine.reset();
        StartBytes(c.code);
        RunResult r = machine->Run();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    }
}

TEST_F(MachineTest, LimitsEndARunThatGoesOnForever)
{
    settings.instruction_limit = 50000;
    StartBytes({0xFB, 0xEB, 0xFE});
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::InstructionLimit);
    EXPECT_EQ(machine->Instructions(), 50000u);
    EXPECT_NE(r.message.find("instruction limit"), std::string::npos);

    settings.instruction_limit = 0;
    settings.tick_limit = 3;
    machine.reset();
    StartBytes({0xFB, 0xF4, 0xEB, 0xFD});  // STI; HLT; JMP back
    r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::TickLimit);
    EXPECT_EQ(machine->Ticks(), 3u);
    EXPECT_LT(machine->Instructions(), 200u);  // idle, not executing
}

TEST_F(MachineTest, PortHandlersSeeTheAddressOfTheirInstruction)
{
    PowerOn();
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    auto record = [&] { seen.emplace_back(cpu().Get(Reg::CS), cpu().Get(Reg::IP)); };
    cpu().MapPort(0xE4, [&](uint16_t) { record(); return uint8_t{0}; }, [&](uint16_t, uint8_t) { record(); });
    // NOP, OUT E4h,AL at 0101h, NOP, IN AL,E4h at 0104h, stop.
    const uint8_t code[] = {0x90, 0xE6, 0xE4, 0x90, 0xE4, 0xE4, 0xE6, 0xE1};
    for (uint16_t segment : {uint16_t{0x0500}, uint16_t{0x5000}}) {
        cpu().WriteBlock(Linear(segment, 0x100), code, sizeof code);
        StartAt(segment, 0x100);
        ASSERT_TRUE(machine->Run().ok());
    }
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(seen, (std::vector<P>{{0x0500, 0x0101}, {0x0500, 0x0104}, {0x5000, 0x0101}, {0x5000, 0x0104}}));
}

TEST_F(MachineTest, ScheduledEventsRunAtTheirClock)
{
    PowerOn();
    StartBytes({0xFB, 0xEB, 0xFE});
    uint64_t seen = 0;
    machine->At(12345, [&] { seen = machine->Clock(); });
    ASSERT_TRUE(machine->RunTicks(1).ok());
    EXPECT_EQ(seen, 12345u);
}

// Code the host patches between runs: the new bytes run, also where the
// patch lands in a later 64-byte stretch than the start of the block that
// holds it, and where it lands in the block's first bytes.
TEST_F(MachineTest, CodeTheHostPatchesBetweenRunsRunsAsPatched)
{
    PowerOn();
    // 100 NOPs, MOV AL,imm at 64h, MOV BL,imm at 66h, OUT E1h: one block.
    std::vector<uint8_t> code(100, 0x90);
    for (uint8_t byte : {0xB0, 0x05, 0xB3, 0x06, 0xE6, 0xE1}) code.push_back(byte);
    StartBytes(code);
    struct Patch { uint16_t offset; std::vector<uint8_t> bytes; uint8_t al, bl; };
    const Patch patches[] = {
        {0x00, {}, 5, 6},
        {0x65, {7}, 7, 6},
        {0x67, {9}, 7, 9},
        {0x00, {0xEB, 0x64}, 0, 9},  // JMP SHORT over MOV AL
    };
    for (const Patch& p : patches) {
        if (!p.bytes.empty()) cpu().WriteBlock(Linear(kCodeSegment, p.offset), p.bytes.data(), p.bytes.size());
        StartAt(kCodeSegment, 0);
        cpu().Set(Reg::AX, 0);
        cpu().Set(Reg::BX, 0);
        ASSERT_TRUE(machine->Run().ok());
        EXPECT_EQ(cpu().GetLow(Reg::AX), p.al) << "patch at " << p.offset;
        EXPECT_EQ(cpu().GetLow(Reg::BX), p.bl) << "patch at " << p.offset;
    }
}

// Code the host rewrites before every run is translated again each time:
// some 1.5 GB of translated code over the runs here, more than the
// emulator's own buffer holds.  Left to empty that buffer by itself in the
// middle of a run, the emulator chains a block it has just thrown away and
// the host crashes; the machine must go on and run the code as written.
TEST_F(MachineTest, CodeRewrittenBeforeEveryRunRunsAsWritten)
{
    PowerOn();
    // 200 blocks of INC DX; JMP SHORT to the next, then OUT E1h.
    std::vector<uint8_t> code;
    for (int block = 0; block < 200; ++block)
        for (uint8_t byte : {0x42, 0xEB, 0x00}) code.push_back(byte);
    code.push_back(0xE6);
    code.push_back(0xE1);
    constexpr int kRuns = 12000;
    for (int run = 0; run < kRuns; ++run) {
        StartBytes(code);
        cpu().Set(Reg::DX, static_cast<uint16_t>(run));
        RunResult r = machine->Run();
        ASSERT_TRUE(r.ok()) << r.message << " in run " << run;
        ASSERT_EQ(cpu().Get(Reg::DX), static_cast<uint16_t>(run + 200)) << "in run " << run;
    }
}

}  // namespace
}  // namespace pcsim
