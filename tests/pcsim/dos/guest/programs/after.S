// Runs after the resident program: shows where it was loaded and where
// DOS's list of lists is.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x6200                          // 0: BX = own PSP
    DOS 0x5200                          // 1: ES:BX = list of lists
    DOS 0x4C00
