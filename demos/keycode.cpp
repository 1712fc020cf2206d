// KEYCODE.COM: waits for keys (int 16h) and shows each one's scan code and
// character, until Esc.  A program that sits waiting, for a pop-up to come
// over.
#include "demos/dos_calls.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    demo::Say("Press keys to see their codes; Esc ends.\r\n");
    for (;;) {
        uint16_t key = 0x0000;
        asm volatile("int $0x16" : "+a"(key) : : "cc");
        uint8_t scan = static_cast<uint8_t>(key >> 8), character = static_cast<uint8_t>(key);
        demo::Say("scan ");
        demo::SayHex2(scan);
        demo::Say("  character ");
        demo::SayHex2(character);
        if (character >= 0x20 && character < 0x7F) {
            char text[4] = {' ', '\'', static_cast<char>(character), '\''};
            demo::Write(text, 4);
        }
        demo::Say("\r\n");
        if (character == 0x1B) break;
    }
}
