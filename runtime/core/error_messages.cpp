// ErrorMessage: the file and device block of messages and the fallback
// entry, searched first; then the other block (error_message_blocks.h says
// what each holds), while it is there.
#include "runtime/core/error_word.h"

#include "runtime/core/error_message_blocks.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/psp_areas.h"
#include "runtime/core/resident_flag.h"

extern "C" char __stack_top[];

namespace {

constexpr uint16_t kFileBlockSize = 201;

const char kFileMessages[] =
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
    // The fallback entry.
    "\x0F" "Undefined error";

static_assert(sizeof kFileMessages == kFileBlockSize + 1 + 15 + 1, "the file and device block is 201 bytes");

}  // namespace

// The result and its text, in the PSP.
extern "C" StringDescriptor ErrorMessageResult;
extern "C" char ErrorMessageText[];
PSP_AREA(ErrorMessageResult, PSP_ERROR_RESULT);
PSP_AREA(ErrorMessageText, PSP_ERROR_TEXT);
static_assert(PSP_ERROR_TEXT + 26 <= PSP_DOS_FILE_NAME, "the text of the longest message ends before the name area");

namespace {

// A byte search of the block for `code` (repne scasb): true when it is
// there, and `at` then the offset one past it.  The block's offset and size
// are constants, loaded as 16-bit immediates.
inline bool Search(const char* block, uint16_t count, uint8_t code, uint16_t& at)
{
    bool found;
    asm("movw %[block], %%di\n\t"
        "movw %[count], %%cx\n\t"
        "repne scasb"
        : "=D"(at), "=@ccz"(found)
        : [block] "i"(block), [count] "i"(count), "a"(code), "m"(*block)
        : "cx");
    return found;
}

// The other block is there before the program stays resident, and always
// when it lies below the stack, in the program's own resident image; above
// the stack it is start-up memory, which staying resident gives back.
inline bool OtherBlockThere()
{
    return ResidentFlag == 0 || NearOffset(OtherErrorMessages) < NearOffset(__stack_top);
}

}  // namespace

const StringDescriptor& ErrorMessage(int16_t number)
{
    uint16_t wanted = static_cast<uint16_t>(number);
    if (wanted > 127) wanted = 127;
    uint8_t code = static_cast<uint8_t>(256 - wanted);
    // `at` ends on the entry's length byte; without an entry, on the
    // fallback's.
    uint16_t at;
    if (!Search(kFileMessages, kFileBlockSize, code, at) &&
        !(OtherBlockThere() && Search(OtherErrorMessages, kOtherErrorMessagesSize, code, at)))
        at = NearOffset(kFileMessages + kFileBlockSize);
    uint16_t length = *reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(at));
    ErrorMessageResult.length = length;
    uint16_t to = NearOffset(ErrorMessageText);
    ErrorMessageResult.offset = to;
    ++at;
    asm volatile("rep movsb" : "+D"(to), "+S"(at), "+c"(length) : : "memory");
    return ErrorMessageResult;
}
