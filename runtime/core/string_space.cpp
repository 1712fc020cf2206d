// The string space: taking room for new texts, releasing them, compacting,
// and the 20 rotating temporaries that hold the results of string
// operations.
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
constexpr uint16_t kNoneReleased = 0xFFFF;

StringDescriptor g_temporaries[kTemporaryCount];
uint16_t g_next_temporary;

// Positions are byte indexes from the bottom of the space.
uint16_t g_top;                          // start of the free part
uint16_t g_lowest_released = kNoneReleased;

typedef uint16_t UnalignedWord __attribute__((aligned(1)));

uint16_t Base() { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(StringSpace)); }

uint16_t Address(const StringDescriptor& text)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&text));
}

UnalignedWord& OwnerWord(uint16_t position)
{
    return *reinterpret_cast<UnalignedWord*>(static_cast<uintptr_t>(Base() + position));
}

// A descriptor whose text the compaction moves from one place to another.
void Follow(const StringDescriptor* view, const StringDescriptor* owner,
            uint16_t from, uint16_t length, uint16_t to)
{
    if (!view || view == owner || view->length == 0) return;
    if (view->offset < from || view->offset > from + length) return;
    const_cast<StringDescriptor*>(view)->offset = static_cast<uint16_t>(view->offset - (from - to));
}

// Drops the released texts and slides every live one down over the gaps,
// correcting its owner through the owner word.
void Compact(const StringDescriptor* keep, const StringDescriptor* keep_too)
{
    if (g_lowest_released == kNoneReleased) return;
    uint16_t to = g_lowest_released;
    uint16_t at = g_lowest_released;
    while (at < g_top) {
        uint16_t word = OwnerWord(at);
        if (word & 1) {
            at = static_cast<uint16_t>(at + (word >> 1) + 2);
            continue;
        }
        StringDescriptor* owner = reinterpret_cast<StringDescriptor*>(static_cast<uintptr_t>(word));
        uint16_t size = static_cast<uint16_t>(owner->length + 2);
        if (to != at) {
            uint16_t from_text = static_cast<uint16_t>(Base() + at + 2);
            uint16_t to_text = static_cast<uint16_t>(Base() + to + 2);
            CopyBytes(static_cast<uint16_t>(Base() + to), static_cast<uint16_t>(Base() + at), size);
            owner->offset = to_text;
            const StringDescriptor* views[] = {keep, keep_too};
            for (const StringDescriptor* view : views) Follow(view, owner, from_text, owner->length, to_text);
        }
        to = static_cast<uint16_t>(to + size);
        at = static_cast<uint16_t>(at + size);
    }
    g_top = to;
    g_lowest_released = kNoneReleased;
}

}  // namespace

bool Owns(const StringDescriptor& text)
{
    uint16_t base = Base();
    if (text.offset < base + 2) return false;
    if (static_cast<uint32_t>(text.offset) + text.length > static_cast<uint32_t>(base) + g_top) return false;
    return OwnerWord(static_cast<uint16_t>(text.offset - base - 2)) == Address(text);
}

void ReleaseText(StringDescriptor& text)
{
    if (text.length == 0) return;
    if (Owns(text)) {
        uint16_t position = static_cast<uint16_t>(text.offset - Base() - 2);
        OwnerWord(position) = static_cast<uint16_t>((text.length << 1) | 1);
        if (g_lowest_released == kNoneReleased || position < g_lowest_released) {
            g_lowest_released = position;
        }
    }
    text.length = 0;
}

uint16_t TakeRoom(uint32_t wanted, const StringDescriptor& owner, uint16_t* offset,
                  const StringDescriptor* keep, const StringDescriptor* keep_too)
{
    *offset = 0;
    if (wanted == 0) return 0;
    uint32_t request = wanted + 2;
    if (request > static_cast<uint32_t>(StringSpaceSize - g_top)) Compact(keep, keep_too);
    uint16_t free = static_cast<uint16_t>(StringSpaceSize - g_top);
    uint16_t granted;
    if (request <= free) {
        granted = static_cast<uint16_t>(wanted);
    } else {
        SetError(ERROR_OUT_OF_STRING_SPACE);
        if (free <= 2) return 0;
        granted = static_cast<uint16_t>(free - 2);
    }
    OwnerWord(g_top) = Address(owner);
    *offset = static_cast<uint16_t>(Base() + g_top + 2);
    g_top = static_cast<uint16_t>(g_top + granted + 2);
    return granted;
}

StringDescriptor& NewResult(uint32_t wanted, const StringDescriptor* keep,
                            const StringDescriptor* keep_too)
{
    StringDescriptor& result = g_temporaries[g_next_temporary];
    g_next_temporary = static_cast<uint16_t>(g_next_temporary + 1 == kTemporaryCount ? 0 : g_next_temporary + 1);
    // A temporary used again loses its old text; released here, the text
    // cannot be mistaken for the new one's at the next compaction.
    ReleaseText(result);
    uint16_t offset;
    result.length = TakeRoom(wanted, result, &offset, keep, keep_too);
    result.offset = offset;
    return result;
}

}  // namespace string_space

using namespace string_space;

START_UP_ONLY(ResetStringTemporaries) void ResetStringTemporaries()
{
    for (StringDescriptor& temporary : g_temporaries) temporary.length = 0;
    g_next_temporary = 0;
    g_top = 0;
    g_lowest_released = kNoneReleased;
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
