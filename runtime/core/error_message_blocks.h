// The two blocks of error messages that ErrorMessage searches.  Each entry
// is a number byte (the error number negated as a byte, 81h to FCh), a
// length byte and the text; number bytes are 81h and above while lengths
// and texts stay below 80h, so a plain byte search over a block can stop
// only on a number byte.
//
// The file and device block (error_messages.cpp) holds the numbers that a
// file operation or a critical error can leave: what the DOS codes of the
// file calls read as (DOS's own, its network codes among them, and 83 for a
// critical error that its handler failed), and 68 and 71.  The other block
// (error_messages_other.cpp) holds the rest.  A program whose resident code
// asks only for file and device messages names error_messages_other.cpp
// among its start-up-only objects (add_dos_program): that block then lies
// with its start-up code, and ErrorMessage reads it only while the program
// is not resident.
#pragma once
#include <stdint.h>

constexpr uint16_t kOtherErrorMessagesSize = 347;

// The other block, without a fallback entry (and one 0 byte after it).
extern const char OtherErrorMessages[];
