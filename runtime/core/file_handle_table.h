// The handle table behind the file numbers, shared by the file operations
// and the printed output.
#pragma once
#include <stdint.h>

constexpr int16_t kFileNumbers = 15;        // numbers 1 to 15
constexpr int16_t kStandardErrorNumber = 255;
constexpr uint16_t kNoHandle = 0xFFFF;      // what a bad number looks up to

// The DOS handle of file number n is in slot n - 1; 0 when the number is free.
extern uint16_t FileHandles[kFileNumbers];

// Set once FileClose has closed DOS handle 2 through number 255: from then
// on 255 is a number that is not open, so that a file to which DOS later
// gives handle 2 is never written through it.
extern bool StandardErrorClosed;

// Clears the error word, then gives the DOS handle of the number: a slot's
// handle for 1-15, handle 2 for 255.  A free slot and every other number
// give kNoHandle and record 6 ("Bad file number").
uint16_t LookUpFileHandle(int16_t number);
