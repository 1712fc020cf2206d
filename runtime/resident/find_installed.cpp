// FindInstalled: the paragraph scan for a copy that carries the resident
// mark.
#include "runtime/resident/resident.h"
#include "runtime/resident/identifier_mark.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/core/startup_only.h"

namespace {

START_UP_ONLY(TextAt) bool TextAt(uint16_t segment, uint16_t text_offset, uint16_t length)
{
    const uint8_t* own = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(text_offset));
    for (uint16_t i = 0; i < length; ++i) {
        if (FarRead8(segment, static_cast<uint16_t>(text_offset + i)) != own[i]) return false;
    }
    return true;
}

}  // namespace

START_UP_ONLY(FindInstalled) uint16_t FindInstalled(StringDescriptor& identifier)
{
    uint16_t length = identifier.length;
    uint16_t text = identifier.offset;
    if (length == 0) return 0;
    uint16_t own = DataSegment();

    // Compare against the marked form, which this copy's plain text is not.
    bool invert = ResidentFlag == 0;
    if (invert) InvertIdentifierMark(own, text, length);

    uint16_t found = 0;
    uint16_t candidate = FirstBlock();
    for (;;) {
        ++candidate;
        if (candidate == own) break;
        if (TextAt(candidate, text, length)) {
            found = candidate;
            break;
        }
    }

    if (invert) InvertIdentifierMark(own, text, length);
    return found;
}
