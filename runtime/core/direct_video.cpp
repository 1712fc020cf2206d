// WriteAt: text straight into text video memory.
#include "runtime/core/screen.h"

#include "runtime/core/video_adapter.h"

namespace {

// Chosen at the first WriteAt and kept for the life of the program.
struct VideoSelection {
    bool chosen;
    bool retrace_wait;  // a CGA: store each cell at the start of a horizontal retrace
    uint16_t segment;
};

VideoSelection g_video;

// A routine of its own: the BIOS call in it would cost WriteAt the
// registers that hold its arguments.
__attribute__((noinline)) void ChooseVideo()
{
    g_video.chosen = true;
    g_video.segment = 0xB000;
    g_video.retrace_wait = false;
    if (MonochromeAdapter()) return;
    g_video.segment = 0xB800;
    g_video.retrace_wait = !EgaOrVgaPresent();
}

}  // namespace

void WriteAt(const StringDescriptor& text, int16_t row, int16_t column, int16_t attribute)
{
    if (!g_video.chosen) ChooseVideo();
    uint16_t count = text.length;
    if (count == 0) return;
    uint16_t offset = static_cast<uint16_t>(static_cast<uint8_t>(row - 1) * 160 + (column - 1) * 2);
    uint16_t source = text.offset;
    // The attribute rides in the high byte of the cell word.
    uint16_t cell_word = static_cast<uint16_t>(static_cast<uint8_t>(attribute) << 8);
    if (g_video.retrace_wait) {
        // A store at the very start of each retrace (CGA_WAIT_FOR_RETRACE).
        asm volatile(
            "pushw %%es\n\t"
            "movw %[segment], %%es\n\t"
            "movw $0x3DA, %%dx\n"
            "1:\n\t"
            "movb (%%si), %%bl\n\t"
            "incw %%si\n"
            CGA_WAIT_FOR_RETRACE
            "movw %%bx, %%es:(%%di)\n\t"
            "sti\n\t"
            "addw $2, %%di\n\t"
            "loop 1b\n\t"
            "popw %%es"
            : "+S"(source), "+D"(offset), "+c"(count), "+b"(cell_word)
            : [segment] "m"(g_video.segment)
            : "ax", "dx", "memory", "cc");
    } else {
        asm volatile(
            "pushw %%es\n\t"
            "movw %[segment], %%es\n"
            "1:\n\t"
            "lodsb\n\t"
            "stosw\n\t"
            "loop 1b\n\t"
            "popw %%es"
            : "+S"(source), "+D"(offset), "+c"(count), "+a"(cell_word)
            : [segment] "m"(g_video.segment)
            : "memory", "cc");
    }
}
