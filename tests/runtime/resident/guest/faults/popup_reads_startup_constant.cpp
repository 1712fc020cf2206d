// A pop-up routine that reads a start-up constant, gone once the program is
// resident, without testing the resident flag: the build fails and names the
// routine and the constant.
#include "runtime/core/dos_program.h"
#include "runtime/core/startup_only.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"

DOS_PROGRAM(0, 256);

namespace {

START_UP_TEXT(kGreeting) const char kGreeting[] = "started";

StringDescriptor g_identifier;
volatile uint16_t g_at;
volatile char g_first;

void Routine()
{
    g_first = kGreeting[g_at];
    PopUpReturn();
}

}  // namespace

void MainModule()
{
    g_first = kGreeting[g_at];
    StrAssign(StrLiteral("fault fixture"), g_identifier);
    uint16_t hot_key = 0x0814;
    PopUpHere(hot_key, g_identifier, Routine);
    StayResident(g_identifier);
}
