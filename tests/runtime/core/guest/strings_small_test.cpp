// The string space at its other size (512 bytes): exhaustion and the long
// pseudo-random sequence, where compactions come far more often.
#include "runtime/core/startup.h"
#include "tests/runtime/core/guest/string_checks.h"

DEFINE_STRING_SPACE(512);
const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    stringtest::RunExhaustion(250);
    stringtest::RunSequence({6, 32, 4, 4000, 4242});
    stringtest::RunSequence({3, 60, 0, 2000, 99});
    dostest::TestSummary();
}
