// The command line's serial options: what sits on each COM line, its
// script and answers, flow control, the built-in modem's dial result, and
// the log of the serial traffic printed after a run.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "pcsim/settings.h"

namespace pcsim {

class Machine;

struct SerialOptions {
    struct Port {
        std::vector<std::string> scripts;  // script files, in order
        std::vector<std::string> replies;  // TRIGGER=ANSWER rules
        std::string flow;                  // rts, xon, rts+xon or empty
        std::string line;                  // BAUD,FORMAT or follow; empty: as it is
    };
    std::array<Port, 4> ports;
    bool log = false;
};

// The lines of the usage text for these options.
extern const char kSerialUsage[];

// Takes the option at args[i] if it is a serial one (advancing i past its
// value): 1 when taken, 0 when it is not a serial option, -1 on a bad value
// (with the message in *error).  Peer kinds and modem settings go straight
// into `settings`, the rest into `options`.
int ParseSerialOption(const std::vector<std::string>& args, size_t& i, Settings& settings, SerialOptions& options,
                      std::string* error);

// Sets up the devices of a machine built from those settings: scripts,
// answers, flow control.  False with a message on an unreadable or bad
// script.
bool ApplySerialOptions(Machine& machine, const SerialOptions& options, std::string* error);

// What went over each line, in time order: "COM1 tick T: program sent
// "..."" for each burst of characters the program sent, "device sent" for
// what came back, and DTR/RTS changes.
std::string SerialLog(Machine& machine);

}  // namespace pcsim
