#include "runtime/core/dos_file_name.h"

#include "runtime/core/error_word.h"
#include "runtime/core/psp_areas.h"
#include "runtime/core/strings.h"

PSP_AREA(DosFileName, PSP_DOS_FILE_NAME);
static_assert(PSP_DOS_FILE_NAME + kDosFileNameArea <= PSP_FIND_AREA, "the name area ends before the find area");

namespace {

// Whether `count` bytes from DS:text hold a 0 byte (repne scasb).
bool HoldsZero(uint16_t text, uint16_t count)
{
    if (count == 0) return false;
    bool found;
    asm("repne scasb" : "+D"(text), "+c"(count), "=@ccz"(found) : "a"(0) : "memory");
    return found;
}

}  // namespace

bool TakeDosFileName(const StringDescriptor& name)
{
    uint16_t length = name.length;
    bool fits = length < kDosFileNameArea && !HoldsZero(name.offset, length);
    if (!fits) length = 0;
    uint16_t to = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(DosFileName));
    uint16_t from = name.offset;
    uint16_t left = length;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(left) : : "memory");
    DosFileName[length] = 0;
    StrConsume(name);
    ClearError();
    return fits;
}
