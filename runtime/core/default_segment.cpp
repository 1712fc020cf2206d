// The default segment and the one-byte reads and writes that use it.
#include "runtime/core/memory_access.h"

#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"

void SetDefaultSegment(uint16_t segment)
{
    Runtime.default_segment = segment;
}

void SetDefaultSegment()
{
    Runtime.default_segment = DataSegment();
}

int16_t ReadMemoryByte(uint16_t offset)
{
    return FarRead8(Runtime.default_segment, offset);
}

void WriteMemoryByte(uint16_t offset, int16_t value)
{
    FarWrite8(Runtime.default_segment, offset, static_cast<uint8_t>(value));
}
