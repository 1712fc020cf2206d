// The log of what went over the serial lines of a machine, for the command
// line's --serial-log.
#pragma once
#include <string>

namespace pcsim {

class Machine;

// What went over each line, in time order: "COM1 tick T: program sent
// "..."" for each burst of characters the program sent, "device sent" for
// what came back, breaks, and DTR/RTS changes.
std::string TrafficLog(Machine& machine);

}  // namespace pcsim
