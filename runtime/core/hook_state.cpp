// Run-time words shared by the resident kernel and every hooked routine of
// the program.
#include <stddef.h>
#include "runtime/core/interrupt_hooks.h"
#include "runtime/core/runtime_state.h"

extern "C" {

uint16_t ResidentFlag;
uint16_t RoutineStackMarker;

// Kept with the marker by the routine that switched to the program's stack:
// its record, and the high word of the interrupted ESP (the switch loads
// all 32 bits of ESP, the record keeps only SP).
uint16_t RoutineStackOwner;
uint16_t RoutineSavedEspHigh;

}

// interrupt_hooks.S reaches these fields by offset.
static_assert(offsetof(RuntimeState, popup_stack) == 8, "interrupt_hooks.S: Runtime+8 is the pop-up stack position");
static_assert(offsetof(RegisterRecord, busy) == 24, "interrupt_hooks.S: record layout");
static_assert(offsetof(RegisterRecord, interrupt_number) == 34, "interrupt_hooks.S: record layout");
