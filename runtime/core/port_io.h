// One byte in from or out to an I/O port (the timer, the speaker gate, a
// UART).  A constant port below 100h is encoded in the instruction, any
// other goes through DX.  Both are ordered with the memory accesses around
// them, so a store the device depends on is made before the port is touched.
#pragma once
#include <stdint.h>

inline void OutByte(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

inline uint8_t InByte(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
