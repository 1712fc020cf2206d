// Reads and writes outside the program's own segment.  C++ sees only the
// data segment, so every other segment is reached through FS here.
#pragma once
#include <stdint.h>

// An offset known when the program is built is encoded in the instruction,
// any other goes through BX; either way the access is expanded in place.
inline uint8_t FarRead8(uint16_t segment, uint16_t offset) __attribute__((always_inline));
inline uint16_t FarRead16(uint16_t segment, uint16_t offset) __attribute__((always_inline));
inline void FarWrite8(uint16_t segment, uint16_t offset, uint8_t value) __attribute__((always_inline));
inline void FarWrite16(uint16_t segment, uint16_t offset, uint16_t value) __attribute__((always_inline));

inline uint8_t FarRead8(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    if (__builtin_constant_p(offset))
        asm volatile("mov %1, %%fs\n\tmovb %%fs:%c2, %0"
                     : "=q"(value) : "r"(segment), "i"(offset) : "memory");
    else
        asm volatile("mov %1, %%fs\n\tmovb %%fs:(%2), %0"
                     : "=q"(value) : "r"(segment), "b"(offset) : "memory");
    return value;
}

inline uint16_t FarRead16(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    if (__builtin_constant_p(offset))
        asm volatile("mov %1, %%fs\n\tmovw %%fs:%c2, %0"
                     : "=r"(value) : "r"(segment), "i"(offset) : "memory");
    else
        asm volatile("mov %1, %%fs\n\tmovw %%fs:(%2), %0"
                     : "=r"(value) : "r"(segment), "b"(offset) : "memory");
    return value;
}

inline void FarWrite8(uint16_t segment, uint16_t offset, uint8_t value)
{
    if (__builtin_constant_p(offset))
        asm volatile("mov %0, %%fs\n\tmovb %1, %%fs:%c2"
                     : : "r"(segment), "q"(value), "i"(offset) : "memory");
    else
        asm volatile("mov %0, %%fs\n\tmovb %1, %%fs:(%2)"
                     : : "r"(segment), "q"(value), "b"(offset) : "memory");
}

inline void FarWrite16(uint16_t segment, uint16_t offset, uint16_t value)
{
    if (__builtin_constant_p(offset))
        asm volatile("mov %0, %%fs\n\tmovw %1, %%fs:%c2"
                     : : "r"(segment), "r"(value), "i"(offset) : "memory");
    else
        asm volatile("mov %0, %%fs\n\tmovw %1, %%fs:(%2)"
                     : : "r"(segment), "r"(value), "b"(offset) : "memory");
}

// The segment that C++ data live in (CS = DS = SS in the tiny model).
inline uint16_t DataSegment()
{
    uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

// Offset of an object of the data segment, as DOS and the BIOS take it.
template <typename T>
inline uint16_t NearOffset(const T* pointer)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}
