// A string variable: a 4-byte descriptor whose text lives in the program's
// string space.
#pragma once
#include <stdint.h>

struct StringDescriptor {
    uint16_t length;  // characters of text
    uint16_t offset;  // data-segment offset of the text
};
