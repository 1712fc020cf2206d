// A pop-up routine that reads a zeroed variable of the start-up code, which
// lies past that code and is gone once the program is resident: the build
// fails and names the routine and the variable.
#include "runtime/core/dos_program.h"
#include "runtime/core/startup_only.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"

DOS_PROGRAM(0, 256);

namespace {

StringDescriptor g_identifier;
START_UP_ZEROED(g_hot_key) uint16_t g_hot_key;
volatile uint16_t g_seen;

void Routine()
{
    g_seen = g_hot_key;
    PopUpReturn();
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("fault fixture"), g_identifier);
    g_hot_key = 0x0814;
    PopUpHere(g_hot_key, g_identifier, Routine);
    StayResident(g_identifier);
}
