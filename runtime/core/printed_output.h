// Printed output: text written through DOS to the screen (standard output)
// or to a numbered file.  A print to a file is SelectOutput, any number of
// PrintText and PrintNumber, and a closing PrintLine or EndOutput.
//
// Error word: a print to a file clears it first; a print to the screen
// leaves a pending error in place.  A DOS failure is recorded (the first one
// kept); a write that DOS completed only in part stores 61 ("Disk is full").
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// Later prints go to that file number's handle (a bad number records 6).
void SelectOutput(int16_t number);

// Writes the text's bytes, no line end; a temporary text is released.  An
// empty text is a zero-length write (on a file DOS sets the end of the file
// at the current position).
void PrintText(const StringDescriptor& text);

// The text, then CR LF; output goes back to the screen.  Text and line end
// are one print: the error word is cleared (for a file) once, before both.
void PrintLine(const StringDescriptor& text);

// The decimal text of n, one space and CR LF; output goes back to the
// screen.
void PrintNumber(int16_t n);

// Output goes back to the screen.
void EndOutput();
