// The processes: the chain of programs that run one inside the other (the
// shell first, then each program that 4Bh started from the one before it),
// which PSP is current, and the runs: each program the shell was given to
// start, in order, and each that a program started, with what it wrote to
// standard output and how it ended.
//
// The current PSP changes here and nowhere else: at power-on (the shell),
// when a program starts (the child), when one ends (its parent), at 50h
// (whatever segment the caller names, as DOS takes it on trust) and when
// the shell starts its loop afresh (the shell).  Every part that acts for
// the current program (its handles, the owner of the memory it asks for,
// the record of what it writes) asks for it here, so they all see the same
// one.  The shell is the chain's first process and never leaves it, and a
// program's record leaves the chain only at its end, with the DTA its
// parent had when it started, which comes back then.  The run the shell is
// about to start (the pending one) is none or one it took off the queue,
// and it is settled once: by the program's start or by its failed load.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"

namespace pcsim::dos {

// A DTA, by segment and offset.
struct DtaAddress {
    uint16_t seg = 0, off = 0;
};

class Processes {
public:
    // Power-on: the shell at `psp` is the only process, and current.
    void StartShell(uint16_t psp);
    uint16_t Shell() const { return shell_; }
    uint16_t Current() const { return current_; }
    bool ShellCurrent() const { return current_ == shell_; }
    // 50h: the caller's PSP, taken as it is.
    void Select(uint16_t psp) { current_ = psp; }
    // The shell starts its loop afresh: every program above it leaves the
    // chain, and the shell is current.
    void BackToShell();

    // The runs the host gave the shell, queued in order.
    void Queue(ProgramRun run);
    bool QueueEmpty() const { return queue_.empty(); }
    const ProgramRun& NextQueued() const { return runs_[queue_.front()]; }
    // The shell takes the next queued run to start it (it is pending).
    const ProgramRun& TakeQueued();
    // The pending run, while the shell is current and has one to start.
    const ProgramRun* PendingForShell() const;
    // The shell starts a program of its own command line: nothing is
    // pending.
    void DropPending() { pending_ = -1; }
    // The pending run could not be loaded: it is over, with the error.
    void LoadFailed(uint16_t error);

    // 4Bh: the program at `psp` starts, as a child of the current process,
    // and is current; `parent_dta` comes back at its end.  It is the
    // pending run if `queued` (PendingForShell), else a run of its own.
    void Launch(uint16_t psp, bool queued, const std::string& host_path, const std::string& dos_name,
                DtaAddress parent_dta);
    // The current program ends (type 3: it stays resident) and `parent`
    // is current again; the DTA its parent had, when it is in the chain.
    std::optional<DtaAddress> End(uint16_t parent, uint8_t code, uint8_t type);

    // The run of the current process, if it is one: a program in the chain,
    // or a resident program whose PSP a program made current.
    ProgramRun* CurrentRun();
    // What the current program writes to standard output.
    void Record(const std::string& text);

    const std::vector<ProgramRun>& Runs() const { return runs_; }
    // Everything the programs wrote to standard output, in order.
    const std::string& Output() const { return output_; }

private:
    struct Process {
        uint16_t psp = 0;
        int run = -1;          // index into runs_, -1 for the shell
        DtaAddress saved_dta;  // the parent's DTA while this one runs
    };

    uint16_t shell_ = 0;
    uint16_t current_ = 0;
    std::vector<Process> chain_;   // shell first
    std::vector<ProgramRun> runs_;
    std::deque<size_t> queue_;     // runs the shell has yet to start
    int pending_ = -1;             // the queued run the shell is about to start
    std::string output_;
};

}  // namespace pcsim::dos
