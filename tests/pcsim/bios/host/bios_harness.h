// A bare machine for the BIOS tests: no program loaded, the processor
// parked in a HLT loop, and calls into the BIOS made from a few bytes of
// code in low memory that end by writing a mark to port E0h; and the calls
// and set-ups the tests of the keyboard and the display share, those of the
// chips and those of their BIOS services alike.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/chips/video.h"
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

// The keyboard: int 16h's reads, the bytes int 09h took from the
// controller, and handlers hooked in front of the BIOS's.

// int 16h 00h / 10h: the key read (the call waits for one).
inline uint16_t ReadKey(Machine& machine, uint8_t function)
{
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    EXPECT_TRUE(CallInt(machine, 0x16, r)) << "int 16h function " << int(function) << " did not return";
    return machine.cpu().Get(Reg::AX);
}

// int 16h 01h / 11h: the key waiting, or -1 (ZF set).
inline int PeekKey(Machine& machine, uint8_t function)
{
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    EXPECT_TRUE(CallInt(machine, 0x16, r));
    if (machine.cpu().Flag(flag::ZF)) return -1;
    return machine.cpu().Get(Reg::AX);
}

// The bytes int 09h read from port 60h, in order.
inline std::vector<uint8_t> BytesRead(Machine& machine)
{
    std::vector<uint8_t> bytes;
    for (const auto& access : machine.PortTraffic())
        if (!access.write && access.port == 0x60) bytes.push_back(access.value);
    return bytes;
}

inline void SetVector(Machine& machine, uint8_t vector, uint16_t segment, uint16_t offset)
{
    machine.cpu().Write16(vector * 4u, offset);
    machine.cpu().Write16(vector * 4u + 2, segment);
}

// Puts a handler into memory; `old_at` is where in it the far jump to the
// previous owner of `vector` takes its address (or -1).
inline void Hook(Machine& machine, uint8_t vector, uint16_t segment, std::vector<uint8_t> code, int old_at)
{
    if (old_at >= 0) {
        FarPointer old = machine.Vector(vector);
        code[old_at] = static_cast<uint8_t>(old.offset);
        code[old_at + 1] = static_cast<uint8_t>(old.offset >> 8);
        code[old_at + 2] = static_cast<uint8_t>(old.segment);
        code[old_at + 3] = static_cast<uint8_t>(old.segment >> 8);
    }
    machine.cpu().WriteBlock(Linear(segment, 0), code.data(), static_cast<uint32_t>(code.size()));
    SetVector(machine, vector, segment, 0);
}

// The display: a machine with one adapter, int 10h calls, and a screen
// filled with a pattern.

inline Settings WithAdapter(Adapter adapter, int rows = 25)
{
    Settings settings = QuietSettings();
    settings.adapter = adapter;
    settings.vga_rows = rows;
    return settings;
}

inline bool Video10(Machine& machine, Registers r) { return CallInt(machine, 0x10, r); }

inline void PrintText(Machine& machine, const std::string& text)
{
    for (char c : text) {
        Registers r;
        r.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
        ASSERT_TRUE(Video10(machine, r));
    }
}

inline void SetCursor(Machine& machine, int row, int column, int page = 0)
{
    Registers r;
    r.ax = 0x0200;
    r.bx = static_cast<uint16_t>(page << 8);
    r.dx = static_cast<uint16_t>((row << 8) | column);
    ASSERT_TRUE(Video10(machine, r));
}

// Fills the page with row letters: row r (0-based) holds 'A'+r with
// attribute r+1.
inline void FillScreen(Machine& machine)
{
    Video& video = machine.video();
    for (int row = 0; row < video.Rows(); ++row)
        for (int column = 0; column < video.Columns(); ++column)
            machine.cpu().Write16(Linear(video.Segment(), static_cast<uint16_t>((row * video.Columns() + column) * 2)),
                                  static_cast<uint16_t>(((row + 1) << 8) | ('A' + row)));
}

inline std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace pcsim::testing
