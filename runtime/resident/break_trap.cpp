// BreakTrapOn, BreakTrapOff, BreakCount.
#include "runtime/resident/break_trap.h"
#include "runtime/resident/vector_table.h"

extern "C" {
volatile BreakTrapState BreakTrapCodeState = {0, kBreakTrapOff, 0, 0, 0, 0};
}

namespace {

constexpr uint16_t kVector09 = 0x09 * 4;
constexpr uint16_t kVector1B = 0x1B * 4;

}  // namespace

void BreakTrapOn()
{
    if (BreakTrapCodeState.state != kBreakTrapOff) return;
    // While the trap is off its handlers count nothing: the counts may be
    // cleared before it goes on.
    BreakTrapCodeState.count = 0;
    BreakTrapCodeState.held_threes = 0;
    TableThroughFs();
    BreakTrapCodeState.saved09 = ReadVector<kVector09>();
    BreakTrapCodeState.saved1B = ReadVector<kVector1B>();
    uint32_t brk = InThisSegment(BreakTrapBreak);
    uint32_t keyboard = InThisSegment(BreakTrapKeyboard);
    asm volatile("cli" ::: "memory");
    WriteVector<kVector1B>(brk);
    WriteVector<kVector09>(keyboard);
    BreakTrapCodeState.state = static_cast<uint16_t>(~BreakTrapCodeState.state);
    asm volatile("sti" ::: "memory");
}

void BreakTrapOff()
{
    if (BreakTrapCodeState.state != kBreakTrapOn) return;
    BreakTrapCodeState.state = static_cast<uint16_t>(~BreakTrapCodeState.state);
    uint32_t keyboard = BreakTrapCodeState.saved09;
    uint32_t brk = BreakTrapCodeState.saved1B;
    TableThroughFs();
    WriteVectors<kVector09, kVector1B>(keyboard, brk);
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
