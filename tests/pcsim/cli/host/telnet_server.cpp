// A telnet host for the shell test: listens on a loopback port the system
// chooses (written to PORT_FILE), takes one call, opens with the option
// negotiation a telnet server sends (WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO
// TERMINAL-TYPE), then a line of text, and records everything the caller
// sends in RECEIVED_FILE until the caller hangs up (or a minute passes),
// and then makes RECEIVED_FILE.closed.
//   telnet_server PORT_FILE RECEIVED_FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: telnet_server PORT_FILE RECEIVED_FILE\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("telnet_server");
        return 2;
    }
    std::string port_file = std::string(argv[1]) + ".part";
    std::FILE* port = std::fopen(port_file.c_str(), "w");
    std::fprintf(port, "%d\n", ntohs(address.sin_port));
    std::fclose(port);
    std::rename(port_file.c_str(), argv[1]);

    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, 60000) != 1) return 1;
    int call = accept(listener, nullptr, nullptr);
    const unsigned char opening[] = {255, 251, 1, 255, 251, 3, 255, 253, 24};
    std::string text(reinterpret_cast<const char*>(opening), sizeof opening);
    text += "Hello from the loopback host\r\n";
    // Bright red (attribute 0Ch) under the shell's ANSI console.
    text += "\x1b[1;31mRED\x1b[0m and plain\r\n";
    if (send(call, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return 1;
    std::FILE* received = std::fopen(argv[2], "wb");
    char buffer[512];
    for (;;) {
        pollfd in{call, POLLIN, 0};
        if (poll(&in, 1, 60000) != 1) break;
        ssize_t n = recv(call, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        std::fwrite(buffer, 1, static_cast<size_t>(n), received);
        std::fflush(received);
    }
    std::fclose(received);
    std::FILE* closed = std::fopen((std::string(argv[2]) + ".closed").c_str(), "w");
    if (closed) std::fclose(closed);
    return 0;
}
