// FOREGND.COM: a program for the terminal to pop up over.  It fills the
// screen with a pattern of its own (characters and attributes the terminal
// never uses), puts the cursor at row 12, column 30 and waits for keys
// through the BIOS until it gets a 'q'.  Its critical-error handler answers
// Abort, as a shell does when the user presses A, and marks its call (mark
// 24h) for the host: the terminal's DOS calls must never reach it.
//
// Built with RETRY_CRITICAL_ERRORS it is RETRYFG.COM: the handler answers
// Retry instead, so a device that stays in error is asked again and again,
// and a 'p' writes a character to PRN (handle 4): with no printer, DOS
// retries it without end.
#include "runtime/core/system_calls.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/test_ports.h"

#define FOREGROUND_STRING(x) #x
#define FOREGROUND_PORT(x) FOREGROUND_STRING(x)

#ifdef RETRY_CRITICAL_ERRORS
#define FOREGROUND_ANSWER "1"  // retry
#else
#define FOREGROUND_ANSWER "2"  // abort
#endif

extern "C" __attribute__((naked, used)) void ForegroundCriticalError()
{
    asm volatile("movb $0x24, %al\n\t"
                 "outb %al, $" FOREGROUND_PORT(TEST_PORT_MARK) "\n\t"
                 "movb $" FOREGROUND_ANSWER ", %al\n\t"
                 "iret");
}

const uint16_t MainModuleFrameSize = 0;

namespace {

void VideoCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory", "cc");
}

}  // namespace

void MainModule()
{
    SetDosVector(0x24, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(ForegroundCriticalError)));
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
#ifdef RETRY_CRITICAL_ERRORS
        if ((key & 0xFF) == 'p') {
            uint16_t write = 0x4000, handle = 4, count = 1;
            uint16_t text = static_cast<uint16_t>(reinterpret_cast<uintptr_t>("p"));
            asm volatile("int $0x21" : "+a"(write), "+b"(handle), "+c"(count), "+d"(text) : : "memory", "cc");
        }
#endif
    }
}
