// pcsim modem --listen HOST:PORT [options]: the standalone modem
// (line/modem_server.h) until SIGINT or SIGTERM.
#pragma once
#include <string>
#include <vector>

namespace pcsim {

// The process's exit status: 0 when stopped by a signal, 2 with a message
// for a bad argument or an address it cannot listen on.
int RunModemCommand(const std::vector<std::string>& args);

// The usage text of the command.
std::string ModemUsage();

}  // namespace pcsim
