// StayResident: mark the copy and end through DOS's keep-process call.
#include "runtime/resident/resident.h"
#include "runtime/core/runtime_state.h"
#include "runtime/resident/identifier_mark.h"
#include "runtime/core/startup_only.h"

extern "C" char __stack_top[];

START_UP_ONLY(StayResident) [[noreturn]] void StayResident(StringDescriptor& identifier)
{
    InvertIdentifierMark(DataSegment(), identifier.offset, identifier.length);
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
