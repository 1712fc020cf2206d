// The standalone modem: each TCP connection is a serial line with a modem
// of its own.  A plain TCP client plays the emulator whose serial port is
// carried over the connection; the modem runs in a thread of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pcsim/line/demo_host.h"
#include "pcsim/line/modem_server.h"

namespace pcsim {
namespace {

int Connect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(const std::string& address)
{
    return std::stoi(address.substr(address.rfind(':') + 1));
}

// A listening socket on the loopback interface, for the modem to dial.
int Listener(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

class ModemServerTest : public ::testing::Test {
protected:
    Settings::ModemSettings settings;
    std::unique_ptr<ModemServer> server;
    std::thread runner;
    std::atomic<bool> stop{false};

    void Start()
    {
        settings.wait_for_host = false;
        settings.dial_result = Settings::DialResult::NoCarrier;
        settings.dial_ticks = 2;
        server = std::make_unique<ModemServer>(settings);
        std::string error;
        ASSERT_TRUE(server->Listen("127.0.0.1:0", &error)) << error;
        runner = std::thread([this] {
            while (!stop) server->Step(5);
        });
    }
    void TearDown() override
    {
        stop = true;
        if (runner.joinable()) runner.join();
    }
    int Line()
    {
        int fd = Connect(PortOf(server->Address()));
        EXPECT_GE(fd, 0);
        return fd;
    }
    // Sends text and collects what comes back until it ends with `until`
    // (or five seconds pass).
    static std::string Say(int fd, const std::string& text, const std::string& until)
    {
        if (!text.empty()) send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline &&
               (got.size() < until.size() || got.compare(got.size() - until.size(), until.size(), until) != 0)) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buffer[4096];
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

// Commands, a number that leads nowhere, the demo host, the escape and a
// hang-up that answers OK.
TEST_F(ModemServerTest, ALineSpeaksToItsModem)
{
    settings.connect_rate = 9600;
    Start();
    int fd = Line();
    EXPECT_EQ(Say(fd, "ATZ\r", "OK\r\n"), "ATZ\r\r\nOK\r\n");
    EXPECT_EQ(Say(fd, "ATH\r", "OK\r\n"), "ATH\r\r\nOK\r\n");
    EXPECT_EQ(Say(fd, "ATE0\r", "OK\r\n"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say(fd, "ATDT555-0199\r", "CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(Say(fd, "ATDT555-0100\r", "Choice: "),
              "\r\nCONNECT 9600\r\n" + DemoHost::Greeting() + DemoHost::Question() + DemoHost::Menu());
    EXPECT_EQ(Say(fd, "2\r", "ends.\r\n"), "2\r\n\r\nType lines and they come back; an empty line ends.\r\n");
    usleep(1100000);
    EXPECT_EQ(Say(fd, "+++", "OK\r\n"), "+++\r\nOK\r\n");  // the demo host echoes it
    EXPECT_EQ(Say(fd, "ATH\r", "OK\r\n"), "\r\nOK\r\n");
    close(fd);
}

// Two lines at once, each with its own modem; closing a line hangs up its
// call.
TEST_F(ModemServerTest, EachConnectionIsALineOfItsOwn)
{
    Start();
    int host_port = 0;
    int host = Listener(&host_port);
    int first = Line(), second = Line();
    EXPECT_EQ(Say(first, "ATE0\r", "OK\r\n"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say(first, "ATDT127.0.0.1:" + std::to_string(host_port) + "\r", "1200\r\n"), "\r\nCONNECT 1200\r\n");
    int call = accept4(host, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(call, 0);
    EXPECT_EQ(Say(second, "AT\r", "OK\r\n"), "AT\r\r\nOK\r\n") << "the second line is in command state";
    send(call, "hello", 5, 0);
    EXPECT_EQ(Say(first, "", "hello"), "hello");
    close(first);
    char b;
    pollfd p{call, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(recv(call, &b, 1, 0), 0) << "the call ended with its line";
    close(call);
    close(second);
    close(host);
}

// A host that floods a line whose emulator reads nothing: the modem holds
// a few kilobytes and TCP holds the host.
TEST_F(ModemServerTest, AFloodIsHeldWhenTheLineDoesNotRead)
{
    Start();
    int host_port = 0;
    int host = Listener(&host_port);
    int fd = Line();
    EXPECT_EQ(Say(fd, "ATE0\r", "OK\r\n"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(Say(fd, "ATDT127.0.0.1:" + std::to_string(host_port) + "\r", "1200\r\n"), "\r\nCONNECT 1200\r\n");
    int call = accept4(host, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(call, 0);
    std::string chunk(65536, 'f');
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline && sent < (64u << 20)) {
        ssize_t n = send(call, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        else usleep(2000);
    }
    EXPECT_LT(sent, 64u << 20) << "the host was held off";
    close(fd);
    close(call);
    close(host);
}

}  // namespace
}  // namespace pcsim
