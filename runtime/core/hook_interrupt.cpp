// HookInterrupt: the vector goes straight to the routine's entry; no handler
// of the run-time stands between.
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/far_memory.h"

void HookInterrupt(RegisterRecord& record, HookRoutineEntry entry)
{
    uint16_t function = static_cast<uint16_t>(0x3500 | (record.interrupt_number & 0xFF));
    uint16_t offset, segment;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment), "+a"(function) : : "memory", "cc");
    record.previous_offset = offset;
    record.previous_segment = segment;
    record.entry_offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry));
    record.entry_segment = DataSegment();
    record.busy = 0;

    function = static_cast<uint16_t>(0x2500 | (record.interrupt_number & 0xFF));
    asm volatile("int $0x21" : "+a"(function) : "d"(record.entry_offset) : "memory", "cc");
}
