// Sound: a square wave from timer channel 2 on the PC speaker.
#include "runtime/core/speaker.h"

#include "runtime/core/port_io.h"
#include "runtime/core/timer_ticks.h"

namespace {

bool g_channel_programmed;  // mode B6h written to port 43h in this run

constexpr uint32_t kTimerHertz = 1190000;
constexpr uint16_t kLowestFrequency = 37;  // the divisor must fit 16 bits

}  // namespace

void Sound(int16_t frequency, int16_t duration)
{
    if (!g_channel_programmed) {
        // Channel 2, low then high byte, square wave, binary counting.
        OutByte(0x43, 0xB6);
        g_channel_programmed = true;
    }
    uint16_t hertz = static_cast<uint16_t>(frequency);
    if (hertz < kLowestFrequency) return;
    uint16_t divisor = static_cast<uint16_t>(kTimerHertz / hertz);
    OutByte(0x42, static_cast<uint8_t>(divisor));
    OutByte(0x42, static_cast<uint8_t>(divisor >> 8));
    OutByte(0x61, static_cast<uint8_t>(InByte(0x61) | 0x03));  // gate and speaker data on
    Delay(duration);
    if (duration >= 0) OutByte(0x61, static_cast<uint8_t>(InByte(0x61) & ~0x03));
}
