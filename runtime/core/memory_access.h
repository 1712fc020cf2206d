// Memory outside the program's own variables: block copies between any two
// segments, and one-byte reads and writes through the default segment.
#pragma once
#include <stdint.h>

// Copies count bytes one by one, first byte first; offsets wrap within
// their segments.  A count of 0 copies nothing.  This is how a ScreenImage
// is taken from and put back into video memory.
void CopyMemory(uint16_t source_segment, uint16_t source_offset,
                uint16_t destination_segment, uint16_t destination_offset,
                uint16_t count);

// The segment that ReadMemoryByte and WriteMemoryByte use: the given one,
// or, with no argument, the program's own data segment again.
void SetDefaultSegment(uint16_t segment);
void SetDefaultSegment();

// The byte at default segment:offset, 0 to 255.
int16_t ReadMemoryByte(uint16_t offset);
// Stores the value's low byte at default segment:offset.
void WriteMemoryByte(uint16_t offset, int16_t value);
