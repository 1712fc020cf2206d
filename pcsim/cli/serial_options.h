// The command line's serial options that set up the devices on the lines
// once the machine is built (options.h parses them; what sits on each line
// and the modem's settings go straight into the Settings): scripts,
// answers, flow control and line format, and whether to print the log of the
// serial traffic after a run.
#pragma once
#include <array>
#include <string>
#include <vector>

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

// Sets up the devices of a machine built from those settings: scripts,
// answers, flow control.  False with a message on an unreadable or bad
// script.
bool ApplySerialOptions(Machine& machine, const SerialOptions& options, std::string* error);

}  // namespace pcsim
