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

// One side of an option asked to go on or off.  Only a change is answered,
// so two ends that agree never loop; a side we will not have on is refused
// every time it is asked for.
void Negotiate(bool asked_on, bool agreeable, uint8_t yes, uint8_t no, uint8_t option, bool* on,
               std::string* reply)
{
    if (asked_on && agreeable) {
        if (!*on) Answer(reply, yes, option);
        *on = true;
    } else if (asked_on) {
        Answer(reply, no, option);
    } else {
        if (*on) Answer(reply, no, option);
        *on = false;
    }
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
            // WILL and WONT speak of the host's side of an option, DO and
            // DONT of ours; the answer names the other side's verbs.
            if (verb_ == kWill || verb_ == kWont) {
                Negotiate(verb_ == kWill, Accepted(b), kDo, kDont, b, &host_[b], reply);
            } else {
                Negotiate(verb_ == kDo, Offered(b), kWill, kWont, b, &ours_[b], reply);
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
