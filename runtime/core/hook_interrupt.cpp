// HookInterrupt: the vector goes straight to the routine's entry; no handler
// of the run-time stands between.
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"

void HookInterrupt(RegisterRecord& record, HookRoutineEntry entry)
{
    uint16_t offset, segment;
    GetDosVector(static_cast<uint8_t>(record.interrupt_number), offset, segment);
    record.previous_offset = offset;
    record.previous_segment = segment;
    record.entry_offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry));
    record.entry_segment = DataSegment();
    record.busy = 0;

    SetDosVector(static_cast<uint8_t>(record.interrupt_number), record.entry_offset);
}
