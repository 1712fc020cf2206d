#include "runtime/core/video_adapter.h"

#include <stdint.h>
#include "runtime/core/far_memory.h"

bool MonochromeAdapter()
{
    return FarRead8(0x0040, 0x0063) == 0xB4;
}

bool EgaOrVgaPresent()
{
    uint16_t bx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=b"(bx)
                 : "a"(0x1200), "b"(0x0010)
                 : "cx", "dx", "si", "di", "memory", "cc");
    return (bx & 0xFF) != 0x10;
}
