// The telnet protocol as a plain client speaks it, between the line and a
// TCP connection: what the host sends is split into data for the program
// and option negotiation, which is answered here and never reaches the
// program; what the program sends goes out with its IAC (FFh) bytes
// doubled.
//
// Options: the client accepts the host's offers of binary transmission,
// suppress-go-ahead and echo (DO), and agrees to send binary and without
// go-ahead itself (WILL); every other option is refused (DONT / WONT).  An
// answer is sent only when it changes an option's state, so that the two
// ends do not loop.  Subnegotiations (SB ... SE) and the other commands
// (NOP, GA, ...) are dropped.  Until the host sends binary, a CR it sends
// followed by NUL is a bare CR and the NUL is dropped; until we send
// binary, a CR of the program goes out as CR NUL, the network's bare CR.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pcsim {

namespace telnet {
constexpr uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kIac = 255;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetClient {
public:
    // Bytes from the host: appends the data to `data` and the answers to
    // send back to `reply`.  Commands split across calls are kept.
    void FromHost(std::string_view bytes, std::string* data, std::string* reply);
    // Bytes of the program for the host.
    std::string ToHost(std::string_view bytes) const;

    // Whether an option is on (the host's side: it does it; ours: we do).
    bool HostDoes(uint8_t option) const { return host_[option]; }
    bool WeDo(uint8_t option) const { return ours_[option]; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool after_cr_ = false;
    bool host_[256] = {};
    bool ours_[256] = {};
};

}  // namespace pcsim
