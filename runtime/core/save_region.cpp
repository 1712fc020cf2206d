// SaveRegion: a rectangle of the active page and its cursor.
#include "runtime/core/screen_region.h"

#include "runtime/core/active_page.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/region_cells.h"

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kCursorPositions = 0x0050;  // a word per page
constexpr uint16_t kCursorShape = 0x0060;

}  // namespace

void SaveRegion(SavedRegion& saved, uint8_t* cells, int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    PageLocation page = ActivePage();
    saved.segment = page.segment;
    saved.offset = CellOffset(page, top, left);
    saved.stride = static_cast<uint16_t>(page.columns * 2);
    saved.width = static_cast<uint16_t>(right - left + 1);
    saved.height = static_cast<uint16_t>(bottom - top + 1);
    saved.page = page.page;
    saved.cursor = FarRead16(kBiosData, static_cast<uint16_t>(kCursorPositions + 2 * (page.page & 7)));
    saved.shape = FarRead16(kBiosData, kCursorShape);
    CopyRegionCells(saved, cells, true);
}
