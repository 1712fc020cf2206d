#include "pcsim/cli/modem_command.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

#include "pcsim/cli/options.h"
#include "pcsim/line/modem_server.h"

namespace pcsim {
namespace {

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "pcsim modem: %s\n", message.c_str());
    return 2;
}

// The options of `run` that mean something to a modem alone.
bool ModemOption(const std::string& arg)
{
    for (const char* name : {"--phonebook", "--modem-dial", "--modem-rate", "--modem-dial-ticks", "--modem-remote-echo"})
        if (arg == name) return true;
    return false;
}

}  // namespace

std::string ModemUsage()
{
    return "usage: pcsim modem --listen HOST:PORT [--phonebook FILE] [--modem-rate N]\n"
           "                   [--modem-dial RESULT] [--modem-dial-ticks N] [--modem-remote-echo]\n"
           "The built-in modem for an emulator that carries a serial line over TCP:\n"
           "each connection to HOST:PORT is a line with a modem of its own (AT\n"
           "commands, the phone book, host:port dials over telnet, the demo host at\n"
           "555-0100).  For example QEMU's -serial tcp:127.0.0.1:PORT, or DOSBox's\n"
           "serial1=nullmodem server:127.0.0.1 port:PORT transparent:1.  Port 0\n"
           "picks a free port; the first line of output names the address.  What\n"
           "the modem sends goes at the rate of its CONNECT (default 1200).  A\n"
           "number that leads nowhere gets NO CARRIER (--modem-dial sets otherwise).\n";
}

int RunModemCommand(const std::vector<std::string>& args)
{
    std::string listen;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(ModemUsage().c_str(), stdout);
            return 0;
        }
        if (arg == "--listen") {
            if (i + 1 >= args.size()) return Refuse("--listen needs HOST:PORT");
            listen = args[++i];
            continue;
        }
        if (!ModemOption(arg)) return Refuse("does not take " + arg + " (try pcsim modem --help)");
        rest.push_back(arg);
        if (arg != "--modem-remote-echo") {
            if (i + 1 >= args.size()) return Refuse(arg + " needs a value");
            rest.push_back(args[++i]);
        }
    }
    if (listen.empty()) return Refuse("needs --listen HOST:PORT (try pcsim modem --help)");

    RunOptions options;
    // Its clock is real time: nothing waits for a call being made, and a
    // number that leads nowhere gets NO CARRIER.
    options.settings.modem.wait_for_host = false;
    options.settings.modem.dial_result = Settings::DialResult::NoCarrier;
    std::string error;
    if (!ParseRunOptions(rest, options, error)) return Refuse(error);

    ModemServer server(options.settings.modem);
    if (!server.Listen(listen, &error)) return Refuse(error);
    std::printf("pcsim modem: listening on %s\n", server.Address().c_str());
    std::fflush(stdout);
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGHUP, OnStop);
    signal(SIGPIPE, SIG_IGN);
    while (!g_stop) server.Step(100);
    return 0;
}

}  // namespace pcsim
