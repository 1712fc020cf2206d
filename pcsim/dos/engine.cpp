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
    {0x36, &K::FreeSpace, Disk::Yes},
    {0x37, &K::SwitchCharacter},
    {0x39, &K::MakeDirectory, Disk::Yes},
    {0x3A, &K::RemoveDirectory, Disk::Yes},
    {0x3B, &K::ChangeDirectory},
    {0x3C, &K::CreateFile, Disk::Yes},
    {0x3D, &K::OpenExistingFile, Disk::Yes},
    {0x3E, &K::CloseHandle, Disk::IfFile},
    {0x3F, &K::ReadHandle, Disk::IfFile},
    {0x40, &K::WriteHandle, Disk::IfFile},
    {0x41, &K::DeleteFile, Disk::Yes},
    {0x42, &K::SeekHandle},
    {0x43, &K::FileAttributes, Disk::Yes},
    {0x44, &K::DeviceControl},
    {0x45, &K::DuplicateHandle},
    {0x46, &K::ForceDuplicate},
    {0x47, &K::CurrentDirectory},
    {0x48, &K::AllocateMemory},
    {0x49, &K::FreeMemory},
    {0x4A, &K::ResizeMemory},
    {0x4B, &K::ExecProgram, Disk::Yes},
    {0x4C, &K::ExitProgram},
    {0x4D, &K::ExitCode},
    {0x4E, &K::FindFirst, Disk::Yes},
    {0x4F, &K::FindNext, Disk::Yes},
    {0x52, &K::ListOfLists},
    {0x54, &K::GetVerify},
    {0x56, &K::RenameFile, Disk::Yes},
    {0x57, &K::FileTime},
    {0x58, &K::AllocationStrategy},
    {0x59, &K::ExtendedError},
    {0x5B, &K::CreateNewFile},
    {0x5D, &K::ServerCall},
    {0x67, &K::SetHandleCount},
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
        std::fprintf(stderr, "dos: psp %04X ss:sp %04X:%04X ax %04X bx %04X cx %04X dx %04X ds %04X es %04X from %04X:%04X\n", current_psp, cpu.Get(Reg::SS), cpu.Get(Reg::SP),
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
