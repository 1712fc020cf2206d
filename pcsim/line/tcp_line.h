// A call to a TCP host: the connection speaks telnet as a plain client
// (telnet.h) and never blocks.  Making the call (the name's look-up and the
// connection) runs in a thread of its own, so that a host slow to answer
// holds up nothing; what the host is slow to take waits here, and what it
// sends is read only as fast as the modem passes it on, so that TCP's own
// flow control holds a host that sends faster.
#pragma once
#include <memory>
#include <string>

#include "pcsim/line/far_end.h"
#include "pcsim/line/telnet.h"

namespace pcsim {

class TcpLine : public FarEnd {
public:
    enum class Outcome { Connected, Refused, NoAnswer, Unreachable };

    // A connection being made to host:port, waiting at most `timeout_ms`
    // of real time for the host to answer.  Dropping it abandons the call.
    class Dialing {
    public:
        Dialing(const std::string& host, const std::string& port, int timeout_ms);
        ~Dialing();
        Dialing(const Dialing&) = delete;
        Dialing& operator=(const Dialing&) = delete;
        bool Done() const;
        void Wait() const;
        // Once done: the outcome, the connection when it is Connected, and
        // what went wrong otherwise.
        Outcome outcome() const;
        std::unique_ptr<TcpLine> TakeLine();
        std::string message() const;

    private:
        struct State;
        std::shared_ptr<State> state_;
    };

    // Connects, waiting for the outcome.  `line` is set when it is
    // Connected.
    static Outcome Open(const std::string& host, const std::string& port, int timeout_ms,
                        std::unique_ptr<TcpLine>* line, std::string* message);
    // Takes over a connected socket.
    explicit TcpLine(int fd) : fd_(fd) {}
    ~TcpLine() override;

    void Write(std::string_view bytes) override;
    size_t WritePending() const override { return unsent_.size(); }
    bool Read(std::string* bytes, size_t limit) override;

    // The most that waits for a host that does not read; beyond it the
    // program's bytes are lost, as in a modem whose buffer overflows.
    static constexpr size_t kUnsentLimit = 65536;

private:
    // Sends what waits, as much as the socket takes now.
    void Flush();

    int fd_;
    bool closed_ = false;
    std::string unsent_;
    TelnetClient telnet_;
};

}  // namespace pcsim
