// The error word: the one place where every run-time operation reports a
// failure.  No failure stops a program and none is printed by the run-time.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// Stores the code only while the error word is 0, so the first failure of a
// sequence of DOS calls is the one kept.
void RecordError(int16_t code);

// The error number of the stored value, translated (DOS codes to their
// error numbers, -1 to 5, -2 to 4).  Does not clear the error word.
int16_t ErrorNumber();

// The message of an error number, in one static 26-character area that the
// next call overwrites.
StringDescriptor ErrorMessage(int16_t number);
