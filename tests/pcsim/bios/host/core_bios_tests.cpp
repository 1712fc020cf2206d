// The core BIOS against what a PC's BIOS does: unexpected interrupts, the
// tick count and midnight, the slow disk, vectors hooked in front of the
// BIOS's, the services of a PC without disks or printer, the system wait,
// the serial service's waits, the real-time clock and print screen.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pcsim/bios/core_bios.h"
#include "pcsim/chips/pic.h"
#include "tests/pcsim/machine/host/machine_fixture.h"

namespace pcsim {
namespace {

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

// The deadline a waiting service keeps on the caller's stack runs round
// from the start of the stack segment to its top when the caller's SP is
// small; the wait still ends on time (the bytes past the segment are code,
// which read as a deadline would never come).
TEST_F(MachineTest, WaitingServicesFindTheirDeadlineOnAStackThatWrapsRoundItsSegment)
{
    settings.tick_limit = 400;
    PowerOn();
    FakeUart uart;
    uart.Attach(cpu());
    struct Case {
        const char* what;
        uint8_t vector;
        uint16_t ax, cx, dx;
        uint16_t sp;
    };
    const Case cases[] = {
        {"int 15h: wait a second", 0x15, 0x8600, 0x000F, 0x4240, 0x000A},
        {"int 14h: receive, nothing comes", 0x14, 0x0200, 0, 0, 0x000A},
        {"int 15h, an odd SP: a word of it across the wrap", 0x15, 0x8600, 0x000F, 0x4240, 0x000B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartBytes({0xCD, c.vector, 0xE6, 0xE1});
        cpu().Set(Reg::SS, kCodeSegment - 0x1000);
        cpu().Set32(Reg::SP, c.sp);
        cpu().Write16(Linear(kCodeSegment - 0x1000, 0), 0xFFFF);  // left there before
        cpu().Set(Reg::AX, c.ax);
        cpu().Set(Reg::CX, c.cx);
        cpu().Set(Reg::DX, c.dx);
        cpu().Set32(Reg::FLAGS, 0x0202);
        uint32_t before = TickCount();
        RunResult result = machine->Run();
        ASSERT_TRUE(result.ok()) << result.message;
        uint32_t elapsed = TickCount() - before;
        EXPECT_GE(elapsed, 18u);
        EXPECT_LE(elapsed, 19u);
        EXPECT_EQ(c.sp, cpu().Get(Reg::SP));
    }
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

}  // namespace
}  // namespace pcsim
