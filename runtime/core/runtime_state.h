// The run-time's own state, one instance per program, filled by the
// start-up before the main module runs.
#pragma once
#include <stdint.h>
#include "runtime/core/layout_check.h"
#include "runtime/core/runtime_layout.h"

struct RuntimeState {
    uint16_t psp_segment;          // the program's PSP, as DOS handed it over
    uint16_t dos_version;          // function 30h: major in the low byte, minor in the high byte
    uint16_t critical_error_offset;   // DOS 2.x only: the critical-error flag, offset 0 when not found
    uint16_t critical_error_segment;  // DOS 2.x only: DOS's data segment
    uint16_t popup_stack;          // stack offset at which the main module starts
    uint16_t resident_paragraphs;  // what staying resident keeps: PSP, code, data, stack, resident-only variables
    uint16_t default_segment;      // segment of the one-byte reads and writes
    int16_t error_word;            // 0, a DOS error code, an error number, -1 or -2
    uint16_t stack_top;            // offset just past the program's 1024-byte stack
    uint8_t exit_code;             // 0: every program ends, or stays resident, with 0
};
CHECK_LAYOUT(RuntimeState, popup_stack, RUNTIME_POPUP_STACK);
CHECK_LAYOUT(RuntimeState, error_word, RUNTIME_ERROR_WORD);
CHECK_LAYOUT(RuntimeState, stack_top, RUNTIME_STACK_TOP);

// Zero at load (the start-up clears the zeroed data before anything runs).
extern RuntimeState Runtime;
