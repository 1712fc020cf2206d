#include "pcsim/line/tcp_line.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace pcsim {

TcpLine::Outcome TcpLine::Open(const std::string& host, const std::string& port, int timeout_ms,
                               std::unique_ptr<TcpLine>* line, std::string* message)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (gai != 0) {
        *message = host + ":" + port + ": " + gai_strerror(gai);
        return Outcome::Unreachable;
    }
    Outcome outcome = Outcome::Unreachable;
    *message = host + ":" + port + ": no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int error = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                int ready = poll(&p, 1, timeout_ms);
                if (ready == 0) {
                    error = ETIMEDOUT;
                } else {
                    socklen_t length = sizeof error;
                    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                }
            }
        }
        if (error == 0) {
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            *line = std::make_unique<TcpLine>(fd);
            freeaddrinfo(found);
            return Outcome::Connected;
        }
        close(fd);
        *message = host + ":" + port + ": " + std::strerror(error);
        if (error == ECONNREFUSED) outcome = Outcome::Refused;
        else if (error == ETIMEDOUT && outcome != Outcome::Refused) outcome = Outcome::NoAnswer;
    }
    freeaddrinfo(found);
    return outcome;
}

// What the dialling thread and the modem share.  The thread holds it too,
// so a call abandoned while it is being made ends quietly when the thread
// is done (the connection, if one came, is closed with it).
struct TcpLine::Dialing::State {
    mutable std::mutex mutex;
    mutable std::condition_variable done_changed;
    bool done = false;
    Outcome outcome = Outcome::Unreachable;
    std::unique_ptr<TcpLine> line;
    std::string message;
};

TcpLine::Dialing::Dialing(const std::string& host, const std::string& port, int timeout_ms)
    : state_(std::make_shared<State>())
{
    std::thread([state = state_, host, port, timeout_ms] {
        std::unique_ptr<TcpLine> line;
        std::string message;
        Outcome outcome = Open(host, port, timeout_ms, &line, &message);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->outcome = outcome;
        state->line = std::move(line);
        state->message = message;
        state->done = true;
        state->done_changed.notify_all();
    }).detach();
}

TcpLine::Dialing::~Dialing() = default;

bool TcpLine::Dialing::Done() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

void TcpLine::Dialing::Wait() const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->done_changed.wait(lock, [this] { return state_->done; });
}

TcpLine::Outcome TcpLine::Dialing::outcome() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->outcome;
}

std::unique_ptr<TcpLine> TcpLine::Dialing::TakeLine()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::move(state_->line);
}

std::string TcpLine::Dialing::message() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->message;
}

TcpLine::~TcpLine() { close(fd_); }

void TcpLine::Flush()
{
    while (!unsent_.empty() && !closed_) {
        ssize_t n = send(fd_, unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            unsent_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // the host is slow to take it: the rest waits
        } else {
            closed_ = true;
        }
    }
}

void TcpLine::Write(std::string_view bytes)
{
    std::string wire = telnet_.ToHost(bytes);
    if (unsent_.size() + wire.size() > kUnsentLimit) return;
    unsent_ += wire;
    Flush();
}

bool TcpLine::Read(std::string* bytes, size_t limit)
{
    Flush();
    char buffer[4096];
    size_t taken = 0;
    while (!closed_ && taken < limit) {
        // The telnet client passes on at most what it reads.
        ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, limit - taken), MSG_DONTWAIT);
        if (n > 0) {
            std::string reply;
            size_t before = bytes->size();
            telnet_.FromHost(std::string_view(buffer, static_cast<size_t>(n)), bytes, &reply);
            taken += bytes->size() - before;
            if (!reply.empty() && unsent_.size() + reply.size() <= kUnsentLimit) {
                unsent_ += reply;
                Flush();
            }
            // A read of nothing but negotiation counts against the limit
            // too, so that a host negotiating without end cannot keep the
            // modem here.
            if (bytes->size() == before) taken += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        closed_ = true;  // the host closed (0) or the connection failed
    }
    return !closed_;
}

}  // namespace pcsim
