// ErrorMessage in a program that lays the other block of messages with its
// start-up code (tests/runtime/core/CMakeLists.txt names it among the
// program's start-up-only objects): every message while the program is not
// resident; once it is, the file and device messages and, for every other
// number, the fallback, never what start-up memory holds by then.
#include "runtime/core/dos_program.h"
#include "runtime/core/error_message_blocks.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/resident_flag.h"
#include "runtime/core/strings.h"
#include "tests/runtime/core/guest/error_message_cases.h"
#include "tests/support/guest/dos_test.h"

DOS_PROGRAM(0, 256);

extern "C" char __stack_top[];

namespace {

void AllMessages()
{
    for (auto& c : kErrorMessageCases) {
        const StringDescriptor& m = ErrorMessage(c.number);
        CHECK_TEXT(c.text, StrText(m), m.length);
    }
}

}  // namespace

void MainModule()
{
    // The block lies in start-up memory, above the stack.
    CHECK(NearOffset(OtherErrorMessages) >= NearOffset(__stack_top));
    AllMessages();

    // As once resident.  The start-up memory still holds the block here, so
    // a read of it would show.
    ResidentFlag = 0xFFFF;
    for (auto& c : kErrorMessageCases) {
        const StringDescriptor& m = ErrorMessage(c.number);
        CHECK_TEXT(c.file ? c.text : "Undefined error", StrText(m), m.length);
    }
    ResidentFlag = 0;

    AllMessages();
    dostest::TestSummary();
}
