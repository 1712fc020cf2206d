// RETRYFG.COM: the foreground program of FOREGND.COM with an int 24h
// handler of its own that answers every critical error with Retry, so a
// device that stays in error is asked again and again.  A 'p' writes a
// character to PRN (handle 4): with no printer, DOS retries it without end.
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

extern "C" void RetryCriticalError();  // retry_critical.S

namespace {

void VideoCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}

}  // namespace

void MainModule()
{
    // Function 25h: set vector 24h to DS:DX (DS is this program's segment).
    uint16_t ax = 0x2524;
    uint16_t dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&RetryCriticalError));
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "memory", "cc");
    for (uint16_t row = 0; row < 25; ++row) {
        VideoCall(0x0200, 0, 0, static_cast<uint16_t>(row << 8));
        VideoCall(static_cast<uint16_t>(0x0900 | ('A' + row)),
                  static_cast<uint16_t>(0x1E + row), 80, 0);
    }
    VideoCall(0x0200, 0, 0, (11 << 8) | 29);
    for (;;) {
        uint16_t key = 0;
        asm volatile("int $0x16" : "+a"(key) : : "memory", "cc");
        if ((key & 0xFF) == 'q') break;
        if ((key & 0xFF) == 'p') {
            uint16_t write = 0x4000, handle = 4, count = 1;
            uint16_t text = static_cast<uint16_t>(reinterpret_cast<uintptr_t>("p"));
            asm volatile("int $0x21" : "+a"(write), "+b"(handle), "+c"(count), "+d"(text) : : "memory", "cc");
        }
    }
}
