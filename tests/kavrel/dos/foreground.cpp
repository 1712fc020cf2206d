// FOREGND.COM: a program for the terminal to pop up over.  It fills the
// screen with a pattern of its own (characters and attributes the terminal
// never uses), puts the cursor at row 12, column 30 and waits for keys
// through the BIOS until it gets a 'q'.
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

void VideoCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}

}  // namespace

void MainModule()
{
    for (uint16_t row = 0; row < 25; ++row) {
        VideoCall(0x0200, 0, 0, static_cast<uint16_t>(row << 8));
        // Function 09h: character 'A' + row, 80 times, attribute 1Eh + row.
        VideoCall(static_cast<uint16_t>(0x0900 | ('A' + row)),
                  static_cast<uint16_t>(0x1E + row), 80, 0);
    }
    VideoCall(0x0200, 0, 0, (11 << 8) | 29);
    for (;;) {
        uint16_t key = 0;
        asm volatile("int $0x16" : "+a"(key) : : "memory", "cc");
        if ((key & 0xFF) == 'q') break;
    }
}
