// The modem's side of the cable to the computer it serves: the bytes it
// sends that way, the status lines it drives, the flow control it honours,
// and the clock and scheduler its timings run on.  In the emulated PC this
// is the device on a UART's line (serial_peer.h), on the machine's clock;
// the standalone modem (modem_server.h) serves a serial line that another
// emulator carries over TCP, on real time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace pcsim {

class ModemPort {
public:
    virtual ~ModemPort() = default;

    // Bytes for the computer; they go out one after another at the line's
    // rate, behind those already waiting.
    virtual void Send(std::string_view bytes) = 0;
    // Bytes given to Send and not yet out (the one on the line included).
    virtual size_t SendPending() const = 0;
    // The time one character takes on the line, in clock units.
    virtual uint64_t CharacterClocks() const = 0;

    // The status lines the modem drives.  CTS off asks the computer to
    // stop sending.
    virtual void SetLines(bool cts, bool dsr, bool dcd, bool ri) = 0;
    virtual void SetCts(bool on) = 0;
    virtual void SetDcd(bool on) = 0;
    virtual void SetRi(bool on) = 0;

    // Flow control the modem honours when it sends: hold while the
    // computer's RTS is low; hold after XOFF (13h) until XON (11h).
    virtual void HonourRts(bool on) = 0;
    virtual void HonourXonXoff(bool on) = 0;
    virtual bool HonouringRts() const = 0;
    virtual bool HonouringXonXoff() const = 0;

    // Time: a clock in units of which a timer tick (1/18.2 s) has
    // ClocksPerTick(), and work to run at a given clock.
    virtual uint64_t Clock() const = 0;
    virtual uint32_t ClocksPerTick() const = 0;
    virtual void At(uint64_t clock, std::function<void()> action) = 0;
};

}  // namespace pcsim
