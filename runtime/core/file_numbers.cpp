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
    bool name_fits = CopyDosFileName(name);
    StrConsume(name);
    ClearError();
    if (number == 0 || static_cast<uint16_t>(number) > kFileNumbers) {
        RecordError(DOS_ERROR_INVALID_HANDLE);
        return;
    }
    uint8_t how = static_cast<uint8_t>(mode);
    if (how != kFileInput && how != kFileOutput && how != kFileAppend) {
        RecordError(DOS_ERROR_INVALID_FUNCTION);
        return;
    }
    if (!name_fits) {
        RecordError(kRefusedNameError);
        return;
    }
    DosResult result;
    if (how == kFileInput) {
        result = DosOpenFile(0, NearOffset(DosFileName));
    } else if (how == kFileOutput) {
        result = DosCreateFile(kArchive, NearOffset(DosFileName));
    } else {
        result = DosOpenFile(2, NearOffset(DosFileName));
        if (result.failed && result.ax == 2) result = DosCreateFile(kArchive, NearOffset(DosFileName));
    }
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
        return;
    }
    FileHandles[number - 1] = result.ax;
}

void FileClose(int16_t, int16_t number)
{
    uint16_t handle = LookUpFileHandle(number);
    DosResult result = DosCloseHandle(handle);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
        return;
    }
    if (number >= 1 && number <= kFileNumbers) {
        FileHandles[number - 1] = 0;
    } else if (number == kStandardErrorNumber) {
        StandardErrorClosed = true;
    }
}

void FileSeek(int16_t number, int32_t position)
{
    uint16_t handle = LookUpFileHandle(number);
    uint32_t moved_to;
    DosResult result = DosMovePointer(handle, 0, static_cast<uint32_t>(position) - 1, moved_to);
    if (result.failed) RecordError(static_cast<int16_t>(result.ax));
}

int32_t FileLength(int16_t number)
{
    uint16_t handle = LookUpFileHandle(number);
    uint32_t current;
    uint32_t size;
    uint32_t restored;
    DosResult result = DosMovePointer(handle, 1, 0, current);
    if (!result.failed) result = DosMovePointer(handle, 2, 0, size);
    if (!result.failed) result = DosMovePointer(handle, 0, current, restored);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
        return 0;
    }
    return static_cast<int32_t>(size);
}
