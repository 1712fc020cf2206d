#include "tests/support/host/line_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace hosttest {

LinePeer::LinePeer()
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no TCP port for the line");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LinePeer::~LinePeer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    thread_.join();
    if (connection_ >= 0) close(connection_);
    close(listener_);
}

void LinePeer::Reply(const std::string& trigger, const std::string& reply, int from, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back(Rule{trigger, reply, from, times, 0});
}

void LinePeer::Greeting(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = text;
}

void LinePeer::Send(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (connection_ >= 0) (void)!write(connection_, text.data(), text.size());
}

void LinePeer::Serve()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        int fd = connection_ >= 0 ? connection_ : listener_;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (connection_ < 0) {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection_ < 0) continue;
            accepted_ = Clock::now();
            connected_ = true;
            if (!greeting_.empty()) (void)!write(connection_, greeting_.data(), greeting_.size());
            changed_.notify_all();
            continue;
        }
        char buffer[256];
        ssize_t n = read(connection_, buffer, sizeof buffer);
        if (n <= 0) {
            // The line was dropped: the next caller is taken.
            close(connection_);
            connection_ = -1;
            dropped_ = true;
            changed_.notify_all();
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            received_.push_back(buffer[i]);
            arrivals_.push_back(Since(accepted_));
            for (Rule& rule : rules_) {
                const std::string& t = rule.trigger;
                if (received_.size() < t.size() || received_.compare(received_.size() - t.size(), t.size(), t) != 0)
                    continue;
                ++rule.seen;
                if (rule.seen >= rule.from && rule.seen < rule.from + rule.times)
                    (void)!write(connection_, rule.reply.data(), rule.reply.size());
            }
        }
        changed_.notify_all();
    }
}

bool LinePeer::WaitFor(const std::string& text, double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return received_.find(text) != std::string::npos; });
}

bool LinePeer::WaitConnected(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return connected_; });
}

bool LinePeer::WaitDropped(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return dropped_; });
}

std::string LinePeer::Received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

double LinePeer::ArrivalOf(size_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < arrivals_.size() ? arrivals_[index] : -1.0;
}

}  // namespace hosttest
