// The disk operating system of the emulated PC: its kernel in low memory
// (interrupt 21h and friends), memory control blocks, processes, files on
// drive C: (a host directory), and the shell that runs programs in turn.
#pragma once
#include <cstdint>

namespace pcsim {

class Machine;

class Dos {
public:
    explicit Dos(Machine& machine);
private:
    Machine& machine_;
};

}  // namespace pcsim
