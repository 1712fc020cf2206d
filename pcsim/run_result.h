// How a run of the machine ended.  The firmware's host side ends a run
// through the machine's failure handler with one of these kinds, so it is
// defined below the machine, beside the processor.
#pragma once
#include <functional>
#include <string>

namespace pcsim {

// Why Run() or RunTicks() came back.
struct RunResult {
    enum class Kind {
        Finished,          // the shell stopped the machine (or RequestStop)
        Elapsed,           // RunTicks: the ticks asked for have passed
        InstructionLimit,  // Settings::instruction_limit reached
        TickLimit,         // Settings::tick_limit reached
        Fault,             // the emulator failed, or a processor exception nobody handles
        Halted,            // HLT that nothing can ever end
        Reset,             // the program restarted the machine (int 19h, the reset vector)
    };
    Kind kind = Kind::Finished;
    std::string message;
    bool ok() const { return kind == Kind::Finished || kind == Kind::Elapsed; }
};

// What the firmware calls to end the current run with a failure (the
// machine's Fail): a reset, a fault nobody handles.
using FailHandler = std::function<void(RunResult::Kind kind, const std::string& message)>;

}  // namespace pcsim
