// CopyMemory: a forward byte copy between any two segments.
#include "runtime/core/memory_access.h"

void CopyMemory(uint16_t source_segment, uint16_t source_offset,
                uint16_t destination_segment, uint16_t destination_offset,
                uint16_t count)
{
    // rep movsb with 16-bit SI and DI: first byte first, offsets wrap
    // within their segments, and a count of 0 copies nothing.  DS is the
    // program's again before C++ resumes.
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %[destination], %%es\n\t"
        "movw %[source], %%ds\n\t"
        "rep movsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(source_offset), "+D"(destination_offset), "+c"(count)
        : [source] "a"(source_segment), [destination] "d"(destination_segment)
        : "memory");
}
