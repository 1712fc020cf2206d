// The standalone modem (`pcsim modem --listen ADDRESS:PORT`): the built-in
// modem for emulators that carry a serial line over TCP (QEMU's
// `-serial tcp:HOST:PORT`, DOSBox's nullmodem with transparent:1, 86Box).
// Each connection is one serial line with a modem of its own: the same AT
// commands, phone book, telnet client and demo host as in the emulated PC,
// on a clock that follows real time.
//
// The line carries bytes only: there are no status lines on it, so DTR is
// on while the connection lasts (closing it hangs up), and what the modem
// sends goes out at the rate of its CONNECT (ModemSettings::connect_rate),
// as the carrier would carry it.  The line is always read, so that the
// escape and ATH reach the modem whatever the host does; what a host that
// takes nothing leaves waiting is bounded as in the emulated PC (TcpLine's
// kUnsentLimit).  XON/XOFF from the computer is honoured on line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pcsim/settings.h"

namespace pcsim {

class ModemServer {
public:
    explicit ModemServer(const Settings::ModemSettings& settings);
    ~ModemServer();
    ModemServer(const ModemServer&) = delete;
    ModemServer& operator=(const ModemServer&) = delete;

    // Listens on "HOST:PORT" ("[::1]:PORT" for IPv6; port 0 picks a free
    // one).  False with a message when the address is bad or taken.
    bool Listen(const std::string& address, std::string* error);
    // The address listened on, with the port chosen.
    std::string Address() const { return address_; }

    // One round: waits up to `max_wait_ms` for something to do, then takes
    // new connections, reads the lines, runs the modems' timers and sends
    // what is due.
    void Step(int max_wait_ms);
    size_t Lines() const { return lines_.size(); }
    // The time, in the modems' clock units (a tick of 1/18.2 s has
    // kClocksPerTick of them: microseconds).
    uint64_t Clock() const;
    static constexpr uint32_t kClocksPerTick = 54925;

private:
    class Line;
    void Accept();

    Settings::ModemSettings settings_;
    int listen_ = -1;
    std::string address_;
    std::vector<std::unique_ptr<Line>> lines_;
    int64_t start_ns_ = 0;
    int next_line_ = 1;
};

}  // namespace pcsim
