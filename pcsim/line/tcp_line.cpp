#include "pcsim/line/tcp_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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

TcpLine::~TcpLine() { close(fd_); }

void TcpLine::SendAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !closed_) {
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The host is slow to take it: what the line sends is little,
            // so wait for room rather than keep a queue.
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            closed_ = true;
        }
    }
}

void TcpLine::Write(std::string_view bytes)
{
    SendAll(telnet_.ToHost(bytes));
}

bool TcpLine::Read(std::string* bytes)
{
    char buffer[4096];
    while (!closed_) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            std::string reply;
            telnet_.FromHost(std::string_view(buffer, static_cast<size_t>(n)), bytes, &reply);
            if (!reply.empty()) SendAll(reply);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        closed_ = true;  // the host closed (0) or the connection failed
    }
    return false;
}

}  // namespace pcsim
