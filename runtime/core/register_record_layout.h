// Byte offsets of RegisterRecord (interrupt_hooks.h), and the options word
// of HookCapture.  Preprocessor only, for the .S and the C++ side alike;
// interrupt_hooks.h checks them against the record.
#ifndef RUNTIME_CORE_REGISTER_RECORD_LAYOUT_H
#define RUNTIME_CORE_REGISTER_RECORD_LAYOUT_H

#define RR_AX 0
#define RR_BX 2
#define RR_CX 4
#define RR_DX 6
#define RR_BP 8
#define RR_SI 10
#define RR_DI 12
#define RR_FLAGS 14
#define RR_DS 16
#define RR_ES 18
#define RR_SAVED_SS 20
#define RR_SAVED_SP 22
#define RR_BUSY 24
#define RR_PREVIOUS_OFFSET 26
#define RR_PREVIOUS_SEGMENT 28
#define RR_ENTRY_OFFSET 30
#define RR_ENTRY_SEGMENT 32
#define RR_INTERRUPT_NUMBER 34
#define RR_SIZE 36

// Options word of HookCapture.
#define HOOK_DECLINE_RETURNS 1      // a declined interrupt goes straight back to the interrupted program
#define HOOK_RUN_BEFORE_RESIDENT 2  // the routine also runs before the program is resident

#endif
