// The few DOS and BIOS calls the demo programs make.  The demos stand for
// the programs a user runs under the resident ones, written by somebody
// else: they do not link the run-time, so that what the terminal and the
// monitor are tried over shares none of their code or their assumptions
// (a fault in a run-time call cannot hide itself in both).
#pragma once
#include <stdint.h>

namespace demo {

// Writes `length` bytes to standard output (function 40h).
inline void Write(const char* text, uint16_t length)
{
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax), "+c"(length) : "b"(1), "d"(text) : "memory", "cc");
}

inline void Say(const char* text)
{
    uint16_t length = 0;
    while (text[length]) ++length;
    Write(text, length);
}

// The number in decimal, right-aligned in `width` columns.
inline void SayNumber(uint32_t value, uint16_t width)
{
    char digits[12];
    uint16_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (width > count) {
        Say(" ");
        --width;
    }
    char text[12];
    for (uint16_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    Write(text, count);
}

inline void SayHex2(uint8_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char text[2] = {kDigits[value >> 4], kDigits[value & 15]};
    Write(text, 2);
}

}  // namespace demo
