// The number of string temporaries, for string_room.S and the C++ side
// alike (preprocessor only).
#ifndef RUNTIME_CORE_STRING_SPACE_LAYOUT_H
#define RUNTIME_CORE_STRING_SPACE_LAYOUT_H

#define STRING_TEMPORARY_COUNT 20

#endif
