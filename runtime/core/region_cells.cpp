// CopyRegionCells: a rectangle's rows between video memory and a buffer.
#include "runtime/core/region_cells.h"

#include "runtime/core/far_memory.h"
#include "runtime/core/memory_access.h"

void CopyRegionCells(const SavedRegion& region, uint8_t* cells, bool to_cells)
{
    uint16_t screen = region.offset, buffer = NearOffset(cells), row_bytes = static_cast<uint16_t>(region.width * 2);
    for (uint16_t row = 0; row < region.height; ++row) {
        if (to_cells) CopyMemory(region.segment, screen, DataSegment(), buffer, row_bytes);
        else CopyMemory(DataSegment(), buffer, region.segment, screen, row_bytes);
        screen = static_cast<uint16_t>(screen + region.stride);
        buffer = static_cast<uint16_t>(buffer + row_bytes);
    }
}
