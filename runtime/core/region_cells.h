// The copy of a saved region's cells between video memory and the program's
// buffer, shared by SaveRegion and RestoreRegion (screen_region.h).
#pragma once
#include <stdint.h>
#include "runtime/core/screen_region.h"

// Row by row: from video memory into `cells` when `to_cells`, else back.
void CopyRegionCells(const SavedRegion& region, uint8_t* cells, bool to_cells);
