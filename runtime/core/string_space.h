// Inside the string operations: the string space's allocation, release and
// compaction, the temporaries, and plain byte copies.  Programs use
// strings.h instead.
//
// Layout of the space: texts one after another from the bottom, each a
// 16-bit owner word followed by its characters, then the free part up to the
// end.  The owner word is the address of the owning descriptor (always even)
// or, for a released text, its length shifted left by one with the low bit
// set.  Owner words need not be aligned: a text may have an odd length.
#pragma once
#include <stdint.h>
#include "runtime/core/strings.h"

namespace string_space {

// When the descriptor owns its text (the text lies in the used part of the
// space, and the owner word before it names the descriptor), the address of
// that owner word; 0 otherwise.
uint16_t OwnerWord(const StringDescriptor& text);

// Marks the descriptor's text released when the descriptor owns it, and
// empties the descriptor.  A view or a constant is only emptied.
void ReleaseText(StringDescriptor& text);

// Takes room for a text of wanted characters for owner: the owner word is
// written, and the owner's descriptor describes the room (empty, offset 0,
// when nothing is granted); its old text is not released.  Compacts when the
// free part is too small, and then gives what is left (error 14).  keep and
// keep_too (may be null) are descriptors whose offsets are corrected when a
// compaction moves the text that they point into, owners or not: the
// arguments whose characters the caller copies afterwards.
void TakeRoom(StringDescriptor& owner, uint16_t wanted,
              const StringDescriptor* keep = nullptr, const StringDescriptor* keep_too = nullptr);

// The next temporary (its old text released), holding room for wanted
// characters (fewer when the space runs out); its characters are to be
// filled in by the caller.
StringDescriptor& NewResult(uint16_t wanted, const StringDescriptor* keep = nullptr,
                            const StringDescriptor* keep_too = nullptr);

// Near copies and fills within the data segment; CopyBytes may overlap only
// with the destination below the source.
inline void CopyBytes(uint16_t destination, uint16_t source, uint16_t count)
{
    asm volatile("rep movsb"
                 : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
}

inline void FillBytes(uint16_t destination, uint8_t value, uint16_t count)
{
    asm volatile("rep stosb"
                 : "+D"(destination), "+c"(count) : "a"(value) : "memory");
}

}  // namespace string_space
