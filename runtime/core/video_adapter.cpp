#include "runtime/core/video_adapter.h"

#include <stdint.h>
#include "runtime/core/far_memory.h"
#include "runtime/core/system_calls.h"

bool MonochromeAdapter()
{
    return FarRead8(0x0040, 0x0063) == 0xB4;
}

bool EgaOrVgaPresent()
{
    return BiosEgaInformation() != 0x10;
}
