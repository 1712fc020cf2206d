// The error word: the one place where every run-time operation reports a
// failure.  No failure stops a program and none is printed by the run-time.
//
// The word itself is Runtime.error_word (runtime_state.h); it is written
// only through the three operations below (and, with the same numbers, by
// the pop-up's critical-error guard in assembly).  An operation clears it
// (ClearError) before it starts, or overwrites it with its one failure
// (SetError: a string operation out of space stores 14, the serial
// operations store -1, 7, 24, 52, 54 or 62, ...); RecordError is for a
// sequence of DOS calls whose first failure counts.
//
// Values that are ever stored (error_numbers.h names them): 0, DOS error
// codes 1-6 and 15, the error numbers 7-14 and 16-127, and -1 and -2.
#pragma once
#include <stdint.h>
#include "runtime/core/error_numbers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/string_descriptor.h"

// No failure.
inline void ClearError() { Runtime.error_word = 0; }

// Stores the code, whatever the error word held.
inline void SetError(int16_t code) { Runtime.error_word = code; }

// Stores the code only while the error word is 0, so the first failure of a
// sequence of DOS calls is the one kept.
void RecordError(int16_t code);

// The error number of the stored value, translated: 1-6 to 54, 53, 76, 67,
// 75, 52; a low byte of 15 to 68; -1 to 5 and -2 to 4; 0 and 7-127 as they
// are.  Does not clear the error word.
int16_t ErrorNumber();

// The message of an error number ("File not found" for 53, "Undefined
// error" for a number without one, "RETURN without GOSUB" for every number
// above 127 and every negative one).  The result is not a temporary: it is
// one static 26-character area that the next call overwrites, so a caller
// that keeps the text assigns it to a variable of its own first.  In a
// program that lays the messages of the numbers no file operation leaves
// with its start-up code (error_message_blocks.h), those numbers read
// "Undefined error" once it is resident.
const StringDescriptor& ErrorMessage(int16_t number);
