// The string space: taking room for new texts, releasing them, compacting,
// and the 20 rotating temporaries that hold the results of string
// operations.
//
// The space's bookkeeping is in data-segment addresses (of owner words and
// descriptors), 16 bits like everything in the segment.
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

namespace string_space {
namespace {

constexpr uint16_t kTemporaryCount = 20;
// Above every owner word of the space, so that a released text is always
// lower.
constexpr uint16_t kNoneReleased = 0xFFFF;

StringDescriptor g_temporaries[kTemporaryCount];
StringDescriptor* g_next_temporary;

uint16_t g_free;                             // the start of the free part
uint16_t g_lowest_released = kNoneReleased;  // the lowest released text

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

// The characters that a new text may have behind its owner word; less than
// 0 when not even the owner word fits.
int16_t Left()
{
    return static_cast<int16_t>(Base() + StringSpaceSize - g_free - 2);
}

// A view (keep or keep_too, or null) into the text that the compaction has
// just moved down by gap, with its owner already corrected, moves with it.
// The owner itself now lies below its old text and is left.
void Follow(const StringDescriptor* view, const StringDescriptor& owner, uint16_t gap)
{
    if (!view || view->length == 0) return;
    uint16_t into = static_cast<uint16_t>(view->offset - gap - owner.offset);
    if (into <= owner.length) const_cast<StringDescriptor*>(view)->offset = static_cast<uint16_t>(view->offset - gap);
}

// Drops the released texts and slides every live one down over the gaps,
// correcting its owner through the owner word.  The walk starts at the
// lowest released text, so every live text that it meets moves.
__attribute__((noinline)) void Compact(const StringDescriptor* keep, const StringDescriptor* keep_too)
{
    uint16_t to = g_lowest_released;
    if (to == kNoneReleased) return;
    uint16_t at = to;
    while (at < g_free) {
        // Each string instruction leaves its addresses past what it moved.
        uint16_t word;
        asm volatile("lodsw" : "=a"(word), "+S"(at) : : "memory");
        if (word & 1) {
            at = static_cast<uint16_t>(at + (word >> 1));
            continue;
        }
        asm volatile("stosw" : "+D"(to) : "a"(word) : "memory");
        StringDescriptor& owner = *reinterpret_cast<StringDescriptor*>(static_cast<uintptr_t>(word));
        uint16_t gap = static_cast<uint16_t>(at - to);
        uint16_t length = owner.length;
        owner.offset = to;
        Follow(keep, owner, gap);
        Follow(keep_too, owner, gap);
        asm volatile("rep movsb" : "+D"(to), "+S"(at), "+c"(length) : : "memory");
    }
    g_free = to;
    g_lowest_released = kNoneReleased;
}

}  // namespace

uint16_t OwnerWord(const StringDescriptor& text)
{
    uint16_t offset = text.offset;
    uint16_t end;
    if (offset < static_cast<uint16_t>(Base() + 2)) return 0;
    if (__builtin_add_overflow(offset, text.length, &end) || end > g_free) return 0;
    uint16_t word = static_cast<uint16_t>(offset - 2);
    return WordAt(word) == Address(text) ? word : 0;
}

void ReleaseText(StringDescriptor& text)
{
    if (text.length == 0) return;
    if (uint16_t word = OwnerWord(text)) {
        WordAt(word) = static_cast<uint16_t>((text.length << 1) | 1);
        if (word < g_lowest_released) g_lowest_released = word;
    }
    text.length = 0;
}

void TakeRoom(StringDescriptor& owner, uint16_t wanted,
              const StringDescriptor* keep, const StringDescriptor* keep_too)
{
    uint16_t offset = 0;
    if (wanted != 0) {
        // No text is longer than the space, which is at most 32768 bytes:
        // from here on every count compares as a signed one.
        if (wanted > 0x7FFF) wanted = 0x7FFF;
        if (Left() < static_cast<int16_t>(wanted)) Compact(keep, keep_too);
        int16_t room = Left();
        if (room < static_cast<int16_t>(wanted)) {
            // What is left, if more than the owner word.
            SetError(ERROR_OUT_OF_STRING_SPACE);
            wanted = static_cast<uint16_t>(room > 0 ? room : 0);
        }
        if (wanted != 0) {
            WordAt(g_free) = Address(owner);
            offset = static_cast<uint16_t>(g_free + 2);
            g_free = static_cast<uint16_t>(offset + wanted);
        }
    }
    owner.length = wanted;
    owner.offset = offset;
}

StringDescriptor& NewResult(uint16_t wanted, const StringDescriptor* keep,
                            const StringDescriptor* keep_too)
{
    StringDescriptor& result = *g_next_temporary;
    g_next_temporary = &result + 1 == g_temporaries + kTemporaryCount ? g_temporaries : &result + 1;
    // A temporary used again loses its old text; released here, the text
    // cannot be mistaken for the new one's at the next compaction.
    ReleaseText(result);
    TakeRoom(result, wanted, keep, keep_too);
    return result;
}

}  // namespace string_space

using namespace string_space;

START_UP_ONLY(ResetStringTemporaries) void ResetStringTemporaries()
{
    for (StringDescriptor& temporary : g_temporaries) temporary.length = 0;
    g_next_temporary = g_temporaries;
    g_free = Base();
    g_lowest_released = kNoneReleased;
}

bool StrIsTemporary(const StringDescriptor& text)
{
    return static_cast<uint16_t>(Address(text) - Address(g_temporaries[0])) < sizeof g_temporaries;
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
