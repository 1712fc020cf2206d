// The resident mark: the first two bytes of the identifier's text inverted.
#pragma once
#include <stdint.h>
#include "runtime/core/far_memory.h"
#include "runtime/core/startup_only.h"

// Inverts the first two bytes of the text at segment:offset (the one byte
// of a one-character text; nothing of an empty one).  Staying resident,
// finding and removing a copy are start-up work, and so is this.
START_UP_ONLY(InvertIdentifierMark) inline void InvertIdentifierMark(uint16_t segment, uint16_t text_offset, uint16_t length)
{
    if (length == 0) return;
    FarWrite8(segment, text_offset, static_cast<uint8_t>(~FarRead8(segment, text_offset)));
    if (length == 1) return;
    uint16_t second = static_cast<uint16_t>(text_offset + 1);
    FarWrite8(segment, second, static_cast<uint8_t>(~FarRead8(segment, second)));
}
