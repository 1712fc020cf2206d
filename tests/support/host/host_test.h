// Shared by the host tests that run the DOS test programs in pcsim machines
// of their own: where the programs are, a scratch drive C:, and the check of
// a program's closing count.
#pragma once
#include <string>

namespace hosttest {

// The path of a program that add_dos_program built (build/dos/NAME).
std::string ProgramPath(const char* name);

// A new empty directory in the temporary directory, its name starting with
// `name` and made unique (test programs run side by side), for a machine's
// drive C:.  It is removed when the test program ends, read-only files and
// directories in it too.
std::string ScratchDrive(const std::string& name);

// The program's closing line ("cases: P passed, F failed") reports no
// failure and it printed no FAIL line.
void ExpectProgramPassed(const std::string& output);

}  // namespace hosttest
