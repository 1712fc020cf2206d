#include "runtime/core/file_handle_table.h"

#include "runtime/core/error_word.h"
#include "runtime/core/runtime_state.h"

uint16_t FileHandles[kFileNumbers];
bool StandardErrorClosed;

uint16_t LookUpFileHandle(int16_t number)
{
    ClearError();
    uint16_t handle = 0;
    if (static_cast<uint16_t>(number - 1) < kFileNumbers)
        handle = FileHandles[number - 1];
    else if (number == kStandardErrorNumber && !StandardErrorClosed)
        handle = 2;
    if (handle == 0) {
        SetError(DOS_ERROR_INVALID_HANDLE);  // the word is clear: this is the first failure
        handle = kNoHandle;
    }
    return handle;
}
