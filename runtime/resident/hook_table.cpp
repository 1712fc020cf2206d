// The kernel's code-segment state and filling the hook table.
#include "runtime/resident/hook_table.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"
#include "runtime/resident/resident.h"
#include "runtime/core/startup_only.h"

uint16_t CodeSegmentLink;

#define NOT_HOOKED {kNotHooked, kNotHooked}

KernelState KernelCodeState = {
    {NOT_HOOKED, NOT_HOOKED, NOT_HOOKED, NOT_HOOKED, NOT_HOOKED, NOT_HOOKED,
     NOT_HOOKED, NOT_HOOKED, NOT_HOOKED, NOT_HOOKED, NOT_HOOKED},
    {},
};

namespace {

// kHookVectors where only the start-up reads it.
START_UP_TEXT(kVectors) constexpr uint8_t kVectors[kHookCount] = {
    kHookVectors[0], kHookVectors[1], kHookVectors[2], kHookVectors[3], kHookVectors[4], kHookVectors[5],
    kHookVectors[6], kHookVectors[7], kHookVectors[8], kHookVectors[9], kHookVectors[10]};

}  // namespace

START_UP_ONLY(HookTableInstall) void HookTableInstall(HookTableIndex index, uint16_t handler_offset)
{
    uint16_t code_segment;
    asm("mov %%cs, %0" : "=r"(code_segment));
    CodeSegmentLink = code_segment;

    uint8_t vector = kVectors[index];
    uint16_t offset, segment;
    GetDosVector(vector, offset, segment);
    KernelCodeState.handler[index] = handler_offset;
    // The handler may run as soon as the vector is set: the entry must be
    // whole by then.
    asm volatile("cli" ::: "memory");
    KernelCodeState.hook_table[index].offset = offset;
    KernelCodeState.hook_table[index].segment = segment;
    asm volatile("sti" ::: "memory");

    SetDosVector(vector, handler_offset);
}
