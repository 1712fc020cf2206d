// FileOpen, FileClose, FileSeek and FileLength: numbered files on DOS
// handles.
#include "runtime/core/file_numbers.h"

#include "runtime/core/dos_file_name.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"

namespace {

// Each DOS call gives back AX (the result, or the DOS error code when the
// carry flag reports a failure).
struct DosResult {
    bool failed;
    uint16_t ax;
};

DosResult OpenFile(uint8_t access)
{
    DosResult result;
    result.ax = static_cast<uint16_t>(0x3D00 | access);
    asm volatile("int $0x21"
                 : "=@ccc"(result.failed), "+a"(result.ax)
                 : "d"(NearOffset(DosFileName))
                 : "memory");
    return result;
}

DosResult CreateFile()
{
    DosResult result;
    result.ax = 0x3C00;
    asm volatile("int $0x21"
                 : "=@ccc"(result.failed), "+a"(result.ax)
                 : "c"(0x20), "d"(NearOffset(DosFileName))  // the archive attribute
                 : "memory");
    return result;
}

DosResult CloseHandle(uint16_t handle)
{
    DosResult result;
    result.ax = 0x3E00;
    asm volatile("int $0x21"
                 : "=@ccc"(result.failed), "+a"(result.ax)
                 : "b"(handle)
                 : "memory");
    return result;
}

// Function 42h: moves the pointer by method (0 from the start, 1 from the
// current position, 2 from the end); position is the new pointer.
DosResult MovePointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t& position)
{
    DosResult result;
    result.ax = static_cast<uint16_t>(0x4200 | method);
    uint16_t dx = static_cast<uint16_t>(offset);
    asm volatile("int $0x21"
                 : "=@ccc"(result.failed), "+a"(result.ax), "+d"(dx)
                 : "b"(handle), "c"(static_cast<uint16_t>(offset >> 16))
                 : "memory");
    position = (static_cast<uint32_t>(dx) << 16) | result.ax;
    return result;
}

}  // namespace

void FileOpen(const StringDescriptor& name, int16_t number, int16_t, int16_t mode)
{
    bool name_fits = CopyDosFileName(name);
    StrConsume(name);
    Runtime.error_word = 0;
    if (number == 0 || static_cast<uint16_t>(number) > kFileNumbers) {
        RecordError(6);
        return;
    }
    uint8_t how = static_cast<uint8_t>(mode);
    if (how != kFileInput && how != kFileOutput && how != kFileAppend) {
        RecordError(1);
        return;
    }
    if (!name_fits) {
        RecordError(kRefusedNameError);
        return;
    }
    DosResult result;
    if (how == kFileInput) {
        result = OpenFile(0);
    } else if (how == kFileOutput) {
        result = CreateFile();
    } else {
        result = OpenFile(2);
        if (result.failed && result.ax == 2) result = CreateFile();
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
    DosResult result = CloseHandle(handle);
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
    DosResult result = MovePointer(handle, 0, static_cast<uint32_t>(position) - 1, moved_to);
    if (result.failed) RecordError(static_cast<int16_t>(result.ax));
}

int32_t FileLength(int16_t number)
{
    uint16_t handle = LookUpFileHandle(number);
    uint32_t current;
    uint32_t size;
    uint32_t restored;
    DosResult result = MovePointer(handle, 1, 0, current);
    if (!result.failed) result = MovePointer(handle, 2, 0, size);
    if (!result.failed) result = MovePointer(handle, 0, current, restored);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
        return 0;
    }
    return static_cast<int32_t>(size);
}
