#include "pcsim/line/modem_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pcsim/line/modem.h"
#include "pcsim/line/modem_port.h"

namespace pcsim {

namespace {
constexpr uint8_t kXon = 0x11, kXoff = 0x13;
}

// One serial line: its socket, the modem on it and the modem's timers.
class ModemServer::Line : public ModemPort {
public:
    Line(ModemServer& server, int fd, int number) : server_(server), fd_(fd), number_(number)
    {
        // Ten bits a character (start, eight data bits, stop) at the rate
        // the modem reports.
        uint32_t rate = std::max<uint32_t>(server.settings_.connect_rate, 50);
        character_clocks_ = 10000000ull / rate;
        line_clock_ = server.Clock();
        modem_ = std::make_unique<ModemResponder>(*this, server.settings_);
    }
    ~Line() override
    {
        modem_.reset();  // hangs up a call still up
        close(fd_);
    }

    int Fd() const { return fd_; }
    int Number() const { return number_; }
    bool Gone() const { return gone_; }
    // The line is always read, even while the host takes nothing (CTS
    // would be off on a cable): otherwise the escape and ATH could not
    // reach the modem to end the call.
    bool Reading() const { return !gone_; }
    bool HasOutput() const { return !out_.empty() && !held_; }

    // The next clock at which the line has work (UINT64_MAX: none).
    uint64_t NextDue() const
    {
        uint64_t due = events_.empty() ? UINT64_MAX : events_.begin()->first;
        if (HasOutput()) due = std::min(due, line_clock_ + character_clocks_);
        return due;
    }

    void ReadLine(uint64_t now)
    {
        uint8_t buffer[512];
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            gone_ = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t b = buffer[i];
            if (honour_xon_ && (b == kXon || b == kXoff)) {
                held_ = b == kXoff;
                continue;
            }
            modem_->OnByte(b, now);
        }
    }

    void RunDue(uint64_t now)
    {
        while (!events_.empty() && events_.begin()->first <= now) {
            auto action = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            action();
        }
        Pump(now);
    }

    // ModemPort.
    void Send(std::string_view bytes) override
    {
        if (out_.empty()) line_clock_ = std::max(line_clock_, server_.Clock());
        out_.append(bytes);
        Pump(server_.Clock());
    }
    size_t SendPending() const override { return out_.size(); }
    uint64_t CharacterClocks() const override { return character_clocks_; }
    // A line of bytes only: the status lines go nowhere.
    void SetLines(bool, bool, bool, bool) override {}
    void SetCts(bool) override {}
    void SetDcd(bool) override {}
    void SetRi(bool) override {}
    void HonourRts(bool on) override { honour_rts_ = on; }
    void HonourXonXoff(bool on) override
    {
        honour_xon_ = on;
        if (!on) held_ = false;
    }
    bool HonouringRts() const override { return honour_rts_; }
    bool HonouringXonXoff() const override { return honour_xon_; }
    uint64_t Clock() const override { return server_.Clock(); }
    uint32_t ClocksPerTick() const override { return kClocksPerTick; }
    void At(uint64_t clock, std::function<void()> action) override { events_.emplace(clock, std::move(action)); }

private:
    // Sends the characters whose time on the line has come, as many as
    // the socket takes; the rest wait (the computer's emulator not
    // reading holds the modem, and through it the host).
    void Pump(uint64_t now)
    {
        if (held_ || gone_ || out_.empty() || now < line_clock_ + character_clocks_) return;
        size_t due = static_cast<size_t>((now - line_clock_) / character_clocks_);
        due = std::min(due, out_.size());
        ssize_t n = send(fd_, out_.data(), due, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gone_ = true;
            return;
        }
        out_.erase(0, static_cast<size_t>(n));
        line_clock_ += static_cast<uint64_t>(n) * character_clocks_;
        // An emulator that stopped reading a while gets no burst of
        // credit when it starts again.
        if (static_cast<size_t>(n) < due || out_.empty()) line_clock_ = std::max(line_clock_, now - character_clocks_);
    }

    ModemServer& server_;
    int fd_;
    int number_;
    std::unique_ptr<ModemResponder> modem_;
    std::multimap<uint64_t, std::function<void()>> events_;
    std::string out_;
    uint64_t character_clocks_ = 1;
    uint64_t line_clock_ = 0;  // when the line last finished a character
    bool honour_rts_ = false, honour_xon_ = false, held_ = false, gone_ = false;
};

ModemServer::ModemServer(const Settings::ModemSettings& settings) : settings_(settings)
{
    start_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ModemServer::~ModemServer()
{
    lines_.clear();
    if (listen_ >= 0) close(listen_);
}

uint64_t ModemServer::Clock() const
{
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>((now - start_ns_) / 1000);
}

bool ModemServer::Listen(const std::string& address, std::string* error)
{
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        *error = "--listen takes HOST:PORT, such as 127.0.0.1:2323";
        return false;
    }
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
        *error = "--listen: " + port + " is not a port number (0-65535)";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (gai != 0) {
        *error = "cannot listen on " + address + ": " + gai_strerror(gai);
        return false;
    }
    *error = "cannot listen on " + address;
    for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 8) != 0) {
            *error = "cannot listen on " + address + ": " + std::strerror(errno);
            close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        char name[NI_MAXHOST], service[NI_MAXSERV];
        getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, name, sizeof name, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV);
        address_ = (a->ai_family == AF_INET6 ? "[" + std::string(name) + "]" : std::string(name)) + ":" + service;
        listen_ = fd;
    }
    freeaddrinfo(found);
    return listen_ >= 0;
}

void ModemServer::Accept()
{
    for (;;) {
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        lines_.push_back(std::make_unique<Line>(*this, fd, next_line_));
        std::fprintf(stderr, "pcsim modem: line %d connected\n", next_line_++);
    }
}

void ModemServer::Step(int max_wait_ms)
{
    uint64_t now = Clock(), due = UINT64_MAX;
    for (const auto& line : lines_) due = std::min(due, line->NextDue());
    int wait = max_wait_ms;
    if (due != UINT64_MAX) wait = due <= now ? 0 : static_cast<int>(std::min<uint64_t>((due - now + 999) / 1000, static_cast<uint64_t>(max_wait_ms)));

    std::vector<pollfd> fds;
    fds.push_back({listen_, POLLIN, 0});
    for (const auto& line : lines_) fds.push_back({line->Fd(), static_cast<short>(line->Reading() ? POLLIN : 0), 0});
    poll(fds.data(), fds.size(), wait);

    if (fds[0].revents & POLLIN) Accept();
    now = Clock();
    for (size_t i = 0; i + 1 < fds.size() && i < lines_.size(); ++i)
        if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (lines_[i]->Reading()) lines_[i]->ReadLine(now);
            else if (fds[i + 1].revents & (POLLHUP | POLLERR)) lines_[i]->ReadLine(now);
        }
    for (auto& line : lines_) line->RunDue(Clock());
    for (auto it = lines_.begin(); it != lines_.end();) {
        if ((*it)->Gone()) {
            std::fprintf(stderr, "pcsim modem: line %d closed\n", (*it)->Number());
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pcsim
