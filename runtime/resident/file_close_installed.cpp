// FileCloseInstalled: a numbered file of another copy of the program.
#include "runtime/resident/resident.h"

#include "runtime/core/far_memory.h"
#include "runtime/core/file_handle_table.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/system_calls.h"
#include "runtime/resident/kernel_services.h"

START_UP_ONLY(FileCloseInstalled) void FileCloseInstalled(uint16_t segment, int16_t number)
{
    if (number < 1 || number > kFileNumbers) return;
    uint16_t slot = NearOffset(&FileHandles[number - 1]);
    uint16_t handle = FarRead16(segment, slot);
    if (handle == 0) return;
    // The handle is one of that copy's PSP: DOS looks it up in the current
    // PSP's handle table.
    uint16_t own_psp = GetCurrentPsp();
    SetCurrentPsp(FarRead16(segment, NearOffset(&Runtime.psp_segment)));
    DosCloseHandle(handle);
    SetCurrentPsp(own_psp);
    FarWrite16(segment, slot, 0);
}
