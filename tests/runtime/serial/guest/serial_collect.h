// What the driver's test programs collect from the line.
#pragma once
#include <stdint.h>
#include "runtime/core/string_descriptor.h"

// What the last Collect gathered.
extern StringDescriptor Received;

// Collects what arrives, one character per ComRead as the terminal takes
// it, until the text holds `until` or `ticks` timer ticks have passed; true
// when `until` came.
bool Collect(const char* until, uint16_t ticks);
