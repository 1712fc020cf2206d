// DOS functions that answer with a far pointer in ES:BX (2Fh the DTA, 34h
// the InDOS flag, 35h a vector, 52h the list of lists), and function 25h,
// which points a vector at an offset in the program's own segment (DS).
#pragma once
#include <stdint.h>

inline void DosFarPointer(uint16_t function, uint16_t& offset, uint16_t& segment)
{
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment), "+a"(function) : : "memory", "cc");
}

inline void GetDosVector(uint8_t number, uint16_t& offset, uint16_t& segment)
{
    DosFarPointer(static_cast<uint16_t>(0x3500 | number), offset, segment);
}

inline void SetDosVector(uint8_t number, uint16_t offset)
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("int $0x21" : "+a"(function) : "d"(offset) : "memory", "cc");
}
