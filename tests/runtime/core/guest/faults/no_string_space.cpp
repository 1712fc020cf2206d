// A program that uses a string variable but gives no string space: the link
// fails and says where the size goes.
#include "runtime/core/dos_program.h"

DOS_PROGRAM(0);

namespace {
StringDescriptor g_name;
}

void MainModule()
{
    StrAssign(StrLiteral("name"), g_name);
}
