// Instruction counts of the console operations that the pop-up terminal
// runs most, between marks (pcsim --marks):
//   1-2 WriteAt of an 80-character status line
//   3-4 CopyMemory of a whole ScreenImage (4000 bytes)
//   5-6 ReadKey with nothing waiting
//   7-8 one 5-byte PrintText to the screen
#include "runtime/core/far_memory.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/memory_access.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/screen.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "tests/support/guest/marks.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;
DEFINE_STRING_SPACE(512);

namespace {
char g_line[80];
ScreenImage g_image;
}

void MainModule()
{
    for (int i = 0; i < 80; ++i) g_line[i] = static_cast<char>('A' + i % 26);
    WriteAt(TextOf(g_line, 1), 1, 1, 0x70);  // the adapter is chosen outside the measurement
    Mark(1);
    WriteAt(TextOf(g_line, 80), 25, 1, 0x70);
    Mark(2);
    uint16_t video = FarRead8(0x40, 0x63) == 0xB4 ? 0xB000 : 0xB800;
    Mark(3);
    CopyMemory(video, 0, DataSegment(), NearOffset(&g_image), sizeof g_image);
    Mark(4);
    Mark(5);
    ReadKey();
    Mark(6);
    Mark(7);
    PrintText(TextOf("bench"));
    Mark(8);
    PrintLine(TextOf(""));
}
