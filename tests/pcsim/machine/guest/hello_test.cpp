// The foundation's own program: text through DOS functions 09h and 40h, and
// one cell written straight into colour text memory (row 3, column 5).
#include "runtime/core/far_memory.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    static const char dollar_text[] = "Hello through function 09h\r\n$";
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(dollar_text) : "memory", "cc");

    static const char handle_text[] = "Hello through function 40h\r\n";
    ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(1), "c"(sizeof handle_text - 1), "d"(handle_text)
                 : "memory", "cc");

    FarWrite16(0xB800, (2 * 80 + 4) * 2, 0x1E00 | '*');
}
