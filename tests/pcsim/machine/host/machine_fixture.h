// The fixture of the tests that run the machine's snippets: a machine with
// the test ports wired (E1h stops the run, E2h calls the test's own action),
// the snippet image (guest/snippets.S) loaded at 6000h, code given as bytes at
// 5000h, calls of an interrupt, and what the run left behind (the snippets'
// results, the marks, the BIOS tick count).  Shared by the tests of the
// machine, of the 8259 and 8253, and of the core BIOS.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "pcsim/machine.h"
#include "tests/support/guest/test_ports.h"

extern "C" const unsigned char machine_snippets[], machine_snippets_end[];

namespace pcsim {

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

}  // namespace pcsim
