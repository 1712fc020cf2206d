// Internal services of the resident kernel: DOS's current PSP and the chain
// of memory control blocks.
#pragma once
#include <stdint.h>

// DOS functions 51h and 50h.  Under DOS 2.x, when start-up found DOS's
// critical-error flag, the flag is raised for the duration of the call, so
// that DOS can serve it while it is already busy with the interrupted
// program's call.
uint16_t GetCurrentPsp();
void SetCurrentPsp(uint16_t psp_segment);

// A memory control block: 'M' followed by another, 'Z' the last one; the
// owner PSP (0 = free); the size in paragraphs, not counting the block's
// own paragraph.
constexpr uint8_t kBlockFollowed = 0x4D;
constexpr uint8_t kBlockLast = 0x5A;
inline constexpr uint16_t kBlockSignatureOffset = 0;
inline constexpr uint16_t kBlockOwnerOffset = 1;
inline constexpr uint16_t kBlockSizeOffset = 3;

// The owner word of a block DOS keeps for itself.
constexpr uint16_t kDosOwner = 8;

// The segment of the control block the walk is at.
extern uint16_t BlockCursor;

// The first control block (the word before the address that DOS function
// 52h returns); the cursor moves there.
uint16_t FirstBlock();

// The next control block, 0 at the end of the chain: the cursor's block is
// the last one, or is not a control block at all (a broken chain ends the
// walk too).  Otherwise the cursor moves to cursor + size + 1.
uint16_t NextBlock();

// Under DOS 5 and later, links the upper memory blocks into the chain for
// a walk that must see every block, and answers what to put back: the
// link state before, or kNoLinkChange when nothing was changed (an older
// DOS, no upper memory, or the blocks already linked).
constexpr uint16_t kNoLinkChange = 0xFFFF;
uint16_t LinkUpperMemoryForWalk();
void RestoreUpperMemoryLink(uint16_t previous);
