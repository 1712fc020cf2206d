// The disk operating system of the emulated PC: its kernel in low memory
// (interrupt 21h and friends), memory control blocks, processes, files on
// drive C: (a host directory), and the shell that runs programs in turn.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pcsim {

class Machine;

// One memory control block of the chain.
struct MemoryBlock {
    uint16_t segment = 0;     // of the control block itself (data at segment + 1)
    char type = 'Z';          // 'M' or 'Z'
    uint16_t owner = 0;       // PSP segment, 0 = free, 8 = DOS
    uint16_t size = 0;        // paragraphs, not counting the control block
    std::string name;         // the 8-byte name field (DOS 4 and later), up to the first NUL
};

// One program that the shell ran (or is running).
struct ProgramRun {
    std::string host_path;
    std::string dos_name;       // e.g. "C:\HELLO.COM"
    uint16_t psp = 0;           // 0 until loaded
    std::string output;         // what it wrote to standard output
    bool started = false;
    bool finished = false;      // ended or stayed resident
    bool resident = false;      // ended with function 31h or int 27h
    int exit_code = -1;         // AL of its termination, -1 while running
    int exit_type = -1;         // 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
    int load_error = 0;         // DOS error code when it could not be loaded
};

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();

    // Queues a host .COM file for the shell, which runs it with 4Bh after
    // the programs queued before it.
    void AddProgram(const std::string& host_path);

    const std::vector<ProgramRun>& Programs() const;
    // Everything the programs wrote to standard output, in order.
    std::string StandardOutput() const;
    // True when every queued program has been run.
    bool AllProgramsDone() const;

    std::vector<MemoryBlock> MemoryBlocks() const;
    uint16_t FirstMcb() const;
    uint16_t CurrentPsp() const;
    uint16_t ShellPsp() const;
    uint16_t KernelSegment() const;
    uint16_t InDosOffset() const;
    uint32_t InDosAddress() const;   // linear
    uint8_t InDos() const;
    uint16_t CriticalErrorOffset() const;  // where this version keeps the flag

    // Where the machine starts DOS after the BIOS's power-on: the shell
    // with its stack.  The constructor already loads these into the CPU.
    void Boot();

    struct Kernel;
private:
    std::unique_ptr<Kernel> kernel_;
};

}  // namespace pcsim
