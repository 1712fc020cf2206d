#include "pcsim/line/modem.h"

#include <algorithm>

#include <cctype>
#include <cstdio>

#include "pcsim/chips/pit.h"
#include "pcsim/line/demo_host.h"
#include "pcsim/line/tcp_line.h"

namespace pcsim {

namespace {
constexpr double kTicksPerSecond = TicksPerSecond();
}

ModemResponder::ModemResponder(ModemPort& port, const Settings::ModemSettings& settings)
    : port_(port), settings_(settings)
{
    Reset();
    // A modem that is switched on: data set ready and clear to send.
    port_.SetLines(true, true, false, false);
}

uint64_t ModemResponder::TicksToClocks(double ticks) const
{
    return static_cast<uint64_t>(ticks * port_.ClocksPerTick());
}

uint64_t ModemResponder::GuardClocks() const
{
    return TicksToClocks(s_[12] / 50.0 * kTicksPerSecond);
}

void ModemResponder::After(uint64_t clocks, std::function<void()> action)
{
    port_.At(port_.Clock() + clocks, std::move(action));
}

void ModemResponder::Reset()
{
    Hangup();
    FactoryConfiguration();
}

void ModemResponder::FactoryConfiguration()
{
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    dtr_mode_ = 2;
    s_.fill(0);
    s_[2] = '+';
    s_[3] = '\r';
    s_[4] = '\n';
    s_[5] = 8;
    s_[12] = static_cast<uint8_t>(settings_.guard_fiftieths > 255 ? 255 : settings_.guard_fiftieths);
}

void ModemResponder::Hangup()
{
    ++epoch_;
    plus_count_ = 0;
    state_ = State::Command;
    dialing_.reset();
    // What the modem holds of the call goes with it.
    held_.clear();
    if (far_) {
        far_.reset();
        port_.HonourRts(saved_rts_);
        port_.HonourXonXoff(saved_xon_);
    }
    if (sender_held_) {
        sender_held_ = false;
        port_.SetCts(true);
    }
    if (carrier_) {
        carrier_ = false;
        port_.SetDcd(false);
    }
}

void ModemResponder::SendResult(int code)
{
    if (quiet_) return;
    std::string crlf{static_cast<char>(s_[3]), static_cast<char>(s_[4])};
    if (!verbose_) {
        port_.Send(std::to_string(code) + static_cast<char>(s_[3]));
        return;
    }
    const char* text = "OK";
    switch (code) {
    case kOk: text = "OK"; break;
    case kConnect: text = "CONNECT"; break;
    case kRing: text = "RING"; break;
    case kNoCarrier: text = "NO CARRIER"; break;
    case kError: text = "ERROR"; break;
    case kNoDialtone: text = "NO DIALTONE"; break;
    case kBusy: text = "BUSY"; break;
    case kNoAnswer: text = "NO ANSWER"; break;
    }
    port_.Send(crlf + text + crlf);
}

void ModemResponder::Connect()
{
    carrier_ = true;
    port_.SetDcd(true);
    state_ = State::Online;
    last_byte_clock_ = port_.Clock();
    ConnectResult();
}

void ModemResponder::ConnectResult()
{
    uint32_t rate = settings_.connect_rate;
    if (quiet_) return;
    std::string crlf{static_cast<char>(s_[3]), static_cast<char>(s_[4])};
    if (rate <= 300) {
        SendResult(kConnect);
        return;
    }
    if (!verbose_) {
        int code = rate == 1200 ? 5 : rate == 2400 ? 10 : rate == 4800 ? 11 : rate == 9600 ? 12 : 1;
        port_.Send(std::to_string(code) + static_cast<char>(s_[3]));
        return;
    }
    port_.Send(crlf + "CONNECT " + std::to_string(rate) + crlf);
}

std::string ModemResponder::PlainNumber(const std::string& number)
{
    std::string plain;
    for (char c : number)
        if (c != ' ' && c != '-' && c != '(' && c != ')' && c != ',') plain += c;
    return plain;
}

std::string ModemResponder::Route(const std::string& number) const
{
    std::string plain = PlainNumber(number);
    auto listed = settings_.phonebook.find(plain);
    if (listed != settings_.phonebook.end()) return listed->second;
    if (plain == PlainNumber(DemoHost::kNumber)) return "demo";
    // host:port, the port by number or by service name; spaces around it
    // do not count.
    size_t first = number.find_first_not_of(' '), last = number.find_last_not_of(' ');
    if (first == std::string::npos) return "";
    std::string address = number.substr(first, last + 1 - first);
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) return "";
    for (size_t i = 0; i < address.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= ' ' || c >= 0x7F) return "";
        if (i > colon && !std::isalnum(c) && c != '-') return "";
    }
    return address;
}

void ModemResponder::CallHost(const std::string& route)
{
    if (route == "demo") {
        state_ = State::Command;
        far_ = std::make_unique<DemoHost>();
        CallAnswered();
        return;
    }
    size_t colon = route.rfind(':');
    std::string host = route.substr(0, colon), port = route.substr(colon + 1);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Still dialling while the connection is made: a key or DTR going off
    // abandons the call.
    dialing_ = std::make_unique<TcpLine::Dialing>(host, port, static_cast<int>(settings_.answer_ms));
    if (settings_.wait_for_host) dialing_->Wait();
    AwaitHost(epoch_);
}

void ModemResponder::AwaitHost(uint64_t epoch)
{
    if (epoch != epoch_ || !dialing_) return;
    if (!dialing_->Done()) {
        After(TicksToClocks(1.0 / 8), [this, epoch] { AwaitHost(epoch); });
        return;
    }
    std::unique_ptr<TcpLine::Dialing> dialing = std::move(dialing_);
    state_ = State::Command;
    switch (dialing->outcome()) {
    case TcpLine::Outcome::Connected:
        far_ = dialing->TakeLine();
        CallAnswered();
        return;
    case TcpLine::Outcome::NoAnswer: SendResult(kNoAnswer); return;
    case TcpLine::Outcome::Refused:
    case TcpLine::Outcome::Unreachable: SendResult(kNoCarrier); return;
    }
}

void ModemResponder::CallAnswered()
{
    saved_rts_ = port_.HonouringRts();
    saved_xon_ = port_.HonouringXonXoff();
    port_.HonourRts(true);
    port_.HonourXonXoff(true);
    far_open_ = true;
    Connect();
    PollFarEnd(epoch_);
}

void ModemResponder::PollFarEnd(uint64_t epoch)
{
    if (epoch != epoch_ || !far_) return;
    const uint64_t interval = TicksToClocks(1.0 / 8);
    // The host's bytes: no more than the modem's buffer holds.  The rest
    // stays with the host (TCP holds it off) until there is room.
    if (far_open_ && held_.size() < kHeldLimit) far_open_ = far_->Read(&held_, kHeldLimit - held_.size());
    // On line, the line is kept busy: enough for the time to the next poll
    // goes to the port.  In command state (after +++) they wait for ATO.
    if (state_ == State::Online) {
        size_t want = 2 + static_cast<size_t>(interval / std::max<uint64_t>(1, port_.CharacterClocks()));
        size_t pending = port_.SendPending();
        if (pending < want && !held_.empty()) {
            size_t n = std::min(want - pending, held_.size());
            port_.Send(std::string_view(held_).substr(0, n));
            held_.erase(0, n);
        }
        if (!far_open_ && held_.empty()) {
            DropCarrier();
            return;
        }
    }
    // The program's bytes: while the host leaves more than the buffer's
    // worth untaken, clear to send goes off.
    bool full = far_->WritePending() >= kHeldLimit;
    if (full != sender_held_) {
        sender_held_ = full;
        port_.SetCts(!full);
    }
    After(interval, [this, epoch] { PollFarEnd(epoch); });
}

void ModemResponder::Dial(const std::string& number)
{
    last_number_ = number;
    bool stay = !number.empty() && number.back() == ';';
    std::string route = stay ? "" : Route(number);
    state_ = State::Dialing;
    uint64_t epoch = ++epoch_;
    After(TicksToClocks(settings_.dial_ticks), [this, epoch, stay, route] {
        if (epoch != epoch_ || state_ != State::Dialing) return;
        if (!route.empty()) {
            CallHost(route);
            return;
        }
        state_ = State::Command;
        if (stay) {
            SendResult(kOk);
            return;
        }
        switch (settings_.dial_result) {
        case Settings::DialResult::Connect:
            Connect();
            break;
        case Settings::DialResult::NoCarrier: SendResult(kNoCarrier); break;
        case Settings::DialResult::Busy: SendResult(kBusy); break;
        case Settings::DialResult::NoAnswer: SendResult(kNoAnswer); break;
        case Settings::DialResult::NoDialtone: SendResult(kNoDialtone); break;
        }
    });
}

void ModemResponder::Ring()
{
    if (state_ != State::Command || carrier_) return;
    ringing_ = true;
    uint64_t ring = ++ring_epoch_;
    port_.SetRi(true);
    SendResult(kRing);
    After(TicksToClocks(2 * kTicksPerSecond), [this] { port_.SetRi(false); });
    After(TicksToClocks(8 * kTicksPerSecond), [this, ring] {
        if (ring == ring_epoch_) ringing_ = false;
    });
}

void ModemResponder::DropCarrier()
{
    if (!carrier_) return;
    Hangup();
    SendResult(kNoCarrier);
}

void ModemResponder::OnControlLines(bool dtr, bool)
{
    if (dtr || dtr_mode_ == 0) return;
    if (carrier_ || state_ == State::Dialing || state_ == State::Answering) {
        Hangup();
        SendResult(kNoCarrier);
    }
}

void ModemResponder::EscapeCheck(uint8_t value, uint64_t clock, uint64_t previous)
{
    uint64_t guard = GuardClocks();
    if (value != s_[2]) {
        plus_count_ = 0;
        return;
    }
    if (plus_count_ == 0) {
        if (clock - previous < guard) return;  // the line was not quiet before it
        plus_count_ = 1;
    } else if (plus_count_ < 3 && clock - plus_clock_ <= guard) {
        ++plus_count_;
    } else {
        plus_count_ = 0;
        return;
    }
    plus_clock_ = clock;
    if (plus_count_ < 3) return;
    uint64_t count = byte_count_, epoch = epoch_;
    After(guard, [this, count, epoch] {
        plus_count_ = 0;
        if (epoch != epoch_ || count != byte_count_ || state_ != State::Online) return;
        state_ = State::Command;
        in_command_ = got_a_ = false;
        SendResult(kOk);
    });
}

void ModemResponder::OnByte(uint8_t value, uint64_t clock)
{
    uint64_t previous = last_byte_clock_;
    last_byte_clock_ = clock;
    ++byte_count_;
    switch (state_) {
    case State::Online:
        if (far_) far_->Write(std::string(1, static_cast<char>(value)));
        if (settings_.remote_echo) port_.Send(std::string(1, static_cast<char>(value)));
        EscapeCheck(value, clock, previous);
        return;
    case State::Dialing:
    case State::Answering:
        // A key pressed while the call is being made abandons it.
        Hangup();
        SendResult(kNoCarrier);
        return;
    case State::Command:
        break;
    }
    if (echo_) port_.Send(std::string(1, static_cast<char>(value)));
    char c = static_cast<char>(value & 0x7F);
    if (!in_command_) {
        if (c == 'A' || c == 'a') {
            got_a_ = true;
        } else if (got_a_ && (c == 'T' || c == 't')) {
            got_a_ = false;
            in_command_ = true;
            line_.clear();
            line_overflow_ = false;
        } else if (got_a_ && c == '/') {
            got_a_ = false;
            Execute(last_command_);
        } else {
            got_a_ = false;
        }
        return;
    }
    if (static_cast<uint8_t>(c) == s_[3]) {
        in_command_ = false;
        if (line_overflow_) {
            // Longer than the command buffer: refused whole.
            commands_.push_back(line_);
            SendResult(kError);
            return;
        }
        last_command_ = line_;
        Execute(line_);
        return;
    }
    if (static_cast<uint8_t>(c) == s_[5]) {
        if (!line_.empty()) line_.pop_back();
        return;
    }
    if (static_cast<uint8_t>(c) < 0x20) return;
    if (line_.size() < kCommandLimit) line_.push_back(c);
    else line_overflow_ = true;
}

void ModemResponder::Execute(const std::string& line)
{
    commands_.push_back(line);
    std::string s;
    for (char c : line) s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    size_t i = 0;
    // A number; one too long for anything it could set stays too large.
    auto number = [&](int fallback) {
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return fallback;
        int n = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = std::min(n * 10 + (s[i++] - '0'), 100000);
        return n;
    };
    while (i < s.size()) {
        char c = s[i++];
        switch (c) {
        case ' ':
            break;
        case 'E': echo_ = number(0) != 0; break;
        case 'V': verbose_ = number(0) != 0; break;
        case 'Q': quiet_ = number(0) != 0; break;
        case 'Z':
            number(0);
            Reset();
            SendResult(kOk);
            return;
        case 'H':
            if (number(0) == 0) Hangup();
            break;
        case 'O':
            number(0);
            if (!carrier_) {
                SendResult(kError);
                return;
            }
            state_ = State::Online;
            last_byte_clock_ = port_.Clock();
            ConnectResult();
            return;
        case 'A':
            if (carrier_) {
                SendResult(kError);
                return;
            }
            if (!ringing_) {
                SendResult(kNoCarrier);
                return;
            }
            ringing_ = false;
            state_ = State::Answering;
            {
                uint64_t epoch = ++epoch_;
                After(TicksToClocks(settings_.dial_ticks), [this, epoch] {
                    if (epoch != epoch_ || state_ != State::Answering) return;
                    Connect();
                });
            }
            return;
        case 'D': {
            if (carrier_) {
                SendResult(kError);
                return;
            }
            // The rest of the line is the number, as received.
            size_t from = i;
            while (from < s.size() && s[from] == ' ') ++from;
            if (from < s.size() && (s[from] == 'T' || s[from] == 'P')) ++from;
            while (from < s.size() && s[from] == ' ') ++from;
            Dial(line.substr(from));
            return;
        }
        case 'I':
            number(0);
            port_.Send(std::string{static_cast<char>(s_[3]), static_cast<char>(s_[4])} +
                       std::to_string(settings_.connect_rate) +
                       std::string{static_cast<char>(s_[3]), static_cast<char>(s_[4])});
            break;
        case 'S': {
            int reg = number(-1);
            if (reg < 0 || reg >= 32 || i >= s.size()) {
                SendResult(kError);
                return;
            }
            if (s[i] == '=') {
                ++i;
                int v = number(0);
                if (v > 255) {
                    SendResult(kError);
                    return;
                }
                s_[reg] = static_cast<uint8_t>(v);
            } else if (s[i] == '?') {
                ++i;
                char text[8];
                std::snprintf(text, sizeof text, "%03u", s_[reg]);
                std::string crlf{static_cast<char>(s_[3]), static_cast<char>(s_[4])};
                port_.Send(crlf + text + crlf);
            } else {
                SendResult(kError);
                return;
            }
            break;
        }
        case '&': {
            if (i >= s.size()) {
                SendResult(kError);
                return;
            }
            char option = s[i++];
            int n = number(0);
            if (option == 'D') dtr_mode_ = n;
            if (option == 'F') FactoryConfiguration();
            break;
        }
        case '\\':
        case '%':
            if (i < s.size()) ++i;
            number(0);
            break;
        case 'B': case 'C': case 'L': case 'M': case 'N': case 'P': case 'T': case 'W': case 'X': case 'Y':
            number(0);
            break;
        default:
            SendResult(kError);
            return;
        }
    }
    SendResult(kOk);
}

}  // namespace pcsim
