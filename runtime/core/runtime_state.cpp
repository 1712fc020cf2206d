// The run-time state lives in the zeroed data: the error word starts at 0
// and the start-up fills the rest.
#include "runtime/core/runtime_state.h"

RuntimeState Runtime;
