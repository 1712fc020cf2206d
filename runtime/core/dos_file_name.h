// The 80-byte area in which a file name is handed to DOS, zero-terminated
// (in the program's PSP: psp_areas.h).
#pragma once
#include <stdint.h>
#include "runtime/core/error_numbers.h"
#include "runtime/core/string_descriptor.h"

constexpr uint16_t kDosFileNameArea = 80;  // at most 79 characters and the 0 byte

extern char DosFileName[kDosFileNameArea];

// The first steps of an operation on a named file: copies the name into the
// area with its terminating 0, releases the name if it is a temporary, and
// clears the error word.  A name that does not fit, or that holds a 0 byte
// of its own, is refused (false) rather than cut: a shortened name could
// open, create or truncate some other file.  The area then holds the empty
// name.
bool TakeDosFileName(const StringDescriptor& name);

// The code recorded for a refused name: DOS's own "path not found".
constexpr int16_t kRefusedNameError = DOS_ERROR_PATH_NOT_FOUND;
