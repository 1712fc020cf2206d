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

// The wait before each store to a CGA's memory, as the text of an asm
// statement that has DX = 3DAh: port 3DAh bit 0 is 1 while the beam is in a
// retrace.  Any retrace already under way passes, then the start of the
// next one is met with interrupts off, so that a store right after it never
// meets the beam (the store comes first: the retrace is short, and the
// statement enables interrupts again after it).  Takes AL and the local
// labels 2 and 3.
#define CGA_WAIT_FOR_RETRACE \
    "2:\n\t"                  \
    "inb %%dx, %%al\n\t"       \
    "testb $1, %%al\n\t"       \
    "jnz 2b\n\t"              \
    "cli\n"                   \
    "3:\n\t"                  \
    "inb %%dx, %%al\n\t"       \
    "testb $1, %%al\n\t"       \
    "jz 3b\n\t"
