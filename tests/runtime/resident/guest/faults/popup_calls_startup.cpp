// A pop-up routine that calls start-up-only code, gone once the program is
// resident (here the search for an installed copy): the build fails and
// names the routine and the function.
#include "runtime/core/dos_program.h"
#include "runtime/resident/popup.h"
#include "runtime/resident/resident.h"

DOS_PROGRAM(0, 256);

namespace {

StringDescriptor g_identifier;
uint16_t g_found;

void Routine()
{
    g_found = FindInstalled(g_identifier);
    PopUpReturn();
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("fault fixture"), g_identifier);
    uint16_t hot_key = 0x0814;
    PopUpHere(hot_key, g_identifier, Routine);
    StayResident(g_identifier);
}
