// The run-time start-up and the program's end.
#include "runtime/core/startup.h"
#include "runtime/core/critical_error_flag.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup_only.h"
#include "runtime/core/system_calls.h"

extern "C" char __stack_top[];
extern "C" char __resident_end[];
extern "C" char __image_end[];

// Declared by the program (DOS_PROGRAM, dos_program.h).  A weak reference,
// so that a program without it fails at the link with the linker script's
// message, which names the declaration, and not with a bare missing symbol.
#pragma weak MainModuleFrameSize

// Empties the 20 temporary strings.  Defined by the string space, which is
// linked only into programs that use strings; the weak reference pulls
// nothing in by itself.
void ResetStringTemporaries() __attribute__((weak));

namespace {

// The bytes between the main module's frame and the pop-up stack position.
constexpr uint16_t kPopUpReserve = 18;

// The segment of the InDOS flag (function 34h), which is DOS's data segment.
uint16_t DosDataSegment()
{
    uint16_t offset, segment;
    DosFarPointer(0x3400, offset, segment);
    return segment;
}

}  // namespace

extern "C" [[noreturn]] START_UP_ONLY(RuntimeStartup) void RuntimeStartup(uint16_t psp_segment)
{
    Runtime.psp_segment = psp_segment;
    Runtime.dos_version = DosGetVersion();

    if ((Runtime.dos_version & 0xFF) == 2) {
        Runtime.critical_error_segment = DosDataSegment();
        Runtime.critical_error_offset = FindCriticalErrorFlag(Runtime.critical_error_segment);
    }

    // Keep the PSP, the code, the data, the stack and the start-up code
    // above them; give the rest back to DOS.  A block allocated from here
    // on lies past the start-up code, which thus never runs from memory
    // that DOS has handed out.  Staying resident keeps only the part below
    // the start-up code.  A refusal changes nothing that the program
    // relies on.
    uint32_t top = reinterpret_cast<uintptr_t>(__stack_top);
    Runtime.stack_top = static_cast<uint16_t>(top);
    Runtime.resident_paragraphs = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__resident_end) >> 4);
    DosResizeBlock(psp_segment, static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__image_end) + 15) >> 4));

    Runtime.popup_stack = static_cast<uint16_t>(top - MainModuleFrameSize - kPopUpReserve);
    Runtime.default_segment = DataSegment();
    Runtime.exit_code = 0;
    if (ResetStringTemporaries) ResetStringTemporaries();

    // The main module starts at the pop-up stack position; what this
    // function had on the stack is not needed any more.
    asm volatile("movzwl %0, %%esp\n\t"
                 "calll %P1\n\t"
                 "calll %P2"
                 : : "m"(Runtime.popup_stack), "i"(MainModule), "i"(EndProgram) : "memory");
    __builtin_unreachable();
}

[[noreturn]] void EndProgram()
{
    DosExit(Runtime.exit_code);
}
