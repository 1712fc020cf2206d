// The error messages: a constant block of entries, each a number byte (the
// error number negated as a byte, 81h to FCh), a length byte and the text,
// followed by the fallback entry (length and text only).  Number bytes are
// 81h and above while lengths and texts stay below 80h, so a plain byte
// search over the block can stop only on a number byte.
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"

namespace {

constexpr uint16_t kBlockSize = 548;

const char kMessages[] =
    "\xFC" "\x0B" "Out of data"  // 4
    "\xFB" "\x15" "Illegal function call"  // 5
    "\xF9" "\x0D" "Out of memory"  // 7
    "\xF7" "\x16" "Subscript out of range"  // 9
    "\xF2" "\x13" "Out of string space"  // 14
    "\xF0" "\x1A" "String formula too complex"  // 16
    "\xCC" "\x0F" "Bad file number"  // 52
    "\xCB" "\x0E" "File not found"  // 53
    "\xCA" "\x0D" "Bad file mode"  // 54
    "\xC9" "\x11" "File already open"  // 55
    "\xC3" "\x0C" "Disk is full"  // 61
    "\xC2" "\x0E" "Input past end"  // 62
    "\xBD" "\x11" "Directory is full"  // 67
    "\xBC" "\x12" "Device unavailable"  // 68
    "\xB9" "\x0E" "Disk not ready"  // 71
    "\xB5" "\x0D" "Access denied"  // 75
    "\xB4" "\x0E" "Path not found"  // 76
    "\xAD" "\x10" "Buffer too small"  // 83
    "\x9B" "\x11" "COMSPEC not found"  // 101
    "\x9A" "\x15" "Environment not found"  // 102
    "\x99" "\x16" "ENVIRON string invalid"  // 103
    "\x98" "\x19" "Out of string pool memory"  // 104
    "\x97" "\x18" "Out of environment space"  // 105
    "\x91" "\x18" "Pop-up already installed"  // 111
    "\x90" "\x18" "PopUpHere already called"  // 112
    "\x83" "\x08" "Overflow"  // 125
    "\x82" "\x12" "Out of stack space"  // 126
    "\x81" "\x14" "RETURN without GOSUB"  // 127
    // The fallback entry.
    "\x0F" "Undefined error";

static_assert(sizeof kMessages == kBlockSize + 1 + 15 + 1, "the message block is 548 bytes");

constexpr uint16_t kResultSize = 26;  // the longest message
char g_result_text[kResultSize];
StringDescriptor g_result;

}  // namespace

const StringDescriptor& ErrorMessage(int16_t number)
{
    uint16_t wanted = static_cast<uint16_t>(number);
    if (wanted > 127) wanted = 127;
    // A byte search over the block (repne scasb): DI ends one past the
    // match, and ZF tells whether there was one.
    uint16_t at = NearOffset(kMessages);
    uint16_t count = kBlockSize;
    bool found;
    asm("repne scasb"
        : "+D"(at), "+c"(count), "=@ccz"(found)
        : "a"(static_cast<uint8_t>(256 - wanted)), "m"(kMessages));
    const char* entry = found ? reinterpret_cast<const char*>(static_cast<uintptr_t>(at))
                              : kMessages + kBlockSize;  // the fallback's length byte
    uint16_t length = static_cast<uint8_t>(entry[0]);
    uint16_t to = NearOffset(g_result_text);
    uint16_t from = static_cast<uint16_t>(NearOffset(entry) + 1);
    uint16_t left = length;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(left) : : "memory");
    g_result.length = length;
    g_result.offset = NearOffset(g_result_text);
    return g_result;
}
