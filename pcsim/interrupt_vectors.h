// The interrupt vector table at 0000:0000: vector n is the far pointer at
// 4n, the offset word first, then the segment word.  Everything in the
// machine that reads or points a vector (the BIOS at power-on, the DOS's
// vector calls and tables, the tests through the machine) goes through
// these two.
#pragma once

#include <cstdint>

#include "pcsim/cpu.h"

namespace pcsim {

struct FarPointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
    uint32_t Linear() const { return pcsim::Linear(segment, offset); }
    bool operator==(const FarPointer&) const = default;
};

inline FarPointer ReadVector(const Cpu& cpu, uint8_t number)
{
    return {cpu.Read16(number * 4u + 2), cpu.Read16(number * 4u)};
}

// Writes the offset, then the segment.
inline void WriteVector(Cpu& cpu, uint8_t number, FarPointer handler)
{
    cpu.Write16(number * 4u, handler.offset);
    cpu.Write16(number * 4u + 2, handler.segment);
}

}  // namespace pcsim
