// Shows the host the registers it starts with, then ends with int 20h.
#include "tests/support/guest/probe.inc"
_start:
    PROBE
    int $0x20
