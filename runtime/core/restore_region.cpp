// RestoreRegion: the cells and the cursor back as SaveRegion found them.
#include "runtime/core/screen_region.h"

#include "runtime/core/region_cells.h"
#include "runtime/core/system_calls.h"

void RestoreRegion(const SavedRegion& saved, const uint8_t* cells)
{
    CopyRegionCells(saved, const_cast<uint8_t*>(cells), false);
    BiosSetCursorShape(static_cast<uint8_t>(saved.shape >> 8), static_cast<uint8_t>(saved.shape));
    BiosSetCursorPosition(saved.page, static_cast<uint8_t>(saved.cursor >> 8), static_cast<uint8_t>(saved.cursor));
}
