#include "pcsim/line/serial_peer.h"

#include <algorithm>

#include "pcsim/line/modem.h"
#include "pcsim/chips/uart.h"

namespace pcsim {

namespace {
constexpr uint8_t kXon = 0x11, kXoff = 0x13;
}  // namespace

SerialPeer::SerialPeer(Board& board, Uart& uart) : board_(board), uart_(uart), wake_(board, [this] { Pump(); })
{
    lines_.push_back({board_.Clock(), 0.0, uart_.Dtr(), uart_.Rts()});
    dtr_ = uart_.Dtr();
    rts_ = uart_.Rts();
}

SerialPeer::~SerialPeer() = default;

// Sending.

void SerialPeer::Queue(Outgoing byte)
{
    // Keep the queue in time order; bytes due at the same time stay in the
    // order they were given.
    auto at = std::upper_bound(queue_.begin(), queue_.end(), byte.not_before,
                               [](uint64_t t, const Outgoing& o) { return t < o.not_before; });
    queue_.insert(at, byte);
}

void SerialPeer::Send(std::string_view bytes)
{
    SendAt(board_.Clock(), bytes);
}

void SerialPeer::SendAt(uint64_t clock, std::string_view bytes)
{
    for (char c : bytes) Queue({static_cast<uint8_t>(c), 0, clock});
    Pump();
}

void SerialPeer::SendAtTick(uint64_t tick, std::string_view bytes)
{
    SendAt(tick * board_.InstructionsPerTick(), bytes);
}

void SerialPeer::SendWithErrors(uint8_t value, uint8_t errors)
{
    Queue({value, errors, board_.Clock()});
    Pump();
}

void SerialPeer::SendBreak()
{
    SendWithErrors(0, uart::kBreakInterrupt | uart::kFramingError);
}

uint64_t SerialPeer::CharacterClocks() const
{
    return uart_.CharacterClocks();
}

bool SerialPeer::Held() const
{
    return (honour_rts_ && !uart_.Rts()) || (honour_xon_ && xoff_);
}

void SerialPeer::HonourRts(bool on)
{
    honour_rts_ = on;
    Pump();
}

void SerialPeer::HonourXonXoff(bool on)
{
    honour_xon_ = on;
    if (!on) xoff_ = false;
    Pump();
}

void SerialPeer::Pump()
{
    if (busy_ || queue_.empty() || Held()) return;
    uint64_t now = board_.Clock();
    if (queue_.front().not_before > now) {
        wake_.At(queue_.front().not_before);
        return;
    }
    on_line_ = queue_.front();
    queue_.pop_front();
    busy_ = true;
    board_.At(now + uart_.CharacterClocks(), [this] { Arrive(); });
}

void SerialPeer::Arrive()
{
    busy_ = false;
    uint64_t now = board_.Clock();
    bool garbled = !LineMatches();
    if (Recording(sent_.size()))
        sent_.push_back({on_line_.value, now, static_cast<double>(now) / board_.InstructionsPerTick(), uart_.Baud(),
                         uart_.Lcr(), garbled});
    if (garbled)
        uart_.ReceiveFromLine(static_cast<uint8_t>(on_line_.value >> 1 | 0x80), uart::kFramingError);
    else
        uart_.ReceiveFromLine(on_line_.value, on_line_.errors);
    Pump();
}

// The records keep the first kRecordLimit entries each, or none when the
// settings turn them off (a long session that nobody reads them in).
bool SerialPeer::Recording(size_t kept) const
{
    return board_.settings().record_serial_traffic && kept < kRecordLimit;
}

// Receiving.

void SerialPeer::OnTransmitted(uint8_t value, uint64_t clock)
{
    bool garbled = !LineMatches();
    if (Recording(received_.size()))
        received_.push_back({value, clock, static_cast<double>(clock) / board_.InstructionsPerTick(), uart_.Baud(),
                             uart_.Lcr(), garbled});
    if (garbled) return;  // noise to the device
    if (honour_xon_ && (value == kXoff || value == kXon)) {
        xoff_ = value == kXoff;
        Pump();
        return;
    }
    if (auto answer = replies_.Heard(value))
        SendAt(clock + static_cast<uint64_t>(answer->delay_ticks * board_.InstructionsPerTick()), answer->text);
    if (on_receive_) on_receive_(value, clock);
    if (responder_) responder_->OnByte(value, clock);
}

void SerialPeer::OnControlLines(bool dtr, bool rts)
{
    uint64_t now = board_.Clock();
    dtr_ = dtr;
    rts_ = rts;
    if (Recording(lines_.size())) lines_.push_back({now, static_cast<double>(now) / board_.InstructionsPerTick(), dtr, rts});
    if (responder_) responder_->OnControlLines(dtr, rts);
    Pump();
}

void SerialPeer::OnBreak(bool on)
{
    if (Recording(breaks_.size())) breaks_.push_back({board_.Clock(), on});
}

void SerialPeer::SetLines(bool cts, bool dsr, bool dcd, bool ri)
{
    cts_ = cts;
    dsr_ = dsr;
    dcd_ = dcd;
    ri_ = ri;
    uart_.SetModemInputs(cts, dsr, ri, dcd);
}

std::string SerialPeer::ReceivedText() const
{
    std::string text;
    for (const auto& b : received_) text.push_back(static_cast<char>(b.value));
    return text;
}

void SerialPeer::SetLineFormat(double baud, uint8_t format)
{
    fixed_baud_ = baud;
    fixed_format_ = format & 0x3F;
}

bool SerialPeer::LineMatches() const
{
    if (fixed_baud_ <= 0) return true;
    double ratio = uart_.Baud() / fixed_baud_;
    return ratio > 0.97 && ratio < 1.03 && (uart_.Lcr() & 0x3F) == fixed_format_;
}

// Answers.

void SerialPeer::Reply(std::string trigger, std::string answer, double delay_ticks, bool once)
{
    replies_.Add(std::move(trigger), std::move(answer), delay_ticks, once);
}

void SerialPeer::SetResponder(std::unique_ptr<SerialResponder> responder)
{
    responder_ = std::move(responder);
    modem_ = nullptr;
}

ModemResponder& SerialPeer::UseModem(const Settings::ModemSettings& settings)
{
    auto modem = std::make_unique<ModemResponder>(*this, settings);
    ModemResponder& ref = *modem;
    SetResponder(std::move(modem));
    modem_ = &ref;
    return ref;
}

}  // namespace pcsim
