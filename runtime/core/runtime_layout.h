// Byte offsets of the RuntimeState fields that assembly reads (as
// Runtime+RUNTIME_...).  Preprocessor only, for the .S and the C++ side
// alike; runtime_state.h checks them against the record.
#ifndef RUNTIME_CORE_RUNTIME_LAYOUT_H
#define RUNTIME_CORE_RUNTIME_LAYOUT_H

#define RUNTIME_POPUP_STACK 8   // popup_stack: where the pop-up stack starts
#define RUNTIME_ERROR_WORD 14   // error_word
#define RUNTIME_STACK_TOP 16    // stack_top: just past the program's stack

#endif
