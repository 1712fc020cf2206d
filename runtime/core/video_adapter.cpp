#include "runtime/core/video_adapter.h"

#include <stdint.h>
#include "runtime/core/far_memory.h"

bool MonochromeAdapter()
{
    return FarRead8(0x0040, 0x0063) == 0xB4;
}
