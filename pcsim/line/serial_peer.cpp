#include "pcsim/line/serial_peer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "pcsim/line/modem.h"
#include "pcsim/chips/uart.h"

namespace pcsim {

namespace {
constexpr uint8_t kXon = 0x11, kXoff = 0x13;
constexpr size_t kUnansweredLimit = 4096;
}  // namespace

SerialPeer::SerialPeer(Board& board, Uart& uart) : board_(board), uart_(uart), wake_(board, [this] { Pump(); })
{
    lines_.push_back({board_.Clock(), 0.0, uart_.Dtr(), uart_.Rts()});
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
    sent_.push_back({on_line_.value, now, static_cast<double>(now) / board_.InstructionsPerTick(), uart_.Baud(),
                     uart_.Lcr(), garbled});
    if (garbled)
        uart_.ReceiveFromLine(static_cast<uint8_t>(on_line_.value >> 1 | 0x80), uart::kFramingError);
    else
        uart_.ReceiveFromLine(on_line_.value, on_line_.errors);
    Pump();
}

// Receiving.

void SerialPeer::OnTransmitted(uint8_t value, uint64_t clock)
{
    bool garbled = !LineMatches();
    received_.push_back({value, clock, static_cast<double>(clock) / board_.InstructionsPerTick(), uart_.Baud(),
                         uart_.Lcr(), garbled});
    if (garbled) return;  // noise to the device
    if (honour_xon_ && (value == kXoff || value == kXon)) {
        xoff_ = value == kXoff;
        Pump();
        return;
    }
    unanswered_.push_back(static_cast<char>(value));
    if (unanswered_.size() > kUnansweredLimit) unanswered_.erase(0, unanswered_.size() - kUnansweredLimit / 2);
    for (size_t i = 0; i < replies_.size(); ++i) {
        const ReplyRule& rule = replies_[i];
        if (rule.trigger.empty() || unanswered_.size() < rule.trigger.size() ||
            unanswered_.compare(unanswered_.size() - rule.trigger.size(), rule.trigger.size(), rule.trigger) != 0)
            continue;
        unanswered_.clear();
        uint64_t at = clock + static_cast<uint64_t>(rule.delay_ticks * board_.InstructionsPerTick());
        SendAt(at, rule.answer);
        if (rule.once) replies_.erase(replies_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (on_receive_) on_receive_(value, clock);
    if (responder_) responder_->OnByte(value, clock);
}

void SerialPeer::OnControlLines(bool dtr, bool rts)
{
    uint64_t now = board_.Clock();
    lines_.push_back({now, static_cast<double>(now) / board_.InstructionsPerTick(), dtr, rts});
    if (responder_) responder_->OnControlLines(dtr, rts);
    Pump();
}

void SerialPeer::OnBreak(bool on)
{
    breaks_.push_back({board_.Clock(), on});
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

bool SerialPeer::ParseLineFormat(const std::string& text, double* baud, uint8_t* format)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    char* end = nullptr;
    double rate = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + comma || rate <= 0 || rate > 115200) return false;
    std::string f = text.substr(comma + 1);
    if (f.size() != 3 || f[0] < '5' || f[0] > '8' || (f[2] != '1' && f[2] != '2')) return false;
    uint8_t lcr = static_cast<uint8_t>(f[0] - '5');
    switch (std::toupper(static_cast<unsigned char>(f[1]))) {
    case 'N': break;
    case 'O': lcr |= 0x08; break;
    case 'E': lcr |= 0x18; break;
    case 'M': lcr |= 0x28; break;
    case 'S': lcr |= 0x38; break;
    default: return false;
    }
    if (f[2] == '2') lcr |= 0x04;
    *baud = rate;
    *format = lcr;
    return true;
}

// Answers.

void SerialPeer::Reply(std::string trigger, std::string answer, double delay_ticks, bool once)
{
    replies_.push_back({std::move(trigger), std::move(answer), delay_ticks, once});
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

// Scripts and escapes.

bool SerialPeer::ParseEscapes(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
        case 'r': out->push_back('\r'); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'e': out->push_back('\x1B'); break;
        case '\\': out->push_back('\\'); break;
        case '=': out->push_back('='); break;
        case 's': out->push_back(' '); break;
        case 'x': {
            if (i + 2 >= text.size()) return false;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi << 4 | lo));
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string SerialPeer::Escape(std::string_view bytes)
{
    std::string text;
    for (char ch : bytes) {
        uint8_t c = static_cast<uint8_t>(ch);
        switch (c) {
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        case '\\': text += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            } else {
                text.push_back(ch);
            }
        }
    }
    return text;
}

bool SerialPeer::AddReplyRule(const std::string& rule, double delay_ticks, std::string* error)
{
    // The first '=' that is not escaped separates the trigger from the answer.
    size_t split = std::string::npos;
    for (size_t i = 0; i < rule.size(); ++i) {
        if (rule[i] == '\\') {
            ++i;
            continue;
        }
        if (rule[i] == '=') {
            split = i;
            break;
        }
    }
    std::string trigger, answer;
    if (split == std::string::npos) {
        if (error) *error = "a reply needs TRIGGER=ANSWER";
        return false;
    }
    if (!ParseEscapes(rule.substr(0, split), &trigger) || !ParseEscapes(rule.substr(split + 1), &answer)) {
        if (error) *error = "bad escape in '" + rule + "'";
        return false;
    }
    if (trigger.empty()) {
        if (error) *error = "a reply needs a trigger before '='";
        return false;
    }
    Reply(trigger, answer, delay_ticks);
    return true;
}

bool SerialPeer::LoadScript(const std::string& script, std::string* error)
{
    std::istringstream in(script);
    std::string line;
    int number = 0;
    double reply_delay = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        auto word = [&](std::string& rest) {
            size_t end = rest.find_first_of(" \t");
            std::string w = rest.substr(0, end);
            size_t next = end == std::string::npos ? std::string::npos : rest.find_first_not_of(" \t", end);
            rest = next == std::string::npos ? "" : rest.substr(next);
            return w;
        };
        std::string rest = line;
        std::string command = word(rest);
        uint64_t at_tick = 0;
        bool timed = false;
        if (command == "at") {
            std::string t = word(rest);
            char* end = nullptr;
            at_tick = std::strtoull(t.c_str(), &end, 10);
            if (t.empty() || *end) return fail("'at' needs a tick number");
            timed = true;
            command = word(rest);
        }
        if (command == "send") {
            std::string text;
            if (!ParseEscapes(rest, &text)) return fail("bad escape");
            if (timed) SendAtTick(at_tick, text);
            else Send(text);
        } else if (command == "cts" || command == "dsr" || command == "dcd" || command == "ri") {
            std::string v = word(rest);
            if (v != "on" && v != "off") return fail(command + " takes on or off");
            bool on = v == "on";
            auto apply = [this, command, on] {
                if (command == "cts") SetCts(on);
                else if (command == "dsr") SetDsr(on);
                else if (command == "dcd") SetDcd(on);
                else SetRi(on);
            };
            if (timed) board_.AtTick(at_tick, apply);
            else apply();
        } else if (timed) {
            return fail("'at' takes send, cts, dsr, dcd or ri");
        } else if (command == "reply") {
            std::string why;
            if (!AddReplyRule(rest, reply_delay, &why)) return fail(why);
        } else if (command == "reply-delay") {
            char* end = nullptr;
            reply_delay = std::strtod(rest.c_str(), &end);
            if (rest.empty() || *end || reply_delay < 0) return fail("reply-delay needs a number of ticks");
        } else if (command == "flow") {
            if (rest == "none") {
                HonourRts(false);
                HonourXonXoff(false);
            } else if (rest == "rts") {
                HonourRts(true);
            } else if (rest == "xon") {
                HonourXonXoff(true);
            } else {
                return fail("flow takes rts, xon or none");
            }
        } else if (command == "line") {
            double baud = 0;
            uint8_t format = 0;
            if (rest == "follow") FollowUart();
            else if (ParseLineFormat(rest, &baud, &format)) SetLineFormat(baud, format);
            else return fail("line takes a rate and format such as 1200,8N1, or follow");
        } else if (command == "modem") {
            UseModem(board_.settings().modem);
        } else {
            return fail("unknown command '" + command + "'");
        }
    }
    return true;
}

}  // namespace pcsim
