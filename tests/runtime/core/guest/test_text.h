// Small helpers shared by the screen and file test programs.
#pragma once
#include <stdint.h>
#include "runtime/core/far_memory.h"
#include "runtime/core/string_descriptor.h"

// A descriptor over a text of the program's own data (not in string space).
inline StringDescriptor TextOf(const char* text, uint16_t length)
{
    StringDescriptor d;
    d.length = length;
    d.offset = NearOffset(text);
    return d;
}

inline uint16_t LengthOf(const char* text)
{
    uint16_t n = 0;
    while (text[n]) ++n;
    return n;
}

inline StringDescriptor TextOf(const char* text) { return TextOf(text, LengthOf(text)); }
