// Sound and Delay.  The program checks the speaker bits itself; the host
// (pcsim) checks the tones from the recorded port traffic between the marks:
//   1-2 Sound (2500, 2)   2-3 Sound (36, 5)    3-4 Sound (37, 0)
//   4-5 Sound (440, -5)   5-6 Delay (0)        6-7 Delay (-27)
//   7-8 Sound (65535, 1)  8-9 Sound (-1, 1): 65535 as unsigned
#include "runtime/core/speaker.h"
#include "runtime/core/startup.h"
#include "runtime/core/timer_ticks.h"
#include "tests/support/guest/dos_test.h"
#include "tests/support/guest/marks.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

uint8_t SpeakerBits()
{
    uint8_t value;
    asm volatile("inb $0x61, %0" : "=a"(value));
    return value & 3;
}

}  // namespace

void MainModule()
{
    Mark(1);
    Sound(2500, 2);
    Mark(2);
    CHECK_EQ(0, SpeakerBits());
    Sound(36, 5);
    Mark(3);
    Sound(37, 0);
    Mark(4);
    CHECK_EQ(0, SpeakerBits());
    Sound(440, -5);
    Mark(5);
    CHECK_EQ(3, SpeakerBits());  // still sounding
    Delay(0);
    Mark(6);
    Delay(-27);
    Mark(7);
    Sound(-1, 1);
    Mark(8);
    CHECK_EQ(0, SpeakerBits());
    Sound(static_cast<int16_t>(65535), 1);
    Mark(9);
    dostest::TestSummary();
}
