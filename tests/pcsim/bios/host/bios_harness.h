// A bare machine for the BIOS tests: no program loaded, the processor
// parked in a HLT loop, and calls into the BIOS made from a few bytes of
// code in low memory that end by writing a mark to port E0h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pcsim/machine.h"

namespace pcsim::testing {

constexpr uint16_t kCodeSegment = 0x1000;
constexpr uint16_t kStackSegment = 0x2000;

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, es = 0;
};

inline Settings QuietSettings()
{
    Settings settings;
    settings.record_port_traffic = false;
    return settings;
}

// Places `code` at 1000:0000 followed by OUT E0h,AL and a HLT loop, loads
// the registers, and runs until the mark (or `ticks` ticks).  Returns false
// when the mark was not reached.
inline bool RunCode(Machine& machine, const std::vector<uint8_t>& code, const Registers& r, uint32_t ticks = 200)
{
    Cpu& cpu = machine.cpu();
    std::vector<uint8_t> bytes = code;
    for (uint8_t b : {0xE6, 0xE0, 0xF4, 0xEB, 0xFD}) bytes.push_back(b);
    // Each piece of code gets a place of its own, so that no translation of
    // an earlier one is ever run in its stead.
    static uint16_t next_place = 0x200;
    uint16_t place = next_place;
    next_place = static_cast<uint16_t>(next_place + ((bytes.size() + 15) & ~15u));
    if (next_place >= 0xF000) next_place = 0x200;
    cpu.WriteBlock(Linear(kCodeSegment, place), bytes.data(), static_cast<uint32_t>(bytes.size()));
    cpu.Set(Reg::CS, kCodeSegment);
    cpu.Set32(Reg::IP, place);
    cpu.Set(Reg::DS, kCodeSegment);
    cpu.Set(Reg::ES, r.es ? r.es : kCodeSegment);
    cpu.Set(Reg::SS, kStackSegment);
    cpu.Set32(Reg::SP, 0xFFFE);
    cpu.Set(Reg::AX, r.ax);
    cpu.Set(Reg::BX, r.bx);
    cpu.Set(Reg::CX, r.cx);
    cpu.Set(Reg::DX, r.dx);
    cpu.Set(Reg::SI, r.si);
    cpu.Set(Reg::DI, r.di);
    cpu.Set(Reg::BP, r.bp);
    cpu.Set32(Reg::FLAGS, 0x0202);
    size_t marks = machine.Marks().size();
    uint64_t end = machine.Ticks() + ticks;
    RunResult result = machine.RunUntil([&] { return machine.Marks().size() > marks || machine.Ticks() >= end; });
    EXPECT_TRUE(result.ok()) << result.message;
    return machine.Marks().size() > marks;
}

// INT n with the registers.
inline bool CallInt(Machine& machine, uint8_t vector, const Registers& r, uint32_t ticks = 200)
{
    return RunCode(machine, {0xCD, vector}, r, ticks);
}

// Lets the machine run (idle in HLT with interrupts enabled) for `ticks`,
// and then until it is back in its idle loop, out of any interrupt handler.
inline void Idle(Machine& machine, uint32_t ticks, bool settle = true)
{
    Cpu& cpu = machine.cpu();
    const uint8_t loop[] = {0xFB, 0xF4, 0xEB, 0xFD};
    cpu.WriteBlock(Linear(kCodeSegment, 0x100), loop, sizeof loop);
    cpu.Set(Reg::CS, kCodeSegment);
    cpu.Set32(Reg::IP, 0x100);
    cpu.Set(Reg::SS, kStackSegment);
    cpu.Set32(Reg::SP, 0xFFFE);
    RunResult result = machine.RunTicks(ticks);
    EXPECT_TRUE(result.ok()) << result.message;
    if (!settle) return;
    result = machine.RunUntil([&cpu] {
        return cpu.Get(Reg::CS) == kCodeSegment && cpu.Get(Reg::IP) >= 0x100 && cpu.Get(Reg::IP) < 0x104;
    });
    EXPECT_TRUE(result.ok()) << result.message;
}

// Runs on from where the processor is, for `ticks`.
inline void RunOn(Machine& machine, uint32_t ticks)
{
    RunResult result = machine.RunTicks(ticks);
    EXPECT_TRUE(result.ok()) << result.message;
}

}  // namespace pcsim::testing
