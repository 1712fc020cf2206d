// The free space of drive C: before and after a file is deleted: what the
// delete gives back can only add to it.
#include "tests/support/guest/probe.inc"
_start:
    DOS 0x3600, 0, 0, 0                 // 0: free space of the current drive
    DOS 0x4100, 0, 0, name              // 1: delete OLD.TXT
    DOS 0x3600, 0, 0, 0                 // 2: free space again
    DOS 0x4C00
name:   .asciz "OLD.TXT"
