// The steps that every print operation is made of, for the operations kept
// in files of their own.  A print is StartPrint, then any number of
// writes; the operation that ends it sends output back to the screen
// (EndOutput).
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

namespace print_steps {

// A print to a file starts with a clear error word; a print to the screen
// leaves a pending error for the program to report after its message.
void StartPrint();

// The text's bytes to the current output; a temporary text is released.
void WriteText(const StringDescriptor& text);

// count bytes of the data segment at bytes to the current output.
void WriteBytes(const char* bytes, uint16_t count);

}  // namespace print_steps
