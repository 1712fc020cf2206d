// The messages of the errors that no file operation leaves
// (error_message_blocks.h): the string space, the serial port, the pop-up,
// and the numbers that nothing in the run-time stores.
#include "runtime/core/error_message_blocks.h"

const char OtherErrorMessages[] =
    "\xFC" "\x0B" "Out of data"  // 4
    "\xFB" "\x15" "Illegal function call"  // 5
    "\xF9" "\x0D" "Out of memory"  // 7
    "\xF7" "\x16" "Subscript out of range"  // 9
    "\xF2" "\x13" "Out of string space"  // 14
    "\xF0" "\x1A" "String formula too complex"  // 16
    "\x9B" "\x11" "COMSPEC not found"  // 101
    "\x9A" "\x15" "Environment not found"  // 102
    "\x99" "\x16" "ENVIRON string invalid"  // 103
    "\x98" "\x19" "Out of string pool memory"  // 104
    "\x97" "\x18" "Out of environment space"  // 105
    "\x91" "\x18" "Pop-up already installed"  // 111
    "\x90" "\x18" "PopUpHere already called"  // 112
    "\x83" "\x08" "Overflow"  // 125
    "\x82" "\x12" "Out of stack space"  // 126
    "\x81" "\x14" "RETURN without GOSUB";  // 127

static_assert(sizeof OtherErrorMessages == kOtherErrorMessagesSize + 1, "the other block is 347 bytes");
