// ClearScreen: the whole screen blanked through the video BIOS.
#include "runtime/core/screen.h"

#include "runtime/core/far_memory.h"
#include "runtime/core/system_calls.h"
#include "runtime/core/video_adapter.h"

void ClearScreen(int16_t)
{
    uint16_t ax, bx;
    BiosVideoState(ax, bx);
    uint8_t columns = static_cast<uint8_t>(ax >> 8);

    // The BIOS keeps the rows of an EGA or VGA text mode less one at
    // 0040:0084; the older adapters always show 25.
    uint8_t rows = 25;
    if (!MonochromeAdapter() && EgaOrVgaPresent()) {
        rows = static_cast<uint8_t>(FarRead8(0x0040, 0x0084) + 1);
    }

    uint16_t bottom_right = static_cast<uint16_t>(((rows - 1) << 8) | static_cast<uint8_t>(columns - 1));
    BiosScrollUp(0x0600, 0x0700, 0x0000, bottom_right);
    BiosSetCursorPosition(0, 0, 0);
}
