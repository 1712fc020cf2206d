// A string variable: a 4-byte descriptor whose text lives in the program's
// string space (strings.h has the operations).
#pragma once
#include <stdint.h>

struct StringDescriptor {
    uint16_t length;  // characters of text; 0 is the empty string
    uint16_t offset;  // data-segment offset of the text (meaningless when empty)
};

// The characters of a descriptor, as a pointer into the data segment.
inline char* StrText(const StringDescriptor& text)
{
    return reinterpret_cast<char*>(static_cast<uintptr_t>(text.offset));
}
