// String variables and the string operations.
//
// A string variable is a StringDescriptor (length, offset) in the program's
// data.  Its text lives in the string space, a fixed region that each
// program defines once with DEFINE_STRING_SPACE.  Every text there is
// preceded by an owner word, the address of the descriptor that owns it, so
// the space can be compacted: string variables must therefore stay where
// they are while they own text (globals or statics, at even addresses - the
// compiler aligns a StringDescriptor to 2), and a variable that goes away
// (a local) must be released first.
//
// Results come back in one of 20 rotating temporaries (a reference to the
// temporary is returned).  A temporary stays valid until 20 further results
// have been made.  An operation "consumes" an argument when it releases it
// after use if it is a temporary; a variable passed there is left alone.
// The comment of each operation says which arguments it consumes.
//
// Out of space: when a new text does not fit even after a compaction, the
// result gets what is left (the first characters first), and the error word
// becomes 14 ("Out of string space") whatever it held.  Nothing else here
// ever fails, and nothing here calls DOS or the BIOS.
//
// Counts, starts and lengths are 16-bit unsigned: a negative count is a very
// large one.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// ---- The string space -------------------------------------------------------

// Defined by each program that uses strings, at file scope of one of its
// source files:
//     DEFINE_STRING_SPACE(2048);
// The size is even, at least 4 and at most 32768 bytes; the longest string
// is the size less 2.  The space is zeroed data (no static constructor).
extern "C" uint16_t StringSpace[];
extern "C" const uint16_t StringSpaceSize;
#define DEFINE_STRING_SPACE(bytes)                                              \
    static_assert((bytes) % 2 == 0 && (bytes) >= 4 && (bytes) <= 32768,         \
                  "string space: an even size of 4 to 32768 bytes");            \
    extern "C" uint16_t StringSpace[(bytes) / 2];                               \
    uint16_t StringSpace[(bytes) / 2];                                          \
    extern "C" const uint16_t StringSpaceSize = (bytes)

// ---- Texts that are not in the string space ---------------------------------

// A temporary that shows a constant text of the program (or any bytes of the
// data segment) without copying it: StrLiteral("ATZ").  Consuming it
// releases nothing; assigning it copies the text.  The text must stay
// unchanged while the temporary is used.
StringDescriptor& StrLiteral(const char* text);  // up to the NUL
StringDescriptor& StrLiteral(const char* text, uint16_t length);

// True when the descriptor is one of the 20 temporaries.
bool StrIsTemporary(const StringDescriptor& text);

// Releases the text when it is a temporary; a variable is left alone.  For
// operations of other parts of the run-time that consume a string argument.
void StrConsume(const StringDescriptor& text);

// ---- Assignment and release -------------------------------------------------

// destination = source.  A temporary source hands its text over without a
// copy; otherwise the text is copied (when not one character fits, the
// destination keeps its old value).  An empty source empties the
// destination.  Consumes the source.
void StrAssign(const StringDescriptor& source, StringDescriptor& destination);

// A fixed field: a run of bytes of a fixed length at segment:offset, not
// described by a descriptor.
struct FixedField {
    uint16_t segment;
    uint16_t offset;
    uint16_t length;
};

// string -> fixed field: copies min(length, field) characters and fills the
// rest of the field with spaces.  Consumes the source.
void StrAssignFixed(const StringDescriptor& source, FixedField destination);
// string -> string variable: the destination keeps its length; its
// characters are overwritten from the source and the rest filled with
// spaces.  Consumes the source.
void StrAssignFixed(const StringDescriptor& source, StringDescriptor& destination);
// fixed field -> string variable: StrFromMemory of the field, then StrAssign.
void StrAssignFixed(FixedField source, StringDescriptor& destination);
// fixed field -> fixed field: copies min(m, n) bytes and fills the rest of
// the destination with spaces.
void StrAssignFixed(FixedField source, FixedField destination);

// Temporary holding length bytes copied from segment:offset.
StringDescriptor& StrFromMemory(uint16_t segment, uint16_t offset, uint16_t length);

// The variable becomes empty and its text is released (the space comes back
// at the next compaction).  Releasing an empty variable does nothing.
void StrRelease(StringDescriptor& variable);

// ---- Operations -------------------------------------------------------------

// Temporary: left followed by right.  Consumes both.
StringDescriptor& StrConcat(const StringDescriptor& left, const StringDescriptor& right);

// -1, 0 or 1: bytes compared as unsigned, the first difference decides, then
// the shorter string is less.  Consumes both.
int16_t StrCompare(const StringDescriptor& left, const StringDescriptor& right);

// The length.  Consumes the string.
uint16_t StrLength(const StringDescriptor& text);

// Code 0-255 of the first character, -1 for the empty string.  Consumes the
// string.
int16_t StrCode(const StringDescriptor& text);

// Temporary of one character, the code's low byte.
StringDescriptor& StrChar(int16_t code);

// Temporary of count copies of the code's low byte.
StringDescriptor& StrRepeat(uint16_t count, int16_t code);

// Temporary of count spaces.
StringDescriptor& StrSpaces(uint16_t count);

// Temporaries: the first / last min(count, length) characters.  Consume the
// string.
StringDescriptor& StrLeft(const StringDescriptor& text, uint16_t count);
StringDescriptor& StrRight(const StringDescriptor& text, uint16_t count);

// Temporary: up to count characters from the 1-based position start; empty
// for a start of 0 or beyond the length.  Consumes the string.
StringDescriptor& StrMid(const StringDescriptor& text, uint16_t start, uint16_t count);

// 1-based position of the first occurrence of sought in searched, 0 when
// there is none.  An empty sought string gives 1 (0 when searched is empty
// too).  Consumes both.
uint16_t StrFind(const StringDescriptor& searched, const StringDescriptor& sought);

// Temporary with a-z changed to A-Z (every other byte unchanged).  Consumes
// the string.
StringDescriptor& StrUpper(const StringDescriptor& text);

// Temporaries without the leading / trailing spaces and NUL bytes (tabs
// stay).  Consume the string.
StringDescriptor& StrTrimLeft(const StringDescriptor& text);
StringDescriptor& StrTrimRight(const StringDescriptor& text);

// ---- Token scanner ----------------------------------------------------------
// Fields of a setting such as "1200,N,8,1" one at a time.  The position
// (0 at program start) and the delimiter (";" at program start) persist
// between calls; call ResetTokens before scanning a new string.

// The position goes back to 0.
void ResetTokens();

// The delimiter becomes the string's first character (an empty string leaves
// it unchanged).  Does not consume the string.
void SetTokenDelimiter(const StringDescriptor& delimiter);

// The next field of the variable: from the position, spaces and tabs are
// skipped; the field runs up to, not including, the next delimiter or the
// end (blanks inside or at its end stay); the position moves past that
// delimiter or to the end.  Empty when the string is exhausted.  The result
// is a static view into the variable's own characters, not a copy, and not a
// temporary: copy it (StrAssign) or use it before the string is changed or
// another text is made.  Does not consume the variable.
const StringDescriptor& NextToken(const StringDescriptor& variable);
