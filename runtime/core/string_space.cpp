// The string space: releasing texts, and the 20 rotating temporaries that
// hold the results of string operations (string_room.S takes room for new
// texts and compacts).
#include "runtime/core/string_space.h"
#include "runtime/core/error_word.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup_only.h"

// Defined by the program (DEFINE_STRING_SPACE, or DOS_PROGRAM with a size).
// Weak references, so that a program without one fails at the link with the
// linker script's message, which says what to write, and not with a bare
// missing symbol.
#pragma weak StringSpace
#pragma weak StringSpaceSize

// Data-segment addresses of owner words, shared with string_room.S.
extern "C" {
uint16_t StringSpaceFree;                     // the start of the free part
uint16_t StringSpaceLowestReleased = 0xFFFF;  // the lowest released text (FFFFh: none)
}

namespace string_space {
namespace {

constexpr uint16_t kTemporaryCount = 20;
// Above every owner word of the space, so that a released text is always
// lower.
constexpr uint16_t kNoneReleased = 0xFFFF;

StringDescriptor g_temporaries[kTemporaryCount];
uint16_t g_next_temporary;

typedef uint16_t UnalignedWord __attribute__((aligned(1)));

uint16_t Base() { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(StringSpace)); }

uint16_t Address(const StringDescriptor& text)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&text));
}

UnalignedWord& WordAt(uint16_t address)
{
    return *reinterpret_cast<UnalignedWord*>(static_cast<uintptr_t>(address));
}

}  // namespace

bool Owns(const StringDescriptor& text)
{
    uint16_t offset = text.offset;
    if (offset < static_cast<uint16_t>(Base() + 2)) return false;
    if (static_cast<uint32_t>(offset) + text.length > StringSpaceFree) return false;
    return WordAt(static_cast<uint16_t>(offset - 2)) == Address(text);
}

void ReleaseText(StringDescriptor& text)
{
    if (text.length == 0) return;
    if (Owns(text)) {
        uint16_t word = static_cast<uint16_t>(text.offset - 2);
        WordAt(word) = static_cast<uint16_t>((text.length << 1) | 1);
        if (word < StringSpaceLowestReleased) StringSpaceLowestReleased = word;
    }
    text.length = 0;
}

StringDescriptor& NewResult(uint16_t wanted, const StringDescriptor* keep,
                            const StringDescriptor* keep_too)
{
    StringDescriptor& result = g_temporaries[g_next_temporary];
    g_next_temporary = static_cast<uint16_t>(g_next_temporary + 1 == kTemporaryCount ? 0 : g_next_temporary + 1);
    // A temporary used again loses its old text; released here, the text
    // cannot be mistaken for the new one's at the next compaction.
    ReleaseText(result);
    Hold(result, TakeRoom(wanted, result, keep, keep_too));
    return result;
}

}  // namespace string_space

using namespace string_space;

START_UP_ONLY(ResetStringTemporaries) void ResetStringTemporaries()
{
    for (StringDescriptor& temporary : g_temporaries) temporary.length = 0;
    g_next_temporary = 0;
    StringSpaceFree = Base();
    StringSpaceLowestReleased = kNoneReleased;
}

bool StrIsTemporary(const StringDescriptor& text)
{
    return &text >= g_temporaries && &text < g_temporaries + kTemporaryCount;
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
