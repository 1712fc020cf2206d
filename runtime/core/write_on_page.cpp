// WriteOnPage: text into the cells of the active page.
#include "runtime/core/screen.h"

#include "runtime/core/active_page.h"
#include "runtime/core/far_memory.h"

void WriteOnPage(const StringDescriptor& text, int16_t row, int16_t column, int16_t attribute)
{
    PageLocation page = ActivePage();
    uint16_t at = CellOffset(page, row, column);
    uint16_t cell = static_cast<uint16_t>(static_cast<uint8_t>(attribute) << 8);
    const char* chars = StrText(text);
    for (uint16_t i = 0; i < text.length; ++i, at = static_cast<uint16_t>(at + 2))
        FarWrite16(page.segment, at, static_cast<uint16_t>(cell | static_cast<uint8_t>(chars[i])));
}
