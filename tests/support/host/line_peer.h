// The far end of a serial line that a test holds over TCP.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host/child_process.h"

namespace hosttest {

// One TCP connection accepted on 127.0.0.1 at a port chosen free: the far
// end of an emulator's COM1 (DOSBox's nullmodem, QEMU's tcp serial line),
// or a host that a modem dials.  What it receives is kept with the time of
// arrival; replies are sent when the text received so far ends with their
// trigger.
class LinePeer {
public:
    LinePeer();
    ~LinePeer();
    int Port() const { return port_; }
    // Sends `reply` each time `trigger` ends what was received, from the
    // `from`-th time on (1 = the first), `times` times at most.
    void Reply(const std::string& trigger, const std::string& reply, int from = 1, int times = 1000);
    // Sent as soon as the connection is accepted.
    void Greeting(const std::string& text);
    void Send(const std::string& text);
    // True once `text` stands in what was received since it began.
    bool WaitFor(const std::string& text, double seconds);
    bool WaitConnected(double seconds);
    // True once a connection that was accepted has been dropped again.
    bool WaitDropped(double seconds);
    std::string Received();
    // When the byte at `index` of the received text came, in seconds since
    // the connection was accepted.
    double ArrivalOf(size_t index);

private:
    struct Rule {
        std::string trigger, reply;
        int from, times, seen;
    };
    void Serve();

    int listener_ = -1, connection_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_, greeting_;
    std::vector<double> arrivals_;
    std::vector<Rule> rules_;
    Clock::time_point accepted_;
    bool connected_ = false, dropped_ = false, stopping_ = false;
};

}  // namespace hosttest
