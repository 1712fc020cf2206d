// RemoveInstalled: give a copy's vectors back and free its memory.
#include "runtime/resident/resident.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/system_calls.h"
#include "runtime/resident/hook_table.h"
#include "runtime/resident/identifier_mark.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/core/startup_only.h"

namespace {

struct Unhooking {
    uint8_t index;
    uint8_t vector;
};

// The order in which the vectors are given back: the keyboard first, so no
// hot key can start a pop-up while the rest goes.
START_UP_TEXT(kUnhookOrder) constexpr Unhooking kUnhookOrder[kHookCount] = {
    {kHook09, 0x09}, {kHook08, 0x08}, {kHook10, 0x10}, {kHook13, 0x13}, {kHook14, 0x14}, {kHook16, 0x16},
    {kHook17, 0x17}, {kHook21, 0x21}, {kHook25, 0x25}, {kHook26, 0x26}, {kHook28, 0x28}};

constexpr bool EachNamesItsVector()
{
    for (Unhooking hook : kUnhookOrder) {
        if (kHookVectors[hook.index] != hook.vector) return false;
    }
    return true;
}
static_assert(EachNamesItsVector(), "each entry of the order names its own vector");

// False when some program has hooked the vector since.
START_UP_ONLY(Unhook) bool Unhook(uint16_t code_segment, Unhooking hook)
{
    uint8_t index = hook.index;
    uint16_t entry = NearOffset(&KernelCodeState.hook_table[index]);
    uint16_t previous_offset = FarRead16(code_segment, entry);
    if (previous_offset == kNotHooked) return true;
    uint16_t previous_segment = FarRead16(code_segment, static_cast<uint16_t>(entry + 2));
    uint16_t handler = FarRead16(code_segment, NearOffset(&KernelCodeState.handler[index]));

    uint16_t vector = static_cast<uint16_t>(hook.vector * 4);
    if (FarRead16(0, vector) != handler || FarRead16(0, static_cast<uint16_t>(vector + 2)) != code_segment)
        return false;
    asm volatile("cli" ::: "memory");
    FarWrite16(0, vector, previous_offset);
    FarWrite16(0, static_cast<uint16_t>(vector + 2), previous_segment);
    asm volatile("sti" ::: "memory");
    FarWrite16(code_segment, entry, kNotHooked);
    FarWrite16(code_segment, static_cast<uint16_t>(entry + 2), kNotHooked);
    return true;
}

}  // namespace

START_UP_ONLY(RemoveInstalled) int16_t RemoveInstalled(const uint16_t& segment, StringDescriptor& identifier)
{
    uint16_t copy = segment != 0 ? segment : DataSegment();

    // A copy that never filled its hook table has no link and nothing to
    // give back.
    uint16_t code_segment = FarRead16(copy, NearOffset(&CodeSegmentLink));
    if (code_segment != 0) {
        for (Unhooking hook : kUnhookOrder) {
            if (!Unhook(code_segment, hook)) return 0;
        }
    }

    uint16_t caller_psp = GetCurrentPsp();
    uint16_t copy_psp = FarRead16(copy, NearOffset(&Runtime.psp_segment));
    SetCurrentPsp(copy_psp);
    // Upper memory too, where a copy loaded high keeps its blocks.
    uint16_t link = LinkUpperMemoryForWalk();
    for (uint16_t block = FirstBlock(); block != 0;) {
        uint16_t owner = FarRead16(block, kBlockOwnerOffset);
        // Read on before the block is freed: DOS may rewrite it.
        uint16_t next = NextBlock();
        if (owner == copy_psp && !DosFreeBlock(static_cast<uint16_t>(block + 1))) {
            RestoreUpperMemoryLink(link);
            SetCurrentPsp(caller_psp);
            return 0;
        }
        block = next;
    }
    RestoreUpperMemoryLink(link);

    // The freed image must not carry the mark.  Only a copy that went
    // resident holds it; a copy removing itself before that holds plain
    // text, which must stay plain.
    if (FarRead16(copy, NearOffset(&ResidentFlag)) != 0) {
        uint16_t descriptor = NearOffset(&identifier);
        InvertIdentifierMark(copy, FarRead16(copy, static_cast<uint16_t>(descriptor + 2)),
                             FarRead16(copy, descriptor));
    }
    SetCurrentPsp(caller_psp);
    return -1;
}
