// The upper memory link for a walk of the whole memory chain: a copy loaded
// high (LOADHIGH) lies in an upper memory block, which a walk sees only
// while DOS has the blocks linked into the chain.
#include "runtime/resident/kernel_services.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/system_calls.h"

START_UP_ONLY(LinkUpperMemoryForWalk) uint16_t LinkUpperMemoryForWalk()
{
    if ((Runtime.dos_version & 0xFF) < 5) return kNoLinkChange;
    uint8_t previous = DosUpperMemoryLink();
    if (previous != 0 || DosSetUpperMemoryLink(1)) return kNoLinkChange;
    return previous;
}

START_UP_ONLY(RestoreUpperMemoryLink) void RestoreUpperMemoryLink(uint16_t previous)
{
    if (previous != kNoLinkChange) DosSetUpperMemoryLink(previous);
}
