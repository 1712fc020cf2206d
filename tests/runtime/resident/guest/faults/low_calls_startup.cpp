// Start-up-low code, which runs once the block has been shrunk, that calls
// ordinary start-up code placed past it, in the room DOS has taken back by
// then: the build fails and names both functions.
#include "runtime/core/dos_program.h"
#include "runtime/core/startup_only.h"

DOS_PROGRAM(0);

namespace {

volatile uint16_t g_count;

START_UP_ONLY(Count) __attribute__((noinline)) void Count()
{
    ++g_count;
}

START_UP_LOW(AfterTheShrink) __attribute__((noinline)) void AfterTheShrink()
{
    Count();
}

}  // namespace

void MainModule()
{
    AfterTheShrink();
}
