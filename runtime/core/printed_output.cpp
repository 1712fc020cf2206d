// Printed output through DOS function 40h, to the screen or a numbered file.
#include "runtime/core/printed_output.h"

#include "runtime/core/error_word.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/numbers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"

namespace {

constexpr uint16_t kScreenHandle = 1;  // standard output

// The handle that the print operations write to.
uint16_t g_output_handle = kScreenHandle;

// A print to a file starts with a clear error word; a print to the screen
// leaves a pending error for the program to report after its message.
void StartPrint()
{
    if (static_cast<uint8_t>(g_output_handle) != kScreenHandle) ClearError();
}

void WriteOutput(uint16_t offset, uint16_t count)
{
    DosResult result = DosWrite(g_output_handle, offset, count);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
    } else if (result.ax < count) {
        SetError(ERROR_DISK_FULL);
    }
}

void WriteText(const StringDescriptor& text)
{
    WriteOutput(text.offset, text.length);
    StrConsume(text);
}

void WriteConstant(const char* bytes, uint16_t count)
{
    WriteOutput(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes)), count);
}

}  // namespace

void SelectOutput(int16_t number)
{
    g_output_handle = LookUpFileHandle(number);
}

void PrintText(const StringDescriptor& text)
{
    StartPrint();
    WriteText(text);
}

// The line end belongs to the same print as its text: a failure of the
// text's write is not cleared away by the write of CR LF.
void PrintLine(const StringDescriptor& text)
{
    StartPrint();
    WriteText(text);
    WriteConstant("\r\n", 2);
    g_output_handle = kScreenHandle;
}

void PrintNumber(int16_t n)
{
    StringDescriptor& digits = NumToStr(n);
    StartPrint();
    WriteText(digits);
    WriteConstant(" \r\n", 3);
    g_output_handle = kScreenHandle;
}

void EndOutput()
{
    g_output_handle = kScreenHandle;
}
