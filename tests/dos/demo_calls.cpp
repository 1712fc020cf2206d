// A small program that makes a few everyday DOS calls, one after another,
// and says what it is doing: the demo that runs under the monitor.
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

void Say(const char* text)
{
    uint16_t length = 0;
    while (text[length]) ++length;
    uint16_t ax = 0x4000, cx = length;
    asm volatile("int $0x21" : "+a"(ax), "+c"(cx) : "b"(1), "d"(text) : "memory", "cc");
}

}  // namespace

void MainModule()
{
    Say("Looking for files matching *.COM\r\n");
    static const char pattern[] = "*.COM";
    uint16_t ax = 0x4E00, cx = 0x27;
    asm volatile("int $0x21" : "+a"(ax), "+c"(cx) : "d"(pattern) : "memory", "cc");

    Say("Opening README.TXT\r\n");
    static const char name[] = "README.TXT";
    ax = 0x3D00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(name) : "memory", "cc");

    Say("Asking for the current drive\r\n");
    ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
}
