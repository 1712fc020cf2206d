// The display adapter (monochrome, CGA or VGA text), its CRT controller and
// status ports, text memory, and the BIOS video services (int 10h).
#pragma once
#include <cstdint>

namespace pcsim {

class Machine;

class Video {
public:
    explicit Video(Machine& machine);
private:
    Machine& machine_;
};

}  // namespace pcsim
