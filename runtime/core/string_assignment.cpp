// Assigning strings: to variables, to and from fixed fields, from memory, and
// the far copies that fixed fields need.
#include "runtime/core/string_space.h"

using namespace string_space;

namespace {

// Byte by byte, first byte first, between any two segments.
void CopyFar(uint16_t to_segment, uint16_t to, uint16_t from_segment, uint16_t from, uint16_t count)
{
    if (count == 0) return;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "mov %w3, %%es\n\t"
                 "mov %w4, %%ds\n\t"
                 "rep movsb\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+D"(to), "+S"(from), "+c"(count)
                 : "r"(to_segment), "r"(from_segment) : "memory");
}

void FillFar(uint16_t segment, uint16_t to, uint8_t value, uint16_t count)
{
    if (count == 0) return;
    asm volatile("pushw %%es\n\t"
                 "mov %w2, %%es\n\t"
                 "rep stosb\n\t"
                 "popw %%es"
                 : "+D"(to), "+c"(count) : "r"(segment), "a"(value) : "memory");
}

uint16_t DataSegmentHere()
{
    uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

uint16_t Smaller(uint16_t a, uint16_t b) { return a < b ? a : b; }

// The owner of a copy that StrAssign makes, until it hands the text over.
StringDescriptor g_copy;

}  // namespace

void StrAssign(const StringDescriptor& source, StringDescriptor& destination)
{
    if (&source == &destination) return;
    if (source.length == 0) {
        ReleaseText(destination);  // an empty source holds no text to consume
        return;
    }
    StringDescriptor* text = &const_cast<StringDescriptor&>(source);
    if (!StrIsTemporary(source) || OwnerWord(source) == 0) {
        // A copy, made for an owner of its own and then handed over as a
        // temporary's text is.  When not one character fits, the
        // destination keeps its value.
        TakeRoom(g_copy, source.length, &source);
        CopyBytes(g_copy.offset, source.offset, g_copy.length);
        StrConsume(source);
        if (g_copy.length == 0) return;
        text = &g_copy;
    }
    // The text changes hands: its owner word names the destination.
    ReleaseText(destination);
    *reinterpret_cast<uint16_t __attribute__((aligned(1)))*>(static_cast<uintptr_t>(text->offset - 2)) =
        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&destination));
    destination = *text;
    text->length = 0;
}

void StrAssignFixed(const StringDescriptor& source, FixedField destination)
{
    uint16_t count = Smaller(source.length, destination.length);
    CopyFar(destination.segment, destination.offset, DataSegmentHere(), source.offset, count);
    FillFar(destination.segment, static_cast<uint16_t>(destination.offset + count), ' ',
            static_cast<uint16_t>(destination.length - count));
    StrConsume(source);
}

void StrAssignFixed(const StringDescriptor& source, StringDescriptor& destination)
{
    uint16_t count = Smaller(source.length, destination.length);
    char* to = StrText(destination);
    const char* from = StrText(source);
    // The source may be a view of the destination's own text.
    if (to <= from) {
        for (uint16_t i = 0; i < count; ++i) to[i] = from[i];
    } else {
        for (uint16_t i = count; i-- > 0;) to[i] = from[i];
    }
    for (uint16_t i = count; i < destination.length; ++i) to[i] = ' ';
    StrConsume(source);
}

void StrAssignFixed(FixedField source, StringDescriptor& destination)
{
    StrAssign(StrFromMemory(source.segment, source.offset, source.length), destination);
}

void StrAssignFixed(FixedField source, FixedField destination)
{
    uint16_t count = Smaller(source.length, destination.length);
    CopyFar(destination.segment, destination.offset, source.segment, source.offset, count);
    FillFar(destination.segment, static_cast<uint16_t>(destination.offset + count), ' ',
            static_cast<uint16_t>(destination.length - count));
}

StringDescriptor& StrFromMemory(uint16_t segment, uint16_t offset, uint16_t length)
{
    StringDescriptor& result = NewResult(length);
    CopyFar(DataSegmentHere(), result.offset, segment, offset, result.length);
    return result;
}
