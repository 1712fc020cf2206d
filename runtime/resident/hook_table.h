// The resident kernel's state in the code segment, where interrupt handlers
// reach it through CS without loading the program's data segment, and where
// another copy of the program reaches it through this copy's code-segment
// link.  In a .COM the code segment is the data segment, so the record is an
// ordinary object at a fixed offset of the image; assembly reaches it as
// %cs:KernelCodeState.
#pragma once
#include <stdint.h>
#include "runtime/resident/hook_table_layout.h"

struct VectorAddress {
    uint16_t offset;
    uint16_t segment;
};

// Entries of the hook table, in storage order.
enum HookTableIndex : uint8_t {
    kHook08 = HOOK_ENTRY_08,
    kHook09 = HOOK_ENTRY_09,
    kHook10 = HOOK_ENTRY_10,
    kHook13 = HOOK_ENTRY_13,
    kHook14 = HOOK_ENTRY_14,
    kHook16 = HOOK_ENTRY_16,
    kHook17 = HOOK_ENTRY_17,
    kHook21 = HOOK_ENTRY_21,
    kHook25 = HOOK_ENTRY_25,
    kHook26 = HOOK_ENTRY_26,
    kHook28 = HOOK_ENTRY_28,
    kHookCount = HOOK_ENTRIES
};
inline constexpr uint8_t kHookVectors[kHookCount] = {
    0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28};
static_assert(kHookVectors[kHook08] == 0x08 && kHookVectors[kHook09] == 0x09 && kHookVectors[kHook10] == 0x10 &&
                  kHookVectors[kHook13] == 0x13 && kHookVectors[kHook14] == 0x14 && kHookVectors[kHook16] == 0x16 &&
                  kHookVectors[kHook17] == 0x17 && kHookVectors[kHook21] == 0x21 && kHookVectors[kHook25] == 0x25 &&
                  kHookVectors[kHook26] == 0x26 && kHookVectors[kHook28] == 0x28,
              "each hook table entry names its own vector");

// FFFF:FFFF in an entry: this copy has not hooked that vector.
inline constexpr uint16_t kNotHooked = 0xFFFF;

struct KernelState {
    // The previous owner of each vector this copy hooked.
    VectorAddress hook_table[kHookCount];
    // This copy's handler for each entry (offset in the code segment; the
    // same in every copy of the program).  0 while the entry is unused.
    uint16_t handler[kHookCount];
    // The pop-up scheduler's state follows here.
};

extern "C" KernelState KernelCodeState;

// Hooks the entry's vector: the current vector (function 35h) goes into the
// table, the handler at CS:handler_offset into the vector (function 25h),
// and the code-segment link is written.  A handler passes an interrupt on
// through its table entry (ljmp *%cs:KernelCodeState+4*index).
void HookTableInstall(HookTableIndex index, uint16_t handler_offset);
