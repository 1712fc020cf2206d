// Printed output through DOS function 40h, to the screen or a numbered file.
#include "runtime/core/printed_output.h"
#include "runtime/core/print_steps.h"

#include "runtime/core/error_word.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/strings.h"
#include "runtime/core/system_calls.h"

namespace {

constexpr uint16_t kScreenHandle = 1;  // standard output

// The handle that the print operations write to.
uint16_t g_output_handle = kScreenHandle;

void WriteOutput(uint16_t offset, uint16_t count)
{
    DosResult result = DosWrite(g_output_handle, offset, count);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
    } else if (result.ax < count) {
        SetError(ERROR_DISK_FULL);
    }
}

}  // namespace

namespace print_steps {

void StartPrint()
{
    if (static_cast<uint8_t>(g_output_handle) != kScreenHandle) ClearError();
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

}  // namespace print_steps

using namespace print_steps;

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

void EndOutput()
{
    g_output_handle = kScreenHandle;
}
