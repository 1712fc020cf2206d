// Helpers shared by the string test programs.
#pragma once
#include <stdint.h>
#include "runtime/core/strings.h"
#include "tests/support/guest/dos_test.h"

// The text of a descriptor against an expected C string.
#define CHECK_STRING(expected, descriptor)                                       \
    do {                                                                         \
        const StringDescriptor& checked_ = (descriptor);                         \
        CHECK_TEXT((expected), StrText(checked_), checked_.length);              \
    } while (0)

namespace stringtest {

// Empties the 20 temporaries (each made again, empty), so that whatever they
// held is released.
void FlushTemporaries();

// The pseudo-random sequence of assignments, concatenations, parts and
// releases over a set of variables, each checked after every step against
// its own copy kept in plain arrays.  The sizes keep every text within the
// space, so the sequence must never see error 14; it runs many times through
// the space, so it compacts it many times.
struct SequenceSizes {
    uint16_t variables;     // at most 10
    uint16_t longest;       // longest variable text, at most 140
    uint16_t leaked;        // longest text of a temporary left unconsumed
    uint16_t steps;
    uint32_t seed;
};
void RunSequence(const SequenceSizes& sizes);

// Exhaustion with one variable of `held` characters as the only string:
// the variable concatenated with itself gets what is left of the space and
// error 14; a request that does not fit at all leaves the destination as it
// was.
void RunExhaustion(uint16_t held);

}  // namespace stringtest
