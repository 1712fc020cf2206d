#include "runtime/core/file_handle_table.h"

#include "runtime/core/error_word.h"
#include "runtime/core/runtime_state.h"

uint16_t FileHandles[kFileNumbers];
bool StandardErrorClosed;

uint16_t LookUpFileHandle(int16_t number)
{
    ClearError();
    if (number >= 1 && number <= kFileNumbers) {
        uint16_t handle = FileHandles[number - 1];
        if (handle != 0) return handle;
    } else if (number == kStandardErrorNumber && !StandardErrorClosed) {
        return 2;
    }
    RecordError(DOS_ERROR_INVALID_HANDLE);
    return kNoHandle;
}
