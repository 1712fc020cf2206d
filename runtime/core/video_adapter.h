// What kind of display adapter the program runs on, as the screen
// operations tell them apart.
#pragma once
#include "runtime/core/system_calls.h"

// The BIOS keeps the CRT controller's base port at 0040:0063; its low byte
// is B4h (port 3B4h) on a monochrome adapter.
bool MonochromeAdapter();

// Asks the video BIOS for EGA information (interrupt 10h function 12h with
// BL = 10h); an EGA or VGA changes BL, a CGA or monochrome adapter leaves it.
// Expanded where it is asked, as the call it stands for.
inline bool EgaOrVgaPresent()
{
    return BiosEgaInformation() != 0x10;
}
