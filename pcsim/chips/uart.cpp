#include "pcsim/chips/uart.h"

#include "pcsim/chips/pit.h"

namespace pcsim {

using namespace uart;

Uart::Uart(Board& board, int index, uint16_t base, int irq)
    : board_(board), index_(index), base_(base), irq_(irq), irq_line_(board.Connect(irq))
{
    board_.MapPorts(base_, static_cast<uint16_t>(base_ + 7), [this](uint16_t port) { return Read(port - base_); },
                    [this](uint16_t port, uint8_t value) { Write(port - base_, value); });
}

void Uart::Attach(SerialLine* line)
{
    line_ = line;
    msr_deltas_ = 0;
}

Uart::~Uart() = default;

uint64_t Uart::Now() const
{
    return board_.Clock();
}

int Uart::HalfBitsPerCharacter() const
{
    int data = 5 + (lcr_ & 3);
    int parity = (lcr_ & 0x08) ? 1 : 0;
    int stop2 = 2;  // in half bits
    if (lcr_ & 0x04) stop2 = data == 5 ? 3 : 4;
    return 2 * (1 + data + parity) + stop2;
}

uint64_t Uart::CharacterClocks() const
{
    // half bits * divisor / (2 * 115200) seconds; a second is
    // 1193182 / 65536 ticks of instructions_per_tick clock units.
    unsigned __int128 n = static_cast<unsigned __int128>(HalfBitsPerCharacter()) * (divisor_ ? divisor_ : 65536u) *
                          board_.InstructionsPerTick() * Pit::kInputHz;
    unsigned __int128 d = static_cast<unsigned __int128>(2) * kBaudClock * 65536u;
    uint64_t clocks = static_cast<uint64_t>((n + d / 2) / d);
    return clocks ? clocks : 1;
}

uint8_t Uart::Identify() const
{
    if ((ier_ & 0x04) && line_errors_) return 0x06;
    if ((ier_ & 0x01) && data_ready_) return 0x04;
    if ((ier_ & 0x02) && thre_interrupt_ && !thr_full_) return 0x02;
    if ((ier_ & 0x08) && msr_deltas_) return 0x00;
    return 0x01;
}

void Uart::UpdateIrq()
{
    // The OUT2 gate; another port may drive the same level (COM1 and COM3
    // share IRQ 4), which the board's wired OR takes care of.
    irq_line_.Set(InterruptPending() && (mcr_ & kOut2) && !Loopback());
}

uint8_t Uart::ModemStatusLines() const
{
    if (!Loopback()) return inputs_;
    // Loopback: RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD.
    uint8_t lines = 0;
    if (mcr_ & kRts) lines |= kCts;
    if (mcr_ & kDtr) lines |= kDsr;
    if (mcr_ & kOut1) lines |= kRi;
    if (mcr_ & kOut2) lines |= kDcd;
    return lines;
}

void Uart::UpdateModemStatus()
{
    uint8_t lines = ModemStatusLines();
    uint8_t changed = lines ^ msr_lines_;
    if (changed & kCts) msr_deltas_ |= kDeltaCts;
    if (changed & kDsr) msr_deltas_ |= kDeltaDsr;
    if (changed & kDcd) msr_deltas_ |= kDeltaDcd;
    if ((changed & kRi) && !(lines & kRi)) msr_deltas_ |= kTrailingRi;
    msr_lines_ = lines;
}

void Uart::ControlLinesChanged()
{
    bool dtr = Dtr(), rts = Rts(), brk = SendingBreak();
    if (brk != line_break_) {
        line_break_ = brk;
        if (line_) line_->OnBreak(brk);
    }
    if (dtr != line_dtr_ || rts != line_rts_) {
        line_dtr_ = dtr;
        line_rts_ = rts;
        if (line_) line_->OnControlLines(dtr, rts);
    }
}

void Uart::StartShifting(uint64_t start)
{
    tsr_ = thr_;
    thr_full_ = false;
    tsr_busy_ = true;
    tsr_done_ = start + CharacterClocks();
    // The holding register is free again: THR empty interrupt.
    thre_interrupt_ = true;
    board_.At(tsr_done_, [this] { Advance(); });
}

void Uart::Advance()
{
    uint64_t now = Now();
    while (tsr_busy_ && tsr_done_ <= now) {
        uint8_t mask = static_cast<uint8_t>((1u << (5 + (lcr_ & 3))) - 1);
        uint8_t value = static_cast<uint8_t>(tsr_ & mask);
        uint64_t done = tsr_done_;
        tsr_busy_ = false;
        if (Loopback()) {
            // The transmitter's output goes straight to the receiver.
            if (data_ready_) line_errors_ |= kOverrun;
            rbr_ = value;
            data_ready_ = true;
        } else if (!SendingBreak()) {
            if (line_) line_->OnTransmitted(value, done);
        }
        if (thr_full_) StartShifting(done);
        UpdateIrq();
    }
}

void Uart::ReceiveFromLine(uint8_t value, uint8_t errors)
{
    Advance();
    if (Loopback()) return;
    if (data_ready_) line_errors_ |= kOverrun;
    uint8_t mask = static_cast<uint8_t>((1u << (5 + (lcr_ & 3))) - 1);
    rbr_ = (errors & kBreakInterrupt) ? 0 : static_cast<uint8_t>(value & mask);
    if (!(lcr_ & 0x08)) errors &= static_cast<uint8_t>(~kParityError);
    line_errors_ |= errors & (kParityError | kFramingError | kBreakInterrupt);
    data_ready_ = true;
    UpdateIrq();
}

void Uart::SetModemInputs(bool cts, bool dsr, bool ri, bool dcd)
{
    Advance();
    inputs_ = static_cast<uint8_t>((cts ? kCts : 0) | (dsr ? kDsr : 0) | (ri ? kRi : 0) | (dcd ? kDcd : 0));
    UpdateModemStatus();
    UpdateIrq();
}

uint8_t Uart::Read(int offset)
{
    Advance();
    bool dlab = (lcr_ & 0x80) != 0;
    uint8_t value = 0xFF;
    switch (offset & 7) {
    case kData:
        if (dlab) return static_cast<uint8_t>(divisor_);
        value = rbr_;
        data_ready_ = false;
        break;
    case kIer:
        if (dlab) return static_cast<uint8_t>(divisor_ >> 8);
        return ier_;
    case kIir:
        value = Identify();
        // Reading the identification that names the THR empty interrupt
        // clears it.
        if (value == 0x02) thre_interrupt_ = false;
        break;
    case kLcr:
        return lcr_;
    case kMcr:
        return mcr_;
    case kLsr:
        value = static_cast<uint8_t>((data_ready_ ? kDataReady : 0) | line_errors_ | (thr_full_ ? 0 : kThrEmpty) |
                                     (thr_full_ || tsr_busy_ ? 0 : kTransmitterEmpty));
        line_errors_ = 0;
        break;
    case kMsr:
        value = static_cast<uint8_t>(msr_lines_ | msr_deltas_);
        msr_deltas_ = 0;
        break;
    case kScr:
        return scr_;
    }
    UpdateIrq();
    return value;
}

void Uart::Write(int offset, uint8_t value)
{
    Advance();
    bool dlab = (lcr_ & 0x80) != 0;
    switch (offset & 7) {
    case kData:
        if (dlab) {
            divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
            return;
        }
        // A write while the holding register is full replaces its character.
        thr_ = value;
        thr_full_ = true;
        thre_interrupt_ = false;
        UpdateIrq();  // the THR empty request drops...
        if (!tsr_busy_) StartShifting(Now());
        UpdateIrq();  // ...and rises again when the character moves on to the shift register
        return;
    case kIer: {
        if (dlab) {
            divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
            return;
        }
        uint8_t before = ier_;
        ier_ = value & 0x0F;
        // Enabling the THR empty interrupt with the holding register empty
        // raises it at once.
        if ((ier_ & 0x02) && !(before & 0x02) && !thr_full_) thre_interrupt_ = true;
        break;
    }
    case kIir:
        return;  // read only (no FIFO control on this chip)
    case kLcr:
        lcr_ = value;
        ControlLinesChanged();
        break;
    case kMcr:
        mcr_ = value & 0x1F;
        UpdateModemStatus();
        ControlLinesChanged();
        break;
    case kLsr:
    case kMsr:
        return;  // status registers: writes have no effect
    case kScr:
        scr_ = value;
        return;
    }
    UpdateIrq();
}

}  // namespace pcsim
