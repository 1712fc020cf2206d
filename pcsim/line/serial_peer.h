// The device at the other end of a serial line: a host-side object that a
// test or the command line scripts.  It sends bytes to the program (now, at
// a given time, or in answer to what it has received), drives the
// modem-status lines (CTS, DSR, DCD, RI), records what the program sent
// (every byte with its time and the line format, DTR and RTS over time,
// breaks), and can honour flow control as a real device does: it stops
// sending while the program holds RTS low, or after XOFF (13h) until XON
// (11h).  A responder (the built-in modem, modem.h) can take over the
// answering.
//
// Bytes the peer sends go out one after another at the rate and format the
// UART is programmed to (the device follows the port), each arriving in the
// receiver one character time after it started.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pcsim/board.h"
#include "pcsim/chips/serial_line.h"
#include "pcsim/line/modem_port.h"
#include "pcsim/line/reply_rules.h"
#include "pcsim/settings.h"

namespace pcsim {

class Uart;
class ModemResponder;

// One character on the line, with the time its last bit was done.
struct SerialByte {
    uint8_t value;
    uint64_t clock;  // Board::Clock() when it arrived
    double tick;     // the same in timer ticks
    double baud;     // the UART's rate and line control at the time
    uint8_t lcr;
    bool garbled = false;  // sent at a rate or format the device is not set to
};

// DTR and RTS as the program set them, from `clock` on.
struct ControlLines {
    uint64_t clock;
    double tick;
    bool dtr;
    bool rts;
};

// The program's break condition (LCR bit 6) going on or off.
struct BreakChange {
    uint64_t clock;
    bool on;
};

// Something that answers for the device (the built-in modem).
class SerialResponder {
public:
    virtual ~SerialResponder() = default;
    // A byte from the program has arrived.
    virtual void OnByte(uint8_t value, uint64_t clock) = 0;
    // The program changed DTR or RTS.
    virtual void OnControlLines(bool /*dtr*/, bool /*rts*/) {}
};

class SerialPeer : public SerialLine, public ModemPort {
public:
    // A device on `uart`'s line with every modem-status line off until it
    // is set up (SetLines, UseModem).
    SerialPeer(Board& board, Uart& uart);
    ~SerialPeer() override;
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    Board& board() { return board_; }
    Uart& uart() { return uart_; }

    // Sending to the program.  Bytes queue behind those already waiting
    // and go out back to back as soon as the line is free (and flow
    // control allows).
    void Send(std::string_view bytes) override;
    // Not before the given machine clock / timer tick.
    void SendAt(uint64_t clock, std::string_view bytes);
    void SendAtTick(uint64_t tick, std::string_view bytes);
    // One character with receive errors (uart::kParityError,
    // kFramingError); a break is a character time of spacing, received as
    // 00h with BI and FE.
    void SendWithErrors(uint8_t value, uint8_t errors);
    void SendBreak();
    // Bytes queued and not yet arrived (the one on the line included).
    size_t SendPending() const override { return queue_.size() + (busy_ ? 1 : 0); }
    uint64_t CharacterClocks() const override;
    // Everything the peer has sent that reached the receiver.
    const std::vector<SerialByte>& Sent() const { return sent_; }

    // Scripted answers: when the bytes received since the last answer end
    // with `trigger`, send `answer` (after `delay_ticks`).  Rules are tried
    // in the order given; a `once` rule is dropped after it has answered.
    void Reply(std::string trigger, std::string answer, double delay_ticks = 0, bool once = false);
    void ClearReplies() { replies_.Clear(); }
    // A callback for every byte received (after the recording).
    void OnReceive(std::function<void(uint8_t value, uint64_t clock)> handler) { on_receive_ = std::move(handler); }
    // A responder for the device (nullptr: none).
    void SetResponder(std::unique_ptr<SerialResponder> responder);
    SerialResponder* responder() { return responder_.get(); }
    // Makes the device the built-in modem and returns it.
    ModemResponder& UseModem(const Settings::ModemSettings& settings);
    ModemResponder* modem() { return modem_; }

    // The modem-status lines the device drives.
    void SetLines(bool cts, bool dsr, bool dcd, bool ri) override;
    void SetCts(bool on) override { SetLines(on, dsr_, dcd_, ri_); }
    void SetDsr(bool on) { SetLines(cts_, on, dcd_, ri_); }
    void SetDcd(bool on) override { SetLines(cts_, dsr_, on, ri_); }
    void SetRi(bool on) override { SetLines(cts_, dsr_, dcd_, on); }
    bool Cts() const { return cts_; }
    bool Dsr() const { return dsr_; }
    bool Dcd() const { return dcd_; }
    bool Ri() const { return ri_; }

    // A device set to a fixed rate and format (LCR bits 0-5: word length,
    // stop bits, parity) garbles what goes over the line while the UART is
    // set otherwise (a rate more than 3 % off, another format): what the
    // program sends is recorded as garbled and not answered; what the
    // device sends arrives as a wrong character with a framing error.  By
    // default the device follows whatever the UART is set to.
    void SetLineFormat(double baud, uint8_t format);
    void FollowUart() { fixed_baud_ = 0; }
    bool LineMatches() const;

    // Flow control the device honours when it sends: hold while the
    // program's RTS is low; hold after XOFF until XON (the two bytes are
    // then taken as flow control, not passed to the answers).
    void HonourRts(bool on) override;
    void HonourXonXoff(bool on) override;
    bool HonouringRts() const override { return honour_rts_; }
    bool HonouringXonXoff() const override { return honour_xon_; }

    // The machine's clock, for a responder's timings.
    uint64_t Clock() const override { return board_.Clock(); }
    uint32_t ClocksPerTick() const override { return board_.InstructionsPerTick(); }
    void At(uint64_t clock, std::function<void()> action) override { board_.At(clock, std::move(action)); }
    bool Held() const;
    bool XoffReceived() const { return xoff_; }

    // The records (what went each way, the control lines, the breaks)
    // keep their first kRecordLimit entries, as the port traffic does.
    static constexpr size_t kRecordLimit = 1u << 20;

    // What the program sent.
    const std::vector<SerialByte>& Received() const { return received_; }
    std::string ReceivedText() const;
    void ClearReceived() { received_.clear(); }
    // DTR and RTS over time (the first entry is the state at power-on).
    const std::vector<ControlLines>& ControlLineHistory() const { return lines_; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }
    const std::vector<BreakChange>& Breaks() const { return breaks_; }

    // The UART's side of the line.
    void OnTransmitted(uint8_t value, uint64_t clock) override;
    void OnControlLines(bool dtr, bool rts) override;
    void OnBreak(bool on) override;

private:
    struct Outgoing {
        uint8_t value;
        uint8_t errors;
        uint64_t not_before;
    };
    bool Recording(size_t kept) const;
    void Queue(Outgoing byte);
    void Pump();
    void Arrive();

    Board& board_;
    Uart& uart_;
    std::deque<Outgoing> queue_;
    bool busy_ = false;
    Outgoing on_line_{};
    WakeUp wake_;                   // the next byte due on the line
    std::vector<SerialByte> sent_;
    std::vector<SerialByte> received_;
    std::vector<ControlLines> lines_;
    std::vector<BreakChange> breaks_;
    ReplyRules replies_;
    std::function<void(uint8_t, uint64_t)> on_receive_;
    std::unique_ptr<SerialResponder> responder_;
    ModemResponder* modem_ = nullptr;
    bool cts_ = false, dsr_ = false, dcd_ = false, ri_ = false;
    bool dtr_ = false, rts_ = false;  // as the program holds them now
    bool honour_rts_ = false, honour_xon_ = false, xoff_ = false;
    double fixed_baud_ = 0;  // 0: follow the UART
    uint8_t fixed_format_ = 0;
};

}  // namespace pcsim
