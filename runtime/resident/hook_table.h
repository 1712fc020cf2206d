// The resident kernel's state in the code segment, where interrupt handlers
// reach it through CS without loading the program's data segment, and where
// another copy of the program reaches it through this copy's code-segment
// link.  In a .COM the code segment is the data segment, so the record is an
// ordinary object at a fixed offset of the image; assembly reaches it as
// %cs:KernelCodeState.
#pragma once
#include <stdint.h>

struct VectorAddress {
    uint16_t offset;
    uint16_t segment;
};

// Entries of the hook table, in storage order.
enum HookTableIndex : uint8_t {
    kHook08, kHook09, kHook10, kHook13, kHook14, kHook16, kHook17,
    kHook21, kHook25, kHook26, kHook28,
    kHookCount
};
inline constexpr uint8_t kHookVectors[kHookCount] = {
    0x08, 0x09, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28};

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
