// Numbered files on top of DOS handles.  File numbers 1 to 15 name the
// program's own files; 255 stands for DOS handle 2 (standard error).  Every
// outcome goes to the error word only: each operation clears it when it
// starts and keeps the first DOS failure (a bad file number is 6, "Bad file
// number").  Names reach DOS as zero-terminated copies of at most 79
// characters; a longer name, or one holding a 0 byte, is refused as a path
// that cannot exist (3, "Path not found") and never cut.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

enum FileMode : int16_t {
    kFileInput = 1,    // read only; the file must exist
    kFileOutput = 2,   // created, or truncated to length 0
    kFileAppend = 32,  // read/write, created when missing; the pointer stays at the start
};

// Opens the named file under the number (a temporary name is released).
// A number that already holds a handle gets the new one (the earlier file
// stays open).  Other modes record 1 ("Bad file mode").  The third argument
// is not used.
void FileOpen(const StringDescriptor& name, int16_t number, int16_t unused, int16_t mode);

// Closes the file and frees its number.  The first argument is not used.
// Closing 255 closes DOS handle 2, after which 255 counts as not open.
void FileClose(int16_t unused, int16_t number);

// Moves the file pointer to position (1 is the first byte).
void FileSeek(int16_t number, int32_t position);

// The size of the file in bytes, 0 on failure; the file pointer is put back.
int32_t FileLength(int16_t number);

// -1 when at least one plain file (not a directory) matches the name or
// wildcard pattern, 0 otherwise (a temporary name is released).  Points
// the DOS transfer area at a scratch area of its own and leaves it there.
int16_t FileExists(const StringDescriptor& name);
