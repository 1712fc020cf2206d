// The test programs' own DOS file calls, independent of the run-time's file
// operations that they check.
#pragma once
#include <stdint.h>

namespace testdos {

// Reads up to max bytes of the file into out; the count read, or -1 when
// the file cannot be opened.
int16_t ReadFile(const char* name, uint8_t* out, uint16_t max);
// Creates (or truncates) the file and writes the bytes; false on failure.
bool WriteFile(const char* name, const char* bytes, uint16_t count);
void DeleteFile(const char* name);
bool MakeDirectory(const char* name);
void RemoveDirectory(const char* name);
// Function 43h: sets the attribute byte (01h read-only).
bool SetAttributes(const char* name, uint8_t attributes);
// Function 43h: the attribute byte, or -1 when the file is not found.
int16_t GetAttributes(const char* name);
// The transfer area's address (function 2Fh), offset in the low word.
uint32_t TransferArea();

}  // namespace testdos
