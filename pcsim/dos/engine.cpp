// The int 21h engine.  The kernel image's entry keeps the caller's
// registers in a frame on the caller's stack and traps here (T_START); the
// function named by AH runs on the host as a coroutine (task.h) found in
// one table.  Wherever real DOS goes back into emulated code (a BIOS
// console call, the wait for a key with int 28h, the slow disk, a critical
// error, Ctrl-C) the function suspends; the engine sends what the call has
// written so far one character at a time, then hands the image the wait in
// SI, and the image traps back (T_RESUME) with the BIOS's answer, where the
// function goes on.  The calls in progress are kept by the address of their
// frame, so that a program that calls DOS from int 28h or int 24h while a
// call waits gets a call of its own.
#include <array>
#include <cstdio>
#include <utility>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

using Handler = Task<End> (Dos::Kernel::*)(Frame, Call&);

// Whether a function first waits for the slow disk (Settings::disk_busy_ticks).
enum class Disk : uint8_t {
    No,
    Yes,
    IfFile,  // when the handle in BX is a file, not a device
};

struct Function {
    uint8_t number = 0;
    Handler handler = nullptr;
    Disk disk = Disk::No;
};

using K = Dos::Kernel;

// Every function this DOS has (function_list.h).
constexpr Function kFunctionList[] = {
#define DOS_FUNCTION(number, handler, disk) {number, &K::handler, Disk::disk},
#define DOS_ALSO DOS_FUNCTION
#include "pcsim/dos/function_list.h"
#undef DOS_FUNCTION
#undef DOS_ALSO
};

// The table indexed by the function number; no handler where this DOS has
// none.
constexpr std::array<Function, 256> kFunctions = [] {
    std::array<Function, 256> table{};
    for (const Function& f : kFunctionList) table[f.number] = f;
    return table;
}();

}  // namespace

Task<End> Dos::Kernel::Dispatch(uint8_t number, Frame f, Call& c)
{
    if (Handler handler = kFunctions[number].handler) return (this->*handler)(f, c);
    return UnknownFunction(f, c);
}

Task<End> Dos::Kernel::UnknownFunction(Frame f, Call&)
{
    co_return NoSuchFunction(f);
}

End Dos::Kernel::NoSuchFunction(const Frame& f)
{
    // AL = 0, as DOS answers unknown calls.
    f.SetLow(kAX, 0);
    SetError(kInvalidFunction);
    return End::Done;
}

bool Dos::Kernel::IsDiskFunction(uint8_t function, const Frame& f) const
{
    switch (kFunctions[function].disk) {
    case Disk::Yes:
        return true;
    case Disk::IfFile: {
        int i = SftForHandle(f.Get(kBX));
        return i >= 0 && sft[i].device == Device::File;
    }
    case Disk::No:
        break;
    }
    return false;
}

Task<End> Dos::Kernel::Run(Frame f, Call& c)
{
    // Each disk function first waits for the slow disk.
    if (settings.disk_busy_ticks > 0 && IsDiskFunction(c.function, f))
        co_await DiskBusy(c, static_cast<uint16_t>(settings.disk_busy_ticks));
    // With BREAK ON, every function looks for a waiting Ctrl-C first.
    bool broke = false;
    if (break_on && c.function > 0x0C && c.function != 0x31 && c.function != 0x4C) {
        broke = co_await CtrlC(c);
        c.break_checked = true;
    }
    End end = End::Break;
    if (!broke) end = co_await Dispatch(c.function, f, c);
    // What the function wrote goes out after it.
    if (!c.out.empty()) {
        bool sent = co_await SendOutput(c);
        if (!sent) co_return End::Done;
    }
    co_return end;
}

Task<Reply> Dos::Kernel::Enter(Call& c, Request r)
{
    if (!c.out.empty()) {
        bool sent = co_await SendOutput(c);
        if (!sent) {
            // int 24h ended the call: it is left here, never to go on.
            c.end = End::Done;
            co_await Wait{c, kDone};
        }
    }
    if (r.action == kProceed) co_return Reply{};
    Reply reply = co_await Emulate(c, r);
    co_return reply;
}

Wait Dos::Kernel::Emulate(Call& c, const Request& r)
{
    for (uint8_t i = 0; i < r.count; ++i) cpu.Set(r.loads[i].reg, r.loads[i].value);
    return Wait{c, r.action};
}

void Dos::Kernel::OnStart()
{
    Frame f = CurrentFrame();
    Call& c = calls[f.base];
    c = Call{};
    c.function = f.High(kAX);
    c.frame = f;
    if (trace) {
        std::fprintf(stderr, "dos: psp %04X ss:sp %04X:%04X ax %04X bx %04X cx %04X dx %04X ds %04X es %04X from %04X:%04X\n", processes.Current(), cpu.Get(Reg::SS), cpu.Get(Reg::SP),
                     f.Get(kAX), f.Get(kBX), f.Get(kCX), f.Get(kDX), f.Get(kDS), f.Get(kES), f.Get(kCS), f.Get(kIP));
    }
    c.body = Run(f, c);
    c.next = c.body.Start();
    Continue(c);
    if (trace && calls.find(f.base) == calls.end()) {
        std::fprintf(stderr, "dos:   -> ax %04X bx %04X cx %04X dx %04X cf %d\n", f.Get(kAX), f.Get(kBX), f.Get(kCX),
                     f.Get(kDX), f.Get(kFLAGS) & 1);
    }
}

void Dos::Kernel::OnResume()
{
    auto it = calls.find(CurrentFrame().base);
    if (it == calls.end()) {
        // A frame nobody knows (a program moved the stack under DOS): give
        // the call back unchanged.
        cpu.Set(Reg::SI, kDone);
        return;
    }
    Call& c = it->second;
    c.reply = {cpu.Get(Reg::AX), cpu.Get(Reg::FLAGS)};
    Continue(c);
}

void Dos::Kernel::Continue(Call& c)
{
    const uint32_t base = c.frame.base;
    std::exchange(c.next, {}).resume();
    if (c.body.Done()) {
        c.end = c.body.Result();
        if (*c.end == End::Launched) {
            // The program runs: this call is over and SI is its own.
            calls.erase(base);
            return;
        }
    }
    uint16_t action = std::exchange(c.action, kDone);
    if (c.end) {
        // A Ctrl-C leaves to int 23h once its echo is out.
        action = *c.end == End::Break ? BreakAction() : static_cast<uint16_t>(kDone);
        calls.erase(base);
    }
    if (trace && action != kDone) std::fprintf(stderr, "dos:   action %u ax %04X\n", action, cpu.Get(Reg::AX));
    cpu.Set(Reg::SI, action);
}

void Dos::Kernel::OnQuick()
{
    switch (cpu.GetHigh(Reg::AX)) {
    case 0x50: SetPsp(); break;
    case 0x51: GetPsp(); break;
    case 0x62: GetPspAddress(); break;
    case 0x33: BreakState(); break;
    }
}

void Dos::Kernel::OnPoll()
{
    // Only the shell's prompt line gets keys from the program queue.
    Frame f = Frame::At(cpu, cpu.Get(Reg::SS), static_cast<uint16_t>(cpu.Get(Reg::SP) + 2));
    auto it = calls.find(f.base);
    bool feed = false;
    if (it != calls.end() && it->second.prompt && prompt_active) {
        if (processes.QueueEmpty()) {
            prompt_start = Ticks();  // idle: the wait starts again when a program comes
        } else {
            if (prompt_keys.empty()) {
                std::string name = processes.NextQueued().dos_name;
                prompt_keys = name.substr(name.find('\\') + 1) + "\r";
            }
            if (Ticks() - prompt_start >= settings.prompt_ticks) feed = true;
        }
    }
    if (feed) {
        uint8_t ch = static_cast<uint8_t>(prompt_keys[0]);
        prompt_keys.erase(0, 1);
        cpu.Set(Reg::AX, ch == '\r' ? 0x1C0D : ch);
        cpu.SetFlag(flag::CF, true);
    } else {
        cpu.SetFlag(flag::CF, false);
    }
}

}  // namespace pcsim
