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

}  // namespace

namespace print_steps {

void WriteBytes(const char* bytes, uint16_t count)
{
    DosResult result = DosWrite(g_output_handle, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes)), count);
    if (result.failed) {
        RecordError(static_cast<int16_t>(result.ax));
    } else if (result.ax < count) {
        SetError(ERROR_DISK_FULL);
    }
}

void StartPrint()
{
    if (static_cast<uint8_t>(g_output_handle) != kScreenHandle) ClearError();
}

void WriteText(const StringDescriptor& text)
{
    WriteBytes(StrText(text), text.length);
    StrConsume(text);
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
    PrintText(text);
    WriteBytes("\r\n", 2);
    EndOutput();
}

void EndOutput()
{
    g_output_handle = kScreenHandle;
}
