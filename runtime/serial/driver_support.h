// Inside the serial driver: the interrupt flag, the tick timer of the send
// time limit, and the UART and interrupt-controller constants.  Port I/O
// itself is runtime/core/port_io.h.
#pragma once
#include <stdint.h>

#include "runtime/core/port_io.h"
#include "runtime/core/system_calls.h"
#include "runtime/serial/com_port_layout.h"

namespace serial_io {

inline void InterruptsOff() { asm volatile("cli" ::: "memory"); }
inline void InterruptsOn() { asm volatile("sti" ::: "memory"); }

// The low word of the BIOS tick count.
inline uint16_t TickLow() { return static_cast<uint16_t>(BiosTickCount()); }

// The interrupt controller's mask register.
constexpr uint16_t kPicMask = 0x21;
constexpr uint16_t kPicCommand = 0x20;

// Line status and modem control bits.
constexpr uint8_t kThrEmpty = 0x20;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr uint8_t kMsrCts = 0x10;

constexpr uint8_t kXon = COM_XON, kXoff = COM_XOFF;

// Ticks one character may wait for the transmitter (about 4.9 s).
constexpr uint16_t kSendTimeLimit = 90;

// Ticks the far end's XOFF may hold one character (about a second).  What
// is sent here is typed by hand or a modem command, a few characters at a
// time, which no host that has said stop is flooded by; a hold that lasts
// longer is a 13h among a binary host's data, or an XON lost on the line,
// and waiting on for it would only freeze the sender until the character
// timed out and was lost anyway.
constexpr uint16_t kXoffHoldLimit = 18;

// Ticks counted from a start, for the send time limit.  Each change of the
// low word of the tick count adds the step since the last look; a step
// backwards (the BIOS sets the count back to 0 at midnight) counts as one
// tick, so a wait across midnight is not cut short.
struct TickTimer {
    uint16_t last;
    uint16_t elapsed;
};

inline TickTimer StartTimer() { return TickTimer{TickLow(), 0}; }

inline uint16_t TicksElapsed(TickTimer& timer)
{
    uint16_t now = TickLow();
    if (now != timer.last) {
        int16_t step = static_cast<int16_t>(now - timer.last);
        timer.elapsed = static_cast<uint16_t>(timer.elapsed + (step > 0 ? step : 1));
        timer.last = now;
    }
    return timer.elapsed;
}

}  // namespace serial_io
