// The disk operating system of the emulated PC: its kernel in low memory
// (interrupt 21h and friends), memory control blocks, processes, files on
// drive C: (a host directory), and the shell that runs programs in turn.
//
// As on a real DOS:
// - The kernel's segment (0070h, 64 KB, nothing else in it) holds the
//   int 21h entry, InDOS (the byte before it is the critical-error flag of
//   DOS 3 and later, the byte after it that of DOS 2), the list of lists,
//   the system file table and the wait loop that issues int 28h.  The
//   memory control blocks start right after it.
// - InDOS is 1 while a call runs, including the wait for a key in the
//   character functions; the shell's prompt is such a wait (function 0Ah),
//   so InDOS is 1 there and int 28h runs, as at a real DOS prompt.  50h,
//   51h, 62h and 33h leave it alone.  Between calls it is 0.
// - Settings::disk_busy_ticks: each disk function (open, create, close,
//   read and write of files, delete, find, directories, attributes, exec,
//   free space) first waits that many ticks in emulated code, interrupts
//   enabled and InDOS set (not inside int 13h).
// - Settings::disk_free_bytes is counted in bytes: a write that grows the
//   files beyond it writes what fits; deleting and truncating give space
//   back.  36h reports it in 512-byte sectors.
// - Output to PRN goes through int 17h; a printer that is not ready (or out
//   of paper) is a critical error: int 24h runs with the call's frame on
//   the stack, InDOS 0 and the critical-error flag 1.  The kernel's own
//   int 24h answers "fail" (DOS 3.1 and later) or "ignore".
// - What a caller hands over by segment and offset stays in that segment:
//   a read or write through a handle stops where the offset would wrap
//   (AX says how much moved), and what DOS copies itself (the line of 0Ah,
//   the directory of 47h, the DTA, EXEC's block, the call's own frame on a
//   stack near the start of its segment) wraps round within it.  A name
//   with no NUL in its first 128 bytes is error 3.  A damaged arena ('M' or
//   'Z' missing, a size past FFFFh) is error 7 for 48h, 49h, 4Ah and 4Bh;
//   a program ending frees its blocks as far as the chain is whole.
// - The current directory is at most 63 characters past C:\, as 47h's
//   64-byte buffer holds it: 3Bh into a deeper one is error 3.
// - Settings::dos2_image only matters with dos_major 2.
// - Not there: FCB functions (they answer as for a file not found),
//   CP/M-style CALL 5, 4Bh subfunction 01h,
//   sharing and locking (the sharing bits of 3Dh are accepted), drives
//   other than C:.
// - PCSIM_DOS_TRACE in the environment prints every int 21h call (and its
//   results) on standard error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pcsim {

class Cpu;
struct Settings;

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
    Dos(Cpu& cpu, const Settings& settings);
    ~Dos();

    // Queues a host .COM file for the shell, which runs it with 4Bh after
    // the programs queued before it.
    void AddProgram(const std::string& host_path);

    const std::vector<ProgramRun>& Programs() const;
    // Everything the programs wrote to standard output, in order.
    std::string StandardOutput() const;
    // True when every queued program has been run.
    bool AllProgramsDone() const;
    // EXIT was typed at the interactive shell's prompt (the machine stopped).
    bool ShellExited() const;

    // The memory control blocks in chain order; upper memory's blocks
    // come last, linked into the chain or not.
    std::vector<MemoryBlock> MemoryBlocks() const;
    uint16_t FirstMcb() const;
    uint32_t ListOfLists() const;    // linear: what 52h returns in ES:BX
    bool UpperMemoryLinked() const;  // 5802h
    uint16_t AllocationStrategy() const;  // 5800h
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
