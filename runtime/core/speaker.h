// Tones on the PC speaker (timer channel 2).
#pragma once
#include <stdint.h>

// Sounds frequency hertz for |duration| timer ticks.  Below 37 Hz (taken as
// unsigned) nothing sounds and nothing waits.  A negative duration leaves
// the tone on after the wait.
void Sound(int16_t frequency, int16_t duration);
