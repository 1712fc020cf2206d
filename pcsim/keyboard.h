// Keyboard controller (ports 60h/64h, acknowledge through bit 7 of port 61h),
// the scan codes a test types, and the BIOS keyboard services (int 09h, 16h).
#pragma once
#include <cstdint>

namespace pcsim {

class Machine;

class Keyboard {
public:
    explicit Keyboard(Machine& machine);
private:
    Machine& machine_;
};

}  // namespace pcsim
