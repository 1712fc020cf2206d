// FindInstalled: the scan of the memory chain for a copy that carries the
// resident mark.
#include "runtime/resident/resident.h"
#include "runtime/resident/identifier_mark.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/core/runtime_state.h"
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
    uint16_t own_psp = Runtime.psp_segment;

    // Compare against the marked form, which this copy's plain text is not.
    bool invert = ResidentFlag == 0;
    if (invert) InvertIdentifierMark(own, text, length);

    // Every block a program owns, wherever it lies (a copy loaded high
    // sits in upper memory, above the copy that looks for it, and one
    // loaded low below a copy started high), except this copy's own: each
    // of its paragraphs in ascending order, the first match wins.  Free
    // blocks and DOS's own (owner 8) hold no copy.
    uint16_t link = LinkUpperMemoryForWalk();
    uint16_t found = 0;
    for (uint16_t block = FirstBlock(); block != 0 && found == 0; block = NextBlock()) {
        uint16_t owner = FarRead16(block, kBlockOwnerOffset);
        if (owner == 0 || owner == kDosOwner || owner == own_psp) continue;
        uint16_t last = static_cast<uint16_t>(block + FarRead16(block, kBlockSizeOffset));
        for (uint16_t candidate = static_cast<uint16_t>(block + 1); candidate <= last && candidate > block;
             ++candidate) {
            if (candidate != own && TextAt(candidate, text, length)) {
                found = candidate;
                break;
            }
        }
    }
    RestoreUpperMemoryLink(link);

    if (invert) InvertIdentifierMark(own, text, length);
    return found;
}
