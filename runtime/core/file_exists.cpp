// FileExists: whether any plain file matches a name or wildcard pattern.
#include "runtime/core/error_word.h"
#include "runtime/core/file_numbers.h"

#include "runtime/core/dos_file_name.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/psp_areas.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"

namespace {

// The transfer area that find-first fills in, in the PSP.
constexpr uint16_t kFindArea = PSP_FIND_AREA;

constexpr uint16_t kPlainFiles = 0x27;  // read-only, hidden, system, archive

}  // namespace

int16_t FileExists(const StringDescriptor& name)
{
    DosSetDta(kFindArea);
    if (!TakeDosFileName(name)) return 0;  // no such name can match anything
    return DosFindFirst(kPlainFiles, NearOffset(DosFileName)) ? 0 : -1;
}
