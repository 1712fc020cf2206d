// StayResident: mark the copy and end through DOS's keep-process call.
#include "runtime/resident/resident.h"
#include "runtime/core/blocks_kept.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/system_calls.h"
#include "runtime/resident/identifier_mark.h"
#include "runtime/core/startup_only.h"

extern "C" char __stack_top[];
extern "C" char __resident_end[];
extern "C" char __startup_low_end[];

// START_UP_LOW: with blocks to gather, what runs after the shrink must lie
// below the resident end, and that is this function to its keep-process
// call; never folded into its caller, which is start-up code of any place.
START_UP_LOW(StayResident) [[noreturn]] __attribute__((noinline)) void StayResident(StringDescriptor& identifier)
{
    InvertIdentifierMark(DataSegment(), identifier.offset, identifier.length);
    // The start-up code past the resident end goes first, and the blocks
    // taken at start-up move down into its room.  Where this code itself
    // does not lie below that end (a program with too few resident-only
    // variables to lie over), the blocks stay where they are.
    if (GatherBlocksKept && static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__startup_low_end)) <=
                                static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__resident_end))) {
        DosResizeBlock(Runtime.psp_segment, Runtime.resident_paragraphs);
        GatherBlocksKept(static_cast<uint16_t>(Runtime.psp_segment + Runtime.resident_paragraphs + 1));
    }
    // Handlers already installed see the keep-process call itself as a call
    // of a resident program.
    ResidentFlag = 0xFFFF;
    uint16_t function = static_cast<uint16_t>(0x3100 | Runtime.exit_code);
    // Nothing on the stack is needed any more: a hooked routine that runs
    // for this call gets all of it.
    asm volatile("cli\n\t"
                 "movl $__stack_top, %%esp\n\t"
                 "sti\n\t"
                 "int $0x21"
                 : : "a"(function), "d"(Runtime.resident_paragraphs) : "memory");
    __builtin_unreachable();
}
