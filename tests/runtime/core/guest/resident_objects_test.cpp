// A program that names a run-time object among its resident-only objects
// (tests/runtime/core/CMakeLists.txt): the file-number table, which only
// its resident routine uses.  check_resident_objects.sh reads where the
// link put the table.
#include "runtime/core/dos_program.h"
#include "runtime/core/file_handle_table.h"

DOS_PROGRAM(0);

namespace {

void Routine()
{
    LookUpFileHandle(1);
}

}  // namespace

// Where a resident program would keep its routine's address.
void (*volatile g_routine)();

void MainModule()
{
    g_routine = Routine;
}
