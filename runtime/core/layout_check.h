// The build-time check that a record's field lies at the byte offset that
// assembly uses for it (the offsets are in the preprocessor-only
// *_layout.h headers beside each record).
#pragma once
#include <stddef.h>

#define CHECK_LAYOUT(Record, field, offset) \
    static_assert(offsetof(Record, field) == (offset), #Record "." #field " is not at " #offset)
