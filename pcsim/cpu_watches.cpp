// What a test or the benchmarks watch the processor by: writes to a range
// of memory, the instructions run in a range of addresses, and the longest
// stretch run with interrupts disabled.  Probes, not part of the PC, kept
// beside the processor so that its run loop stays the loop.
#include "pcsim/cpu.h"

#include <unicorn/unicorn.h>

namespace pcsim {

void Cpu::WatchWrites(uint32_t first, uint32_t last, WriteWatcher watcher)
{
    watches_.push_back({first, last, std::move(watcher)});
    uc_hook hook;
    uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::OnWrite), this, first, last);
}

void Cpu::OnWrite(uc_struct*, int, uint64_t address, int size, int64_t value, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    for (auto& watch : self->watches_) {
        if (address >= watch.first && address <= watch.last)
            watch.watcher(static_cast<uint32_t>(address), size, static_cast<uint32_t>(value));
    }
}

void Cpu::WatchRange(uint32_t first, uint32_t last)
{
    range_first_ = first;
    range_last_ = last;
    range_count_ = RangeCount();
}

void Cpu::WatchInterruptsOff(bool on)
{
    watch_off_ = on;
    off_now_ = false;
    current_off_ = longest_off_ = InterruptsOffStretch();
}

void Cpu::CountInterruptsOff(uint32_t address)
{
    if (Flag(flag::IF)) {
        off_now_ = false;
        return;
    }
    if (!off_now_) {
        off_now_ = true;
        current_off_ = InterruptsOffStretch{0, address, address};
    }
    ++current_off_.instructions;
    current_off_.last = address;
    if (current_off_.instructions > longest_off_.instructions) longest_off_ = current_off_;
}

}  // namespace pcsim
