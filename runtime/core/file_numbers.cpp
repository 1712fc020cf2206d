// FileOpen, FileClose, FileSeek and FileLength: numbered files on DOS
// handles.
#include "runtime/core/file_numbers.h"

#include "runtime/core/dos_file_name.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"

namespace {

// The attribute of a file that FileOpen creates.
constexpr uint16_t kArchive = 0x20;

}  // namespace

void FileOpen(const StringDescriptor& name, int16_t number, int16_t, int16_t mode)
{
    bool name_fits = TakeDosFileName(name);
    // The first check that fails gives the one failure (nothing has been
    // recorded since the word was cleared).
    uint16_t failure = DOS_ERROR_INVALID_HANDLE;
    uint8_t how = static_cast<uint8_t>(mode);
    if (static_cast<uint16_t>(number - 1) < kFileNumbers) {
        failure = DOS_ERROR_INVALID_FUNCTION;
        if (how == kFileInput || how == kFileOutput || how == kFileAppend) {
            failure = kRefusedNameError;
            if (name_fits) {
                // Input opens the file read only, append read/write;
                // output creates it, and so does append when opening it
                // finds none.
                DosResult result = {true, DOS_ERROR_FILE_NOT_FOUND};
                if (how != kFileOutput) result = DosOpenFile(how == kFileInput ? 0 : 2, NearOffset(DosFileName));
                if (how != kFileInput && result.failed && result.ax == DOS_ERROR_FILE_NOT_FOUND)
                    result = DosCreateFile(kArchive, NearOffset(DosFileName));
                if (!result.failed) {
                    FileHandles[number - 1] = result.ax;
                    return;
                }
                failure = result.ax;
            }
        }
    }
    SetError(static_cast<int16_t>(failure));
}

void FileClose(int16_t, int16_t number)
{
    uint16_t handle = LookUpFileHandle(number);
    DosResult result = DosCloseHandle(handle);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
    } else if (static_cast<uint16_t>(number - 1) < kFileNumbers) {
        FileHandles[number - 1] = 0;
    } else if (number == kStandardErrorNumber) {
        StandardErrorClosed = true;
    }
}

void FileSeek(int16_t number, int32_t position)
{
    uint16_t handle = LookUpFileHandle(number);
    DosPointer moved = DosMovePointer(handle, 0, static_cast<uint32_t>(position) - 1);
    if (moved.failed) RecordError(static_cast<int16_t>(moved.position));
}

int32_t FileLength(int16_t number)
{
    uint16_t handle = LookUpFileHandle(number);
    DosPointer current = DosMovePointer(handle, 1, 0);
    DosPointer size = current;
    if (!current.failed) size = DosMovePointer(handle, 2, 0);
    DosPointer back = size;
    if (!size.failed) back = DosMovePointer(handle, 0, current.position);
    if (back.failed) {
        RecordError(static_cast<int16_t>(back.position));
        return 0;
    }
    return static_cast<int32_t>(size.position);
}
