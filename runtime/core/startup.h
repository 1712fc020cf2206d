// Program start-up: what every program of this project has when its main
// module runs.
//
// The program entry (program_entry.S) moves the start-up code to where it
// runs, checks for a 386, sets SS = DS = ES = the program's segment with the
// 1024-byte stack above the zeroed data, clears the zeroed data and calls
// RuntimeStartup, which then, in order:
//   - records the PSP segment and the DOS version (Runtime, runtime_state.h);
//   - under DOS 2.x only, finds DOS's critical-error flag
//     (critical_error_flag.h);
//   - trims the program's memory block (function 4Ah) to the paragraph just
//     past the run-time image: code, data, stack, resident-only variables
//     and the start-up code laid over them (link/tiny.ld.in);
//     Runtime.resident_paragraphs is the part of it that staying resident
//     keeps, up to the paragraph past the top of the stack or past the last
//     resident-only variable;
//   - records the pop-up stack position, top of stack less the main
//     module's frame less 18 bytes, and starts the main module there;
//   - sets the default segment to the data segment;
//   - marks the 20 temporary strings empty (when the program uses strings);
//   - runs MainModule(), then EndProgram().
#pragma once
#include <stdint.h>
#include "runtime/core/stack_arguments.h"

// Supplied by each program: its main module, and the bytes at the top of
// the stack that the pop-up stack position leaves out for the main module's
// frame (DOS_PROGRAM, dos_program.h, declares it and says what it means).
void MainModule();
extern const uint16_t MainModuleFrameSize;

// Entered from the program entry with the PSP segment; never returns.
extern "C" [[noreturn]] STACK_ARGUMENTS void RuntimeStartup(uint16_t psp_segment);

// Ends the program (function 4Ch) with exit code 0.
[[noreturn]] void EndProgram();
