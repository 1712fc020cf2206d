// The instructions pcsim keeps from the library (intercepted_code.h) as
// the processor meets them: every write of the program's or the host's is
// checked for the starts it makes or unmakes, the library is handed the
// starts as its exits at once, and an exit reached is carried out here.
// The record decides what the bytes are; this file is how the processor
// keeps the library from ever translating them.
#include "pcsim/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

namespace pcsim {

// Decides anew the instructions the library cannot translate that can take
// in a byte of [first, last], from memory as it is, or with `new_bytes` in
// place of [first, last] when the write is still to come (the program's
// writes of at most 8 bytes, which the library reports before it stores
// them).  The library must know of a new one before it next translates
// code, so it gets the exits at once: it reads them only when it
// translates, and it translates anew the code that takes in a byte the
// program writes before that code runs again (the host's writes wait for
// FlushWrittenCode, and until then the old code runs).  The run is not
// stopped: a stop asked for from a memory hook leaves the library's IP
// behind (at the writing instruction when its block ends there, so that
// it runs twice; a linear address in the middle of a block), and data
// that happens to look like one of these instructions must never change
// how the code runs.
void Cpu::Recheck(uint32_t first, uint32_t last, const uint8_t* new_bytes)
{
    const uint8_t* bytes = new_bytes ? new_bytes : memory_.get() + first;
    if (!MayMakeIntercepted(first > 0 ? memory_[first - 1] : 0, bytes, last - first + 1) &&
        !intercepted_.AnyReaching(first, last))
        return;  // most writes
    uint32_t base = first >= InterceptedCode::kReach ? first - InterceptedCode::kReach : 0;
    uint32_t end = std::min(kMemorySize, last + 1 + InterceptedCode::kReach);
    const uint8_t* window = memory_.get() + base;
    uint8_t written[8 + 2 * InterceptedCode::kReach];
    if (new_bytes) {  // memory as it will be
        std::memcpy(written, window, end - base);
        std::memcpy(written + (first - base), new_bytes, last - first + 1);
        window = written;
    }
    if (intercepted_.Update(base, window, end - base, first, last)) PassExits();
}

void Cpu::OnGuestWrite(uc_struct*, int, uint64_t address, int size, int64_t value, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    if (size <= 0 || address >= kMemorySize) return;
    uint32_t first = static_cast<uint32_t>(address);
    uint32_t last = std::min(kMemorySize - 1, first + static_cast<uint32_t>(size) - 1);
    if (self->Ran(first) || self->Ran(last)) self->ForgetRan(first, last);  // code rewritten: translated anew
    if (last - first < 8) {
        uint8_t bytes[8];
        for (uint32_t i = 0; i <= last - first; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
        self->Recheck(first, last, bytes);
    } else {
        // Wider than the value the library reports (none of the 386's
        // stores is): what it writes is known only once it is done.  Until
        // then every start it could make is an exit, and the code hook
        // stops the run before the next instruction, where Run() decides
        // them from memory.
        self->writes_to_recheck_.emplace_back(first, last);
        self->exits_stale_ = true;
        std::vector<uint64_t> exits = self->intercepted_.Exits();
        for (uint32_t at = first >= InterceptedCode::kReach ? first - InterceptedCode::kReach : 0; at <= last; ++at)
            exits.push_back(at);
        uc_ctl_set_exits(self->uc_, exits.data(), exits.size());
    }
}

// Hands the library the starts as they now are.  The blocks it translated
// with an exit that is gone stop at the old place; Run() finds that start
// no longer there and empties the cache.
void Cpu::PassExits()
{
    exits_stale_ = false;
    exits_ = intercepted_.Exits();
    uc_ctl_set_exits(uc_, exits_.data(), exits_.size());
}

// The emulation stopped at an exit: an instruction pcsim keeps from the
// library starts here, and nothing of it has run.  An interrupt that is
// due comes first, as before any instruction.  When the bytes here have
// changed since the exits were last passed on (the record dropped this
// one, but the library still stops here), the run goes on with the exit
// gone and the cache emptied of the block that stops here.
bool Cpu::AtIntercepted(StopReason& reason)
{
    uint16_t ip = Get(Reg::IP);
    uint32_t at = Linear(Get(Reg::CS), ip);
    if (!std::binary_search(exits_.begin(), exits_.end(), uint64_t{at})) return false;
    Intercept what = InterceptAt(memory_.get() + at, kMemorySize - at);
    if (what == Intercept::None) {
        intercepted_.Erase(at);
        PassExits();
        EmptyCodeCache();
        return true;
    }
    if (attention_ && attention_check_ && !InInterruptShadow() && attention_check_()) {
        reason = StopReason::Event;
        return false;
    }
    CountInstruction(at);
    if (what == Intercept::InvalidOpcode) {
        EnterInterrupt(6);
        return true;
    }
    if (what == Intercept::DebugRegister) {
        MoveDebugRegister(at, ip);
        return true;
    }
    return WriteCr0(at, ip, reason);
}

}  // namespace pcsim
