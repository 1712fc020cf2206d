// DIRLIST.COM: lists the files of the current directory with their sizes,
// through find-first and find-next (4Eh, 4Fh) into a DTA of its own.
#include "demos/dos_calls.h"
#include "runtime/core/startup.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    // What find-first and find-next fill in: the attribute at 15h, the
    // size at 1Ah, the name at 1Eh.
    static uint8_t dta[43];
    uint16_t set_dta = 0x1A00;
    asm volatile("int $0x21" : "+a"(set_dta) : "d"(dta) : "memory", "cc");
    static const char pattern[] = "*.*";
    uint16_t ax = 0x4E00, cx = 0x10;
    asm volatile("int $0x21\n\tsbb %%cx, %%cx" : "+a"(ax), "+c"(cx) : "d"(pattern) : "memory", "cc");
    uint16_t files = 0;
    uint32_t total = 0;
    while (cx == 0) {
        const char* name = reinterpret_cast<const char*>(dta + 0x1E);
        uint16_t length = 0;
        while (length < 13 && name[length]) ++length;
        demo::Write(name, length);
        for (uint16_t i = length; i < 14; ++i) demo::Say(" ");
        if (dta[0x15] & 0x10) {
            demo::Say("     <DIR>\r\n");
        } else {
            uint32_t size = dta[0x1A] | (dta[0x1B] << 8) | (static_cast<uint32_t>(dta[0x1C]) << 16) |
                            (static_cast<uint32_t>(dta[0x1D]) << 24);
            demo::SayNumber(size, 10);
            demo::Say("\r\n");
            ++files;
            total += size;
        }
        ax = 0x4F00;
        asm volatile("int $0x21\n\tsbb %%cx, %%cx" : "+a"(ax), "=c"(cx) : : "memory", "cc");
    }
    demo::SayNumber(files, 5);
    demo::Say(" files,");
    demo::SayNumber(total, 9);
    demo::Say(" bytes\r\n");
}
