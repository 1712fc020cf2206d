// BreakTrapOn, BreakTrapOff, BreakCount.
#include "runtime/resident/break_trap.h"
#include <stddef.h>
#include "runtime/core/far_memory.h"

extern "C" {
volatile BreakTrapState BreakTrapCodeState = {0, kBreakTrapOff, {0, 0}, {0, 0}, 0, 0};
}

namespace {

constexpr uint16_t kVector09 = 0x09 * 4;
constexpr uint16_t kVector1B = 0x1B * 4;

VectorAddress ReadVector(uint16_t address)
{
    return VectorAddress{FarRead16(0, address), FarRead16(0, static_cast<uint16_t>(address + 2))};
}

void WriteVector(uint16_t address, uint16_t offset, uint16_t segment)
{
    FarWrite16(0, address, offset);
    FarWrite16(0, static_cast<uint16_t>(address + 2), segment);
}

uint16_t Offset(void (*handler)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
}

}  // namespace

void BreakTrapOn()
{
    if (BreakTrapCodeState.state != kBreakTrapOff) return;
    VectorAddress keyboard = ReadVector(kVector09);
    VectorAddress brk = ReadVector(kVector1B);
    BreakTrapCodeState.saved09.offset = keyboard.offset;
    BreakTrapCodeState.saved09.segment = keyboard.segment;
    BreakTrapCodeState.saved1B.offset = brk.offset;
    BreakTrapCodeState.saved1B.segment = brk.segment;
    uint16_t code_segment;
    asm("mov %%cs, %0" : "=r"(code_segment));
    asm volatile("cli" ::: "memory");
    WriteVector(kVector1B, Offset(BreakTrapBreak), code_segment);
    WriteVector(kVector09, Offset(BreakTrapKeyboard), code_segment);
    BreakTrapCodeState.state = static_cast<uint16_t>(~BreakTrapCodeState.state);
    BreakTrapCodeState.count = 0;
    BreakTrapCodeState.held_threes = 0;
    asm volatile("sti" ::: "memory");
}

void BreakTrapOff()
{
    if (BreakTrapCodeState.state != kBreakTrapOn) return;
    BreakTrapCodeState.state = static_cast<uint16_t>(~BreakTrapCodeState.state);
    asm volatile("cli" ::: "memory");
    WriteVector(kVector09, BreakTrapCodeState.saved09.offset, BreakTrapCodeState.saved09.segment);
    WriteVector(kVector1B, BreakTrapCodeState.saved1B.offset, BreakTrapCodeState.saved1B.segment);
    asm volatile("sti" ::: "memory");
}

uint16_t BreakCount()
{
    uint16_t count = 0;
    asm volatile("xchg %0, %1" : "+r"(count), "+m"(BreakTrapCodeState.count) : : "memory");
    return count;
}

uint16_t BreakHeldCodeThrees()
{
    uint16_t count = 0;
    asm volatile("xchg %0, %1" : "+r"(count), "+m"(BreakTrapCodeState.held_threes) : : "memory");
    return count;
}
