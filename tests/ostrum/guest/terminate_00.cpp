// Ends through DOS function 00h (the program's PSP in CS, as in a .COM).
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    asm volatile("int $0x21" : : "a"(0x0000) : "memory");
}
