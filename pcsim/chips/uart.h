// The PC's asynchronous communications adapter: an 8250/16450-compatible
// UART at a COM base address (eight registers), its interrupt request gated
// by OUT2 onto the 8259 as on the PC, and the serial line to whatever the
// machine plugged in at its far end (serial_line.h), with characters taking
// their real time at the programmed rate.
//
// Registers (offset from the base; DLAB is LCR bit 7):
//   0  RBR (read) / THR (write); DLL when DLAB
//   1  IER (bits 0-3: received data, THR empty, line status, modem status); DLM when DLAB
//   2  IIR (read only): 01h nothing pending, else 06h line status, 04h
//      received data, 02h THR empty, 00h modem status, in that priority
//   3  LCR: word length (bits 0-1), stop bits (2), parity (3-5), break (6), DLAB (7)
//   4  MCR: DTR, RTS, OUT1, OUT2, loopback
//   5  LSR: DR, OE, PE, FE, BI, THRE, TEMT
//   6  MSR: delta CTS, delta DSR, trailing edge RI, delta DCD, CTS, DSR, RI, DCD
//   7  SCR
#pragma once
#include <cstdint>
#include <memory>

#include "pcsim/board.h"
#include "pcsim/chips/serial_line.h"

namespace pcsim {

namespace uart {
// Register offsets.
constexpr int kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;
// LSR bits.
constexpr uint8_t kDataReady = 0x01, kOverrun = 0x02, kParityError = 0x04, kFramingError = 0x08,
                  kBreakInterrupt = 0x10, kThrEmpty = 0x20, kTransmitterEmpty = 0x40;
// MCR bits.
constexpr uint8_t kDtr = 0x01, kRts = 0x02, kOut1 = 0x04, kOut2 = 0x08, kLoopback = 0x10;
// MSR bits.
constexpr uint8_t kDeltaCts = 0x01, kDeltaDsr = 0x02, kTrailingRi = 0x04, kDeltaDcd = 0x08, kCts = 0x10,
                  kDsr = 0x20, kRi = 0x40, kDcd = 0x80;
// The UART's input clock divided by 16: baud = 115200 / divisor.
constexpr uint32_t kBaudClock = 115200;
}  // namespace uart

class Uart {
public:
    // `index` 0-3 is COM1-COM4; `irq` the 8259 level the port's interrupt
    // line reaches.
    Uart(Board& board, int index, uint16_t base, int irq);
    ~Uart();
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    int Index() const { return index_; }
    uint16_t Base() const { return base_; }
    int Irq() const { return irq_; }
    // Plugs the far end of the line in, at power-on: the modem-status
    // lines it drives by then are where the chip starts from.  Without one
    // the line has no cable: what the program sends goes nowhere.
    void Attach(SerialLine* line);

    // The registers, as the program's IN and OUT reach them.
    uint8_t Read(int offset);
    void Write(int offset, uint8_t value);

    // What the chip is set to.
    uint8_t Ier() const { return ier_; }
    uint8_t Lcr() const { return lcr_; }
    uint8_t Mcr() const { return mcr_; }
    // The divisor latch; a divisor of 0 divides by 65536.
    uint16_t Divisor() const { return divisor_; }
    double Baud() const { return static_cast<double>(uart::kBaudClock) / (divisor_ ? divisor_ : 65536); }
    // Bit times of one character: start, data bits, parity and stop bits
    // by the LCR (1.5 stop bits with 5-bit words), in half bits.
    int HalfBitsPerCharacter() const;
    // Machine clock units one character takes on the line at the
    // programmed rate and format.
    uint64_t CharacterClocks() const;
    bool Loopback() const { return (mcr_ & uart::kLoopback) != 0; }
    // The outputs as the line sees them: in loopback they are held off.
    bool Dtr() const { return !Loopback() && (mcr_ & uart::kDtr); }
    bool Rts() const { return !Loopback() && (mcr_ & uart::kRts); }
    bool SendingBreak() const { return (lcr_ & 0x40) != 0; }
    // The interrupt output of the chip (some enabled condition pending),
    // and the request that reaches the 8259 through the OUT2 gate (OUT2 is
    // held inactive in loopback, so nothing reaches it then).
    bool InterruptPending() const { return (Identify() & 1) == 0; }
    bool IrqLine() const { return irq_line_.High(); }

    // The line side, called by the far end.  A character (with LSR error bits
    // kParityError, kFramingError, kBreakInterrupt) has just arrived
    // complete at the receiver; ignored in loopback, where the receiver
    // hears the transmitter.
    void ReceiveFromLine(uint8_t value, uint8_t errors = 0);
    // The modem-status inputs the device on the line drives.
    void SetModemInputs(bool cts, bool dsr, bool ri, bool dcd);

    // Brings the transmitter up to the machine's clock (the machine's
    // events call it; every register access does too).
    void Advance();

private:
    uint8_t Identify() const;
    uint8_t ModemStatusLines() const;
    void UpdateModemStatus();
    void UpdateIrq();
    void StartShifting(uint64_t start);
    void ControlLinesChanged();
    uint64_t Now() const;

    Board& board_;
    int index_;
    uint16_t base_;
    int irq_;
    SerialLine* line_ = nullptr;

    uint8_t rbr_ = 0;
    uint8_t thr_ = 0;
    uint8_t tsr_ = 0;
    bool thr_full_ = false;
    bool tsr_busy_ = false;
    uint64_t tsr_done_ = 0;     // clock at which the character in the shift register is out
    bool thre_interrupt_ = false;
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t line_errors_ = 0;   // OE, PE, FE, BI until the LSR is read
    bool data_ready_ = false;
    uint8_t msr_lines_ = 0;     // CTS, DSR, RI, DCD as the chip sees them (MSR bits 4-7)
    uint8_t msr_deltas_ = 0;
    uint8_t inputs_ = 0;        // the external modem-status inputs (MSR bits 4-7)
    uint8_t scr_ = 0;
    uint16_t divisor_ = 0;
    InterruptLine irq_line_;
    bool line_dtr_ = false, line_rts_ = false, line_break_ = false;
};

}  // namespace pcsim
