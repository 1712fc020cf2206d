// A small program that makes a few everyday DOS calls, one after another,
// and after each shows what the top line of the screen reads: under the
// monitor, that is the monitor's description of the call.
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

void Say(const char* text, uint16_t length)
{
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax), "+c"(length) : "b"(1), "d"(text) : "memory", "cc");
}

void Say(const char* text)
{
    uint16_t length = 0;
    while (text[length]) ++length;
    Say(text, length);
}

// The top line as it stands now, trailing blanks left off.
void ShowTopLine()
{
    uint16_t mode;
    asm volatile("int $0x10" : "=a"(mode) : "a"(0x0F00) : "bx", "cc");
    uint16_t segment = (mode & 0xFF) == 7 ? 0xB000 : 0xB800;
    char line[80];
    uint16_t length = 0;
    for (uint16_t column = 0; column < 80; ++column) {
        line[column] = static_cast<char>(FarRead8(segment, column * 2));
        if (line[column] != ' ') length = column + 1;
    }
    Say("    top line: ");
    Say(line, length);
    Say("\r\n");
}

}  // namespace

void MainModule()
{
    Say("Looking for files matching *.COM\r\n");
    static const char pattern[] = "*.COM";
    uint16_t ax = 0x4E00, cx = 0x27;
    asm volatile("int $0x21" : "+a"(ax), "+c"(cx) : "d"(pattern) : "memory", "cc");
    ShowTopLine();

    Say("Opening README.TXT\r\n");
    static const char name[] = "README.TXT";
    ax = 0x3D00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(name) : "memory", "cc");
    ShowTopLine();

    Say("Asking for the current drive\r\n");
    ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    ShowTopLine();
}
