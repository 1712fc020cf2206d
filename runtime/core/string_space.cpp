// The string space and the 20 rotating temporaries that hold the results of
// string operations: their variables, their start, and the operations made
// of the steps in string_room.S.
#include "runtime/core/string_space.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/string_space_layout.h"

// Defined by the program (DEFINE_STRING_SPACE, or DOS_PROGRAM with a size).
// Weak references, so that a program without one fails at the link with the
// linker script's message, which says what to write, and not with a bare
// missing symbol.
#pragma weak StringSpace
#pragma weak StringSpaceSize

// Shared with string_room.S, which does the work on them.  The space's
// bookkeeping is in data-segment addresses of owner words.
extern "C" {
StringDescriptor StringTemporaries[STRING_TEMPORARY_COUNT];
uint16_t StringNextTemporary;                 // the address of the next one to use
uint16_t StringSpaceFree;                     // the start of the free part
uint16_t StringSpaceLowestReleased = 0xFFFF;  // the lowest released text (FFFFh: none)
}

using namespace string_space;

namespace {

uint16_t Address(const StringDescriptor& text)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&text));
}

}  // namespace

START_UP_ONLY(ResetStringTemporaries) void ResetStringTemporaries()
{
    for (StringDescriptor& temporary : StringTemporaries) temporary.length = 0;
    StringNextTemporary = Address(StringTemporaries[0]);
    StringSpaceFree = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(StringSpace));
    StringSpaceLowestReleased = 0xFFFF;
}

bool StrIsTemporary(const StringDescriptor& text)
{
    return static_cast<uint16_t>(Address(text) - Address(StringTemporaries[0])) < sizeof StringTemporaries;
}

void StrConsume(const StringDescriptor& text)
{
    if (StrIsTemporary(text)) ReleaseText(const_cast<StringDescriptor&>(text));
}

void StrRelease(StringDescriptor& variable)
{
    ReleaseText(variable);
}

StringDescriptor& StrLiteral(const char* text, uint16_t length)
{
    StringDescriptor& result = NewResult(0);
    result.length = length;
    result.offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
    return result;
}

StringDescriptor& StrLiteral(const char* text)
{
    uint16_t length = 0;
    while (text[length]) ++length;
    return StrLiteral(text, length);
}
