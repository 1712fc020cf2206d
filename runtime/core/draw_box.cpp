// DrawBox: a single-line frame round a blanked rectangle of the active page.
#include "runtime/core/screen.h"

#include "runtime/core/active_page.h"
#include "runtime/core/far_memory.h"

namespace {

// Code page 437's single-line frame: the top row, the rows between, the
// bottom row; each its first, middle and last cell.
constexpr uint8_t kFrame[3][3] = {{0xDA, 0xC4, 0xBF}, {0xB3, ' ', 0xB3}, {0xC0, 0xC4, 0xD9}};

}  // namespace

void DrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attribute)
{
    PageLocation page = ActivePage();
    uint16_t colour = static_cast<uint16_t>(static_cast<uint8_t>(attribute) << 8);
    for (int16_t row = top; row <= bottom; ++row) {
        const uint8_t* frame = kFrame[row == top ? 0 : row == bottom ? 2 : 1];
        uint16_t at = CellOffset(page, row, left);
        for (int16_t column = left; column <= right; ++column, at = static_cast<uint16_t>(at + 2))
            FarWrite16(page.segment, at, static_cast<uint16_t>(colour | frame[column == left ? 0 : column == right ? 2 : 1]));
    }
}
