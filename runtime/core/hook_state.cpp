// Run-time words shared by the resident kernel and every hooked routine of
// the program.
#include "runtime/core/interrupt_hooks.h"

extern "C" {

uint16_t ResidentFlag;
uint16_t RoutineStackMarker;

// Kept with the marker by the routine that switched to the program's stack:
// its record, and the high word of the interrupted ESP (the switch loads
// all 32 bits of ESP, the record keeps only SP).
uint16_t RoutineStackOwner;
uint16_t RoutineSavedEspHigh;

}
