// Marks for the host: a write of the mark number to the mark port, which
// pcsim records with the instruction count (harmless on any other PC).
#pragma once
#include <stdint.h>

#include "tests/support/guest/test_ports.h"

inline void Mark(uint8_t number)
{
    asm volatile("outb %0, %1" : : "a"(number), "N"(TEST_PORT_MARK) : "memory");
}
