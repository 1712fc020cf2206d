// What a UART sees of its serial line: the far end that hears what the
// program sends and the control lines it drives.  The chip does not know
// what is there (a scripted device, a modem, a TCP connection); the machine
// plugs the far end in at power-on with Uart::Attach, and the far end talks
// back through the UART's line side (ReceiveFromLine, SetModemInputs).
#pragma once
#include <cstdint>

namespace pcsim {

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // A character the program sent has left the transmitter; its last bit
    // is out at machine clock `done`.
    virtual void OnTransmitted(uint8_t value, uint64_t done) = 0;
    // The program changed DTR or RTS (as the line sees them).
    virtual void OnControlLines(bool dtr, bool rts) = 0;
    // The program's break condition (LCR bit 6) went on or off.
    virtual void OnBreak(bool on) = 0;
};

}  // namespace pcsim
