// The interrupt table, read and written in place by the resident kernel's
// own switches (the break-key trap, the pop-up's Ctrl-C and critical-error
// guards).  The table is reached through FS = 0: TableThroughFs first, then
// each vector moves as one 32-bit word, the offset in its low half and the
// segment in its high half, so no interrupt sees half a vector.  Nothing
// between may change FS (no call: C++ code reaches far memory through FS).
#pragma once
#include <stdint.h>

[[gnu::always_inline]] inline void TableThroughFs()
{
    asm volatile("mov %0, %%fs" : : "r"(uint16_t{0}));
}

// kAddress: the vector's place in the table, 4 times its number.
template <uint16_t kAddress>
[[gnu::always_inline]] inline uint32_t ReadVector()
{
    uint32_t vector;
    asm volatile("movl %%fs:%c1, %0" : "=r"(vector) : "i"(kAddress) : "memory");
    return vector;
}

template <uint16_t kAddress>
[[gnu::always_inline]] inline void WriteVector(uint32_t vector)
{
    asm volatile("movl %0, %%fs:%c1" : : "r"(vector), "i"(kAddress) : "memory");
}

// A handler of this code segment as a vector: CS in the high half, the
// handler's offset, which the link fixes, in the low half.  (Built in C++,
// the offset would be zero-extended and combined at run time.)
[[gnu::always_inline]] inline uint32_t InThisSegment(void (*handler)())
{
    uint32_t vector;
    asm("mov %%cs, %w0\n\tshl $16, %0\n\tmov %1, %w0" : "=&r"(vector) : "i"(handler));
    return vector;
}

// Two vectors in one interrupts-off stretch, kFirst first: no interrupt
// finds one of them switched without the other.  TableThroughFs first.
template <uint16_t kFirst, uint16_t kSecond>
[[gnu::always_inline]] inline void WriteVectors(uint32_t first, uint32_t second)
{
    asm volatile("cli" ::: "memory");
    WriteVector<kFirst>(first);
    WriteVector<kSecond>(second);
    asm volatile("sti" ::: "memory");
}
