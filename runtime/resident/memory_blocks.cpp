// The walk along DOS's chain of memory control blocks.
#include "runtime/resident/kernel_services.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/far_memory.h"

uint16_t BlockCursor;

uint16_t FirstBlock()
{
    uint16_t offset, segment;
    DosFarPointer(0x5200, offset, segment);
    BlockCursor = FarRead16(segment, static_cast<uint16_t>(offset - 2));
    return BlockCursor;
}

uint16_t NextBlock()
{
    uint8_t signature = FarRead8(BlockCursor, kBlockSignatureOffset);
    if (signature != kBlockFollowed) return 0;
    BlockCursor = static_cast<uint16_t>(BlockCursor + FarRead16(BlockCursor, kBlockSizeOffset) + 1);
    return BlockCursor;
}
