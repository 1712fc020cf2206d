// GREET.COM: asks for a name and greets whoever typed it.  The line is
// read with function 0Ah, so it can be edited as at the DOS prompt.
#include "demos/dos_calls.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    static char buffer[2 + 41] = {40};
    demo::Say("What is your name? ");
    uint16_t ax = 0x0A00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(buffer) : "memory", "cc");
    demo::Say("\r\n");
    uint8_t length = static_cast<uint8_t>(buffer[1]);
    if (length == 0) {
        demo::Say("Hello, whoever you are!\r\n");
        return;
    }
    demo::Say("Hello, ");
    demo::Write(buffer + 2, length);
    demo::Say("! Nice to meet you.\r\n");
}
