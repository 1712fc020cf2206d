// WriteAt alone between marks 1 and 2, for a host that records the video
// writes (pcsim): the cells, their order, and on a CGA the retrace bit at
// each store.  Between marks 1 and 2 exactly these writes happen:
//   "Hi" at row 3, column 5, attribute 1Eh;
//   90 characters "0123456789..." at row 10, column 1, attribute 07h;
//   the empty string at row 12, column 1.
#include "runtime/core/screen.h"
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/marks.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;

namespace {
char g_ninety[90];
}

void MainModule()
{
    for (int i = 0; i < 90; ++i) g_ninety[i] = static_cast<char>('0' + i % 10);
    // The first call chooses the adapter; let it happen inside the marks
    // too, so the host sees that the choice itself writes nothing.
    Mark(1);
    WriteAt(TextOf("Hi"), 3, 5, 0x1E);
    WriteAt(TextOf(g_ninety, 90), 10, 1, 0x07);
    WriteAt(TextOf("", 0), 12, 1, 0x4F);
    Mark(2);
    CHECK(true);
    dostest::TestSummary();
}
