// Marks for the host: a write of the mark number to port E0h, which pcsim
// records with the instruction count (harmless on any other PC).
#pragma once
#include <stdint.h>

inline void Mark(uint8_t number)
{
    asm volatile("outb %0, $0xE0" : : "a"(number) : "memory");
}
