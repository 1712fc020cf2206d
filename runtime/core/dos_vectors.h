// Interrupt vectors through DOS: function 35h reads one, function 25h points
// one at an offset in the program's own segment (DS).
#pragma once
#include <stdint.h>

inline void GetDosVector(uint8_t number, uint16_t& offset, uint16_t& segment)
{
    uint16_t function = static_cast<uint16_t>(0x3500 | number);
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment), "+a"(function) : : "memory", "cc");
}

inline void SetDosVector(uint8_t number, uint16_t offset)
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("int $0x21" : "+a"(function) : "d"(offset) : "memory", "cc");
}
