// What GRAB.COM keeps of each screen it copies, and the file GRABS.DAT that
// its second start writes: the copies one after another, oldest first.
// Plain fixed-size fields, read alike by the DOS programs and the host; the
// numbers are also those of grab_keyboard.S.
#pragma once

#define SCREEN_GRAB_BYTES 4006  // one copy
#define SCREEN_GRABS 10         // copies held between two writes
#define SCREEN_GRAB_KEY 0x58    // make code of F12

#ifndef __ASSEMBLER__
#include <stdint.h>

struct ScreenGrab {
    uint8_t cells[4000];     // 80 x 25: character, attribute, in video memory order
    uint8_t cursor_column;   // the active page's BIOS cursor (0040:0050), 0-based
    uint8_t cursor_row;
    uint16_t cursor_shape;   // 0040:0060: start line in the high byte, end line in the low
    uint8_t page;            // 0040:0062
    uint8_t mode;            // 0040:0049
};
static_assert(sizeof(ScreenGrab) == SCREEN_GRAB_BYTES, "the copy is laid out without padding");

constexpr uint16_t kScreenGrabs = SCREEN_GRABS;
#endif
