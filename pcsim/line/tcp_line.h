// A call to a TCP host: the connection speaks telnet as a plain client
// (telnet.h) and never blocks the machine once it is up.
#pragma once
#include <memory>
#include <string>

#include "pcsim/line/far_end.h"
#include "pcsim/line/telnet.h"

namespace pcsim {

class TcpLine : public FarEnd {
public:
    enum class Outcome { Connected, Refused, NoAnswer, Unreachable };

    // Connects to host:port, waiting at most `timeout_ms` of real time for
    // the host to answer.  `line` is set when the outcome is Connected.
    static Outcome Open(const std::string& host, const std::string& port, int timeout_ms,
                        std::unique_ptr<TcpLine>* line, std::string* message);
    // Takes over a connected socket; Open makes the connection.
    explicit TcpLine(int fd) : fd_(fd) {}
    ~TcpLine() override;

    void Write(std::string_view bytes) override;
    bool Read(std::string* bytes) override;

private:
    void SendAll(const std::string& bytes);

    int fd_;
    bool closed_ = false;
    TelnetClient telnet_;
};

}  // namespace pcsim
