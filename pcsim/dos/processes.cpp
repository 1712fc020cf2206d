// The chain of processes, the current PSP and the runs (processes.h).
#include "pcsim/dos/processes.h"

#include <iterator>

namespace pcsim::dos {

void Processes::StartShell(uint16_t psp)
{
    shell_ = psp;
    current_ = psp;
    chain_.clear();
    chain_.push_back({psp, -1, {psp, 0x80}});
}

void Processes::BackToShell()
{
    while (chain_.size() > 1) chain_.pop_back();
    current_ = shell_;
}

void Processes::Queue(ProgramRun run)
{
    runs_.push_back(std::move(run));
    queue_.push_back(runs_.size() - 1);
}

const ProgramRun& Processes::TakeQueued()
{
    pending_ = static_cast<int>(queue_.front());
    queue_.pop_front();
    return runs_[pending_];
}

const ProgramRun* Processes::PendingForShell() const
{
    if (!ShellCurrent() || pending_ < 0) return nullptr;
    return &runs_[pending_];
}

void Processes::LoadFailed(uint16_t error)
{
    if (pending_ >= 0) {
        runs_[pending_].load_error = error;
        runs_[pending_].finished = true;
    }
    pending_ = -1;
}

void Processes::Launch(uint16_t psp, bool queued, const std::string& host_path, const std::string& dos_name,
                       DtaAddress parent_dta)
{
    int run = queued ? pending_ : -1;
    if (run < 0) {
        // A program started by another program gets its own record.
        ProgramRun own;
        own.host_path = host_path;
        own.dos_name = dos_name;
        runs_.push_back(own);
        run = static_cast<int>(runs_.size() - 1);
    } else {
        pending_ = -1;
    }
    chain_.push_back({psp, run, parent_dta});
    runs_[run].psp = psp;
    runs_[run].started = true;
    current_ = psp;
}

std::optional<DtaAddress> Processes::End(uint16_t parent, uint8_t code, uint8_t type)
{
    std::optional<DtaAddress> dta;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        if (it->psp != current_) continue;
        if (it->run >= 0) {
            ProgramRun& run = runs_[it->run];
            run.finished = true;
            run.resident = type == 3;
            run.exit_code = code;
            run.exit_type = type;
        }
        dta = it->saved_dta;
        chain_.erase(std::next(it).base());
        break;
    }
    current_ = parent;
    return dta;
}

ProgramRun* Processes::CurrentRun()
{
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        if (it->psp == current_) return it->run >= 0 ? &runs_[it->run] : nullptr;
    }
    // A resident program's PSP made current by the program itself.
    for (auto& run : runs_)
        if (run.psp == current_ && run.started) return &run;
    return nullptr;
}

void Processes::Record(const std::string& text)
{
    if (ProgramRun* run = CurrentRun()) {
        run->output += text;
        output_ += text;
    }
}

}  // namespace pcsim::dos
