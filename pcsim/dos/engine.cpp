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

struct Function {
    uint8_t number;
    Handler handler;
};

using K = Dos::Kernel;

// Every function this DOS has, by number.  50h, 51h, 62h and 33h are not
// here: the entry answers them at once without a frame (OnQuick).
constexpr Function kFunctionList[] = {
    {0x00, &K::EndProgram},
    {0x01, &K::ReadKeyEcho},
    {0x02, &K::DisplayCharacter},
    {0x03, &K::AuxiliaryInput},
    {0x04, &K::AuxiliaryOutput},
    {0x05, &K::PrinterOutput},
    {0x06, &K::DirectConsole},
    {0x07, &K::DirectInput},
    {0x08, &K::ReadKeyQuiet},
    {0x09, &K::DisplayString},
    {0x0A, &K::BufferedInput},
    {0x0B, &K::InputStatus},
    {0x0C, &K::FlushAndInput},
    {0x0D, &K::DiskReset},
    {0x0E, &K::SelectDisk},
    {0x0F, &K::FcbNotFound},  // open
    {0x10, &K::FcbNotFound},  // close
    {0x11, &K::FcbNotFound},  // search first
    {0x12, &K::FcbNotFound},  // search next
    {0x13, &K::FcbNotFound},  // delete
    {0x14, &K::FcbNoRecord},  // sequential read
    {0x15, &K::FcbNoRecord},  // sequential write
    {0x16, &K::FcbNotFound},  // create
    {0x17, &K::FcbNotFound},  // rename
    {0x19, &K::CurrentDisk},
    {0x1A, &K::SetDta},
    {0x21, &K::FcbNoRecord},  // random read
    {0x22, &K::FcbNoRecord},  // random write
    {0x23, &K::FcbNotFound},  // file size
    {0x24, &K::SetRandomRecord},
    {0x25, &K::SetVector},
    {0x27, &K::FcbNoRecord},  // random block read
    {0x28, &K::FcbNoRecord},  // random block write
    {0x2A, &K::GetDate},
    {0x2B, &K::SetDate},
    {0x2C, &K::GetTime},
    {0x2D, &K::SetTime},
    {0x2E, &K::SetVerify},
    {0x2F, &K::GetDta},
    {0x30, &K::GetVersion},
    {0x31, &K::KeepProgram},
    {0x34, &K::InDosAddress},
    {0x35, &K::GetVector},
    {0x36, &K::FreeSpace},
    {0x37, &K::SwitchCharacter},
    {0x39, &K::MakeDirectory},
    {0x3A, &K::RemoveDirectory},
    {0x3B, &K::ChangeDirectory},
    {0x3C, &K::CreateFile},
    {0x3D, &K::OpenExistingFile},
    {0x3E, &K::CloseHandle},
    {0x3F, &K::ReadHandle},
    {0x40, &K::WriteHandle},
    {0x41, &K::DeleteFile},
    {0x42, &K::SeekHandle},
    {0x43, &K::FileAttributes},
    {0x44, &K::DeviceControl},
    {0x45, &K::DuplicateHandle},
    {0x46, &K::ForceDuplicate},
    {0x47, &K::CurrentDirectory},
    {0x48, &K::AllocateMemory},
    {0x49, &K::FreeMemory},
    {0x4A, &K::ResizeMemory},
    {0x4B, &K::ExecProgram},
    {0x4C, &K::ExitProgram},
    {0x4D, &K::ExitCode},
    {0x4E, &K::FindFirst},
    {0x4F, &K::FindNext},
    {0x52, &K::ListOfLists},
    {0x54, &K::GetVerify},
    {0x56, &K::RenameFile},
    {0x57, &K::FileTime},
    {0x58, &K::AllocationStrategy},
    {0x59, &K::ExtendedError},
    {0x5B, &K::CreateNewFile},
    {0x5D, &K::ServerCall},
};

// The table indexed by the function number; empty where this DOS has none.
constexpr std::array<Handler, 256> kFunctions = [] {
    std::array<Handler, 256> table{};
    for (const Function& f : kFunctionList) table[f.number] = f.handler;
    return table;
}();

}  // namespace

Task<End> Dos::Kernel::Dispatch(uint8_t number, Frame f, Call& c)
{
    if (Handler handler = kFunctions[number]) return (this->*handler)(f, c);
    return [](Dos::Kernel& k, Frame f) -> Task<End> { co_return k.NoSuchFunction(f); }(*this, f);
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
    switch (function) {
    case 0x36: case 0x39: case 0x3A: case 0x3C: case 0x3D: case 0x41: case 0x43: case 0x4B:
    case 0x4E: case 0x4F: case 0x56:
        return true;
    case 0x3E: case 0x3F: case 0x40: {
        int i = SftForHandle(f.Get(kBX));
        return i >= 0 && sft[i].device == Device::File;
    }
    default:
        return false;
    }
}

Task<End> Dos::Kernel::Run(Frame f, Call& c)
{
    // Each disk function first waits for the slow disk.
    if (settings.disk_busy_ticks > 0 && IsDiskFunction(c.function, f))
        co_await DiskBusy(c, static_cast<uint16_t>(settings.disk_busy_ticks));
    // With BREAK ON, every function looks for a waiting Ctrl-C first.
    if (break_on && c.function > 0x0C && c.function != 0x31 && c.function != 0x4C) {
        if (co_await CtrlC(c)) co_return End::Break;
        c.break_checked = true;
    }
    End end = co_await Dispatch(c.function, f, c);
    co_return end;
}

void Dos::Kernel::OnStart()
{
    Frame f = CurrentFrame();
    Call& c = calls[f.base];
    c = Call{};
    c.function = f.High(kAX);
    if (trace) {
        std::fprintf(stderr, "dos: psp %04X ss:sp %04X:%04X ax %04X bx %04X cx %04X dx %04X ds %04X es %04X from %04X:%04X\n", current_psp, cpu.Get(Reg::SS), cpu.Get(Reg::SP),
                     f.Get(kAX), f.Get(kBX), f.Get(kCX), f.Get(kDX), f.Get(kDS), f.Get(kES), f.Get(kCS), f.Get(kIP));
    }
    c.body = Run(f, c);
    c.next = c.body.Start();
    uint32_t base = f.base;
    Continue(f, c);
    if (trace && calls.find(base) == calls.end()) {
        std::fprintf(stderr, "dos:   -> ax %04X bx %04X cx %04X dx %04X cf %d\n", f.Get(kAX), f.Get(kBX), f.Get(kCX),
                     f.Get(kDX), f.Get(kFLAGS) & 1);
    }
}

void Dos::Kernel::OnResume()
{
    Frame f = CurrentFrame();
    auto it = calls.find(f.base);
    if (it == calls.end()) {
        // A frame nobody knows (a program moved the stack under DOS): give
        // the call back unchanged.
        cpu.Set(Reg::SI, kDone);
        return;
    }
    Call& c = it->second;
    switch (std::exchange(c.sending, Sending::Idle)) {
    case Sending::Asking:
        CriticalAnswer(c, cpu.GetLow(Reg::AX));
        break;
    case Sending::Printing: {
        // The printer's status: time-out, I/O error or out of paper is a
        // device error for int 24h.
        uint8_t status = cpu.GetHigh(Reg::AX);
        if (status & 0x20) c.device_error = 0x09;        // out of paper
        else if (status & 0x01) c.device_error = 0x02;   // not ready
        else if (status & 0x08) c.device_error = 0x0A;   // write fault
        break;
    }
    case Sending::Character:
        // A character went out; nothing to take from the BIOS.
        break;
    case Sending::Idle:
        c.reply = {cpu.Get(Reg::AX), cpu.Get(Reg::FLAGS)};
        break;
    }
    Continue(f, c);
}

void Dos::Kernel::Continue(const Frame& f, Call& c)
{
    const uint32_t base = f.base;
    for (;;) {
        if (c.device_error) {
            cpu.Set(Reg::SI, CriticalAction(c));
            return;
        }
        if (c.verdict == Verdict::Abort) {
            // The program ends as after Ctrl-C, with the type of a
            // critical error.
            Terminate(0, 2, 0);
            Leave(base, kDone);
            return;
        }
        if (c.verdict == Verdict::Fail) {
            // "Fail": the call ends there; a handle write reports it.
            c.verdict = Verdict::None;
            if (c.function == 0x40) {
                Fail(f, kAccessDenied);
                SetError(83);
            }
            c.finished = true;
            c.end = End::Done;
            continue;
        }
        if (!c.out.empty()) {
            uint16_t a = NextOutput(c);
            if (a == kProceed) continue;
            if (trace) std::fprintf(stderr, "dos:   out %02X\n", cpu.Get(Reg::AX) & 0xFF);
            cpu.Set(Reg::SI, a);
            return;
        }
        if (c.finished) {
            // A Ctrl-C leaves to int 23h once its echo is out.
            uint16_t action = kDone;
            if (c.end == End::Break) action = BreakAction();
            Leave(base, action);
            return;
        }
        if (c.request.action != kDone) {
            Request r = std::exchange(c.request, Request{});
            if (r.action != kProceed) {
                if (r.set_ax) cpu.Set(Reg::AX, r.ax);
                if (r.set_cx) cpu.Set(Reg::CX, r.cx);
                if (r.set_dx) cpu.Set(Reg::DX, r.dx);
                if (trace) std::fprintf(stderr, "dos:   action %u ax %04X\n", r.action, cpu.Get(Reg::AX));
                cpu.Set(Reg::SI, r.action);
                return;
            }
        }
        std::exchange(c.next, {}).resume();
        if (c.body.Done()) {
            End end = c.body.Result();
            if (end == End::Launched) {
                // The program runs: this call is over and SI is its own.
                calls.erase(base);
                return;
            }
            c.finished = true;
            c.end = end;
        }
    }
}

void Dos::Kernel::Leave(uint32_t base, uint16_t action)
{
    calls.erase(base);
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
    Frame f;
    f.cpu = &cpu;
    f.base = Linear(cpu.Get(Reg::SS), static_cast<uint16_t>(cpu.Get(Reg::SP) + 2));
    auto it = calls.find(f.base);
    bool feed = false;
    if (it != calls.end() && it->second.prompt && prompt_active) {
        if (queue.empty()) {
            prompt_start = Ticks();  // idle: the wait starts again when a program comes
        } else {
            if (prompt_keys.empty()) {
                std::string name = runs[queue.front()].dos_name;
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
