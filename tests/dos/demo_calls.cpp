// A small program that makes a few everyday DOS calls, one after another,
// and says what it is doing: the demo that runs under the monitor.
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

void Say(const char* text)
{
    uint16_t length = 0;
    while (text[length]) ++length;
    asm volatile("int $0x21" : : "a"(0x4000), "b"(1), "c"(length), "d"(text) : "memory", "cc");
}

}  // namespace

void MainModule()
{
    Say("Looking for files matching *.COM\r\n");
    static const char pattern[] = "*.COM";
    asm volatile("int $0x21" : : "a"(0x4E00), "c"(0x27), "d"(pattern) : "memory", "cc");

    Say("Opening README.TXT\r\n");
    static const char name[] = "README.TXT";
    asm volatile("int $0x21" : : "a"(0x3D00), "d"(name) : "bx", "memory", "cc");

    Say("Asking for the current drive\r\n");
    asm volatile("int $0x21" : : "a"(0x1900) : "memory", "cc");
}
