// Printing to a file on a full disk (pcsim, with a free-space limit on C:
// well below 32 KB): the write that DOS completes only in part stores 61
// ("Disk is full"), and the error-word rules hold around it.
#include "runtime/core/error_word.h"
#include "runtime/core/file_numbers.h"
#include "runtime/core/printed_output.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "tests/support/guest/dos_test.h"
#include "tests/runtime/core/guest/dos_files.h"
#include "tests/runtime/core/guest/test_text.h"

const uint16_t MainModuleFrameSize = 0;
DEFINE_STRING_SPACE(512);

namespace {
char g_block[512];
}

void MainModule()
{
    for (uint16_t i = 0; i < sizeof g_block; ++i) g_block[i] = static_cast<char>('A' + i % 26);
    testdos::DeleteFile("R4FULL.TXT");
    FileOpen(TextOf("R4FULL.TXT"), 1, -1, kFileOutput);
    CHECK_EQ(0, ErrorNumber());

    // Fill the disk one block at a time until a write comes up short.
    int16_t blocks = 0;
    while (blocks < 64) {
        SelectOutput(1);
        PrintText(TextOf(g_block, sizeof g_block));
        EndOutput();
        if (ErrorNumber() != 0) break;
        ++blocks;
    }
    CHECK_EQ(61, ErrorNumber());
    CHECK(blocks < 64);

    // A message to the screen leaves the failure pending ...
    PrintText(TextOf("Disk Error - "));
    PrintLine(TextOf("(disk full reached)"));
    CHECK_EQ(61, ErrorNumber());

    // The short write kept what fitted.
    int32_t length = FileLength(1);
    CHECK(length >= static_cast<int32_t>(blocks) * 512 && length < static_cast<int32_t>(blocks + 1) * 512);

    // ... a print to the file starts afresh and fails again, text and line
    // end alike; nothing more reaches the file.
    SelectOutput(1);
    CHECK_EQ(0, ErrorNumber());
    PrintLine(TextOf("more"));
    CHECK_EQ(61, ErrorNumber());
    SelectOutput(1);
    PrintNumber(52);
    CHECK_EQ(61, ErrorNumber());
    CHECK_EQ(length, FileLength(1));
    FileClose(1, 1);
    CHECK_EQ(0, ErrorNumber());

    // The space comes back with the file.
    testdos::DeleteFile("R4FULL.TXT");
    FileOpen(TextOf("R4FULL.TXT"), 2, -1, kFileOutput);
    SelectOutput(2);
    PrintLine(TextOf("fits"));
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(6, FileLength(2));
    FileClose(1, 2);
    testdos::DeleteFile("R4FULL.TXT");
    dostest::TestSummary();
}
