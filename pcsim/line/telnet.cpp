#include "pcsim/line/telnet.h"

namespace pcsim {

using namespace telnet;

namespace {

bool Accepted(uint8_t option) { return option == kBinary || option == kEcho || option == kSuppressGoAhead; }
bool Offered(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Answer(std::string* reply, uint8_t verb, uint8_t option)
{
    reply->push_back(static_cast<char>(kIac));
    reply->push_back(static_cast<char>(verb));
    reply->push_back(static_cast<char>(option));
}

}  // namespace

void TelnetClient::FromHost(std::string_view bytes, std::string* data, std::string* reply)
{
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        switch (state_) {
        case State::Data:
            if (b == kIac) {
                state_ = State::Iac;
                break;
            }
            if (b == 0 && after_cr_ && !host_[kBinary]) {
                after_cr_ = false;
                break;
            }
            after_cr_ = b == '\r';
            data->push_back(ch);
            break;
        case State::Iac:
            if (b == kIac) {
                data->push_back(ch);
                after_cr_ = false;
                state_ = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == kSb) {
                state_ = State::Sub;
            } else {
                state_ = State::Data;  // NOP, GA, DM and the rest
            }
            break;
        case State::Option:
            state_ = State::Data;
            switch (verb_) {
            case kWill:
                if (Accepted(b)) {
                    if (!host_[b]) Answer(reply, kDo, b);
                    host_[b] = true;
                } else {
                    Answer(reply, kDont, b);
                }
                break;
            case kWont:
                if (host_[b]) Answer(reply, kDont, b);
                host_[b] = false;
                break;
            case kDo:
                if (Offered(b)) {
                    if (!ours_[b]) Answer(reply, kWill, b);
                    ours_[b] = true;
                } else {
                    Answer(reply, kWont, b);
                }
                break;
            case kDont:
                if (ours_[b]) Answer(reply, kWont, b);
                ours_[b] = false;
                break;
            }
            break;
        case State::Sub:
            if (b == kIac) state_ = State::SubIac;
            break;
        case State::SubIac:
            state_ = b == kSe ? State::Data : State::Sub;
            break;
        }
    }
}

std::string TelnetClient::ToHost(std::string_view bytes) const
{
    std::string out;
    for (char ch : bytes) {
        out.push_back(ch);
        if (static_cast<uint8_t>(ch) == kIac) out.push_back(ch);
        if (ch == '\r' && !ours_[kBinary]) out.push_back('\0');
    }
    return out;
}

}  // namespace pcsim
