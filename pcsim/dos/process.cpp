// Processes: program segment prefixes, environment blocks, loading and
// starting a .COM program (4Bh), and the end of a program (00h, 4Ch, 31h,
// int 20h, int 27h, Ctrl-C), which gives its resources back unless it stays
// resident and returns to its parent through the terminate address.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

std::vector<uint8_t> ReadHostFile(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

uint16_t Dos::Kernel::JftSize(uint16_t psp) const
{
    return cpu.Read16(Linear(psp, 0x32));
}

uint32_t Dos::Kernel::JftAddress(uint16_t psp) const
{
    return Linear(cpu.Read16(Linear(psp, 0x36)), cpu.Read16(Linear(psp, 0x34)));
}

void Dos::Kernel::BuildPsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env)
{
    uint32_t p = Linear(psp, 0);
    std::vector<uint8_t> zero(0x100, 0);
    cpu.WriteBlock(p, zero.data(), 0x100);
    cpu.Write16(p + 0x00, 0x20CD);           // INT 20h
    cpu.Write16(p + 0x02, top);              // first segment past the block
    // CALL FAR to the DOS dispatcher, as CP/M programs expect at 5.
    const uint8_t call5[5] = {0x9A, 0xF0, 0xFE, 0x1D, 0xF0};
    cpu.WriteBlock(p + 0x05, call5, 5);
    cpu.Write32(p + 0x0A, cpu.Read32(0x22 * 4));
    cpu.Write32(p + 0x0E, cpu.Read32(0x23 * 4));
    cpu.Write32(p + 0x12, cpu.Read32(0x24 * 4));
    cpu.Write16(p + 0x16, parent);
    for (uint16_t i = 0; i < kJftEntries; ++i) cpu.Write8(p + 0x18 + i, 0xFF);
    cpu.Write16(p + 0x2C, env);
    cpu.Write16(p + 0x32, kJftEntries);
    cpu.Write16(p + 0x34, 0x18);
    cpu.Write16(p + 0x36, psp);
    cpu.Write32(p + 0x38, 0xFFFFFFFF);
    cpu.Write8(p + 0x40, settings.dos_major);
    cpu.Write8(p + 0x41, settings.dos_minor);
    const uint8_t dispatch[3] = {0xCD, 0x21, 0xCB};  // INT 21h / RETF
    cpu.WriteBlock(p + 0x50, dispatch, 3);
    for (uint32_t fcb : {0x5Cu, 0x6Cu}) {
        cpu.Write8(p + fcb, 0);
        for (int i = 1; i <= 11; ++i) cpu.Write8(p + fcb + i, ' ');
    }
    cpu.Write8(p + 0x80, 0);
    cpu.Write8(p + 0x81, 0x0D);
}

uint16_t Dos::Kernel::BuildEnvironment(uint16_t source_env, const std::string& program, uint16_t& error)
{
    std::vector<uint8_t> env;
    if (source_env != 0) {
        uint32_t at = Linear(source_env, 0);
        // Copy the strings up to the empty one that ends them.
        for (uint32_t i = 0; i < 0x8000; ++i) {
            uint8_t ch = cpu.Read8(at + i);
            env.push_back(ch);
            if (ch == 0 && (i == 0 || cpu.Read8(at + i - 1) == 0)) break;
        }
        if (env.size() >= 0x8000) {
            error = kBadEnvironment;
            return 0;
        }
        if (env.size() == 1) env.push_back(0);
    } else {
        env = {0, 0};
    }
    if (Version() >= 3) {
        env.push_back(1);
        env.push_back(0);
        env.insert(env.end(), program.begin(), program.end());
        env.push_back(0);
    }
    uint16_t paragraphs = static_cast<uint16_t>((env.size() + 15) / 16);
    uint16_t segment = 0, largest = 0;
    error = arena.Allocate(paragraphs, processes.Current(), segment, largest);
    if (error) return 0;
    cpu.WriteBlock(Linear(segment, 0), env.data(), static_cast<uint32_t>(env.size()));
    return segment;
}

void Dos::Kernel::StartShell()
{
    uint16_t top = cpu.Read16(0x413);
    if (top == 0 || top > 640) top = 640;
    uint16_t end = static_cast<uint16_t>(top * 64);  // first paragraph past conventional memory

    // One free block holds all memory; the shell takes its PSP block and its
    // environment from it as any program would.
    arena.Format(end);
    uint16_t psp = 0, largest = 0;
    arena.Allocate(kShellParagraphs, 0, psp, largest);
    processes.StartShell(psp);
    arena.SetOwner(psp, psp);
    arena.SetName(psp, "COMMAND");

    const std::string strings = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' +
                                "PROMPT=$P$G" + '\0' + '\0';
    uint16_t env = 0;
    uint16_t env_paragraphs = 0x10;
    arena.Allocate(env_paragraphs, psp, env, largest);
    std::vector<uint8_t> block(env_paragraphs * 16u, 0);
    std::copy(strings.begin(), strings.end(), block.begin());
    if (Version() >= 3) {
        size_t at = strings.size();
        block[at] = 1;
        const char* self = "C:\\COMMAND.COM";
        std::copy(self, self + 14, block.begin() + at + 2);
    }
    cpu.WriteBlock(Linear(env, 0), block.data(), static_cast<uint32_t>(block.size()));

    BuildPsp(psp, psp, static_cast<uint16_t>(psp + kShellParagraphs), env);
    // The shell's own terminate address is its loop; Ctrl-C and critical
    // errors go to the kernel's defaults.
    cpu.Write16(Linear(psp, 0x0A), off(header::kInt22));
    cpu.Write16(Linear(psp, 0x0C), kseg);
    // Standard handles: 0-2 the console, 3 AUX, 4 PRN.
    const uint8_t jft[5] = {1, 1, 1, 0, 2};
    cpu.WriteBlock(Linear(psp, 0x18), jft, 5);
    const int references[3] = {1, 3, 1};
    for (int i = 0; i < 3; ++i) {
        FileTable::Edit device = sft.Change(i);
        device->refs = references[i];
        device->owner = psp;
    }
}

End Dos::Kernel::Exec(const Frame& f)
{
    uint8_t mode = f.Low(kAX);
    if (mode != 0x00 && mode != 0x03) {
        return Fail(f, kInvalidFunction);
    }
    GuestArea params{&cpu, f.Get(kES), f.Get(kBX)};

    // The shell's queued programs live on the host wherever the test keeps
    // them; everything else is looked up on drive C:.
    std::string host;
    std::string dos_name;
    const ProgramRun* queued = processes.PendingForShell();
    if (queued) {
        host = queued->host_path;
        dos_name = queued->dos_name;
    } else {
        Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
        if (r.error) return Fail(f, r.error);
        if (r.wildcard) return Fail(f, kFileNotFound);
        if (!r.exists) return Fail(f, kFileNotFound);
        if (r.is_dir || r.device != Device::None) return Fail(f, kAccessDenied);
        host = r.host;
        dos_name = r.dos;
    }
    bool ok = false;
    std::vector<uint8_t> image = ReadHostFile(host, ok);
    if (!ok) return Fail(f, kFileNotFound);
    bool exe = image.size() >= 2 && ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'));

    // An .EXE: its header tells the load module's size, the relocations,
    // the memory it needs and its entry and stack.
    auto word = [&](size_t at) -> uint32_t { return at + 1 < image.size() ? image[at] | (image[at + 1] << 8) : 0; };
    uint32_t module_start = 0, module_size = static_cast<uint32_t>(image.size());
    uint32_t min_extra = 0, max_extra = 0xFFFF;
    if (exe) {
        uint32_t pages = word(4), last = word(2);
        uint32_t file_size = pages * 512 - (last ? 512 - last : 0);
        module_start = word(8) * 16;
        if (pages == 0 || file_size > image.size() || module_start > file_size) return Fail(f, kBadFormat);
        module_size = file_size - module_start;
        min_extra = word(0x0A);
        max_extra = word(0x0C);
    }
    auto relocate = [&](uint16_t load) {
        uint32_t count = word(6), table = word(0x18);
        for (uint32_t i = 0; i < count && table + 4 * i + 3 < image.size(); ++i) {
            uint16_t off = static_cast<uint16_t>(word(table + 4 * i));
            uint16_t seg = static_cast<uint16_t>(word(table + 4 * i + 2) + load);
            uint32_t at = Linear(seg, off);
            cpu.Write16(at, static_cast<uint16_t>(cpu.Read16(at) + load));
        }
    };

    if (mode == 0x03) {
        // Overlay: the module goes where the caller says, relocated by the
        // factor given; nothing runs.
        uint16_t load = params.Read16(0);
        cpu.WriteBlock(Linear(load, 0), image.data() + module_start, module_size);
        if (exe) relocate(params.Read16(2));
        return Succeed(f);
    }
    if (!exe && image.size() > 0xFF00 - 0x100) return Fail(f, kBadFormat);

    uint16_t env_source = params.Read16(0);
    if (env_source == 0) env_source = cpu.Read16(Linear(processes.Current(), 0x2C));
    uint16_t error = 0;
    uint16_t env = BuildEnvironment(env_source, dos_name, error);
    if (error) return Fail(f, error);

    // The program gets the largest free block (the largest upper block
    // that holds it, when the strategy looks there first).
    uint16_t psp = 0, largest = 0;
    uint32_t module_paragraphs = (module_size + 15) / 16;
    uint32_t need = exe ? 0x10 + module_paragraphs + min_extra
                        : (0x100 + static_cast<uint32_t>(image.size()) + 0x100 + 15) / 16;
    error = need > 0xFFFF ? uint16_t{kNotEnoughMemory}
                          : arena.Allocate(static_cast<uint16_t>(need), processes.Current(), psp, largest, true);
    if (error) {
        arena.Free(env);
        return Fail(f, error);
    }
    if (exe && max_extra != 0xFFFF) {
        // The block is only as large as the program asks for at most.
        uint32_t want = std::max<uint32_t>(need, 0x10 + module_paragraphs + max_extra);
        uint16_t ignored = 0;
        if (want < arena.Size(psp)) arena.Resize(psp, static_cast<uint16_t>(want), ignored);
    }
    uint16_t size = arena.Size(psp);
    uint16_t parent = processes.Current();
    BuildPsp(psp, parent, static_cast<uint16_t>(psp + size), env);
    arena.SetOwner(psp, psp);
    arena.SetOwner(env, psp);
    std::string base = dos_name.substr(dos_name.find_last_of('\\') + 1);
    arena.SetName(psp, base.substr(0, base.find('.')));

    // Command tail and FCBs from the parameter block.
    GuestArea tail{&cpu, params.Read16(4), params.Read16(2)};
    uint8_t length = std::min<uint8_t>(tail.Read8(0), 126);
    cpu.Write8(Linear(psp, 0x80), length);
    for (uint8_t i = 0; i < length; ++i) cpu.Write8(Linear(psp, static_cast<uint16_t>(0x81 + i)), tail.Read8(1u + i));
    cpu.Write8(Linear(psp, static_cast<uint16_t>(0x81 + length)), 0x0D);
    for (int k = 0; k < 2; ++k) {
        GuestArea fcb{&cpu, params.Read16(8u + 4 * k), params.Read16(6u + 4 * k)};
        uint8_t copy[16];
        fcb.Read(0, copy, 16);
        cpu.WriteBlock(Linear(psp, static_cast<uint16_t>(0x5C + 16 * k)), copy, 16);
    }

    uint16_t load = static_cast<uint16_t>(psp + 0x10);
    if (exe) {
        cpu.WriteBlock(Linear(load, 0), image.data() + module_start, module_size);
        relocate(load);
    } else {
        cpu.WriteBlock(Linear(psp, 0x100), image.data(), static_cast<uint32_t>(image.size()));
    }

    // Handles: the child inherits the parent's, except those opened with
    // the no-inherit bit.
    uint32_t parent_jft = JftAddress(parent);
    uint16_t parent_size = JftSize(parent);
    for (uint16_t h = 0; h < kJftEntries && h < parent_size; ++h) {
        uint8_t index = cpu.Read8(parent_jft + h);
        if (index == 0xFF || !sft.InUse(index)) continue;
        if (sft[index].mode & 0x80) continue;
        cpu.Write8(Linear(psp, static_cast<uint16_t>(0x18 + h)), index);
        sft.AddReference(index);
    }

    // The parent's stack (its frame of this call) and the way back.
    uint16_t parent_ss = cpu.Get(Reg::SS), parent_sp = cpu.Get(Reg::SP);
    cpu.Write16(Linear(parent, 0x2E), parent_sp);
    cpu.Write16(Linear(parent, 0x30), parent_ss);
    cpu.Write16(Linear(psp, 0x0A), f.Get(kIP));
    cpu.Write16(Linear(psp, 0x0C), f.Get(kCS));
    WriteVector(cpu, 0x22, {f.Get(kCS), f.Get(kIP)});

    processes.Launch(psp, queued != nullptr, host, dos_name, {dta_seg, dta_off});
    dta_seg = psp;
    dta_off = 0x80;
    SetError(0);
    last_error = 0;
    // From here on the parent's call is over as far as InDOS goes.
    SetInDos(static_cast<uint8_t>(GetInDos() - 1));

    // The .COM entry state: every segment register at the PSP, the stack at
    // the top of the segment with a zero word on it, IP at 100h.
    uint32_t top = std::min<uint32_t>(static_cast<uint32_t>(size) * 16, 0x10000);
    uint16_t sp = static_cast<uint16_t>(top - 2);
    if (!exe) cpu.Write16(Linear(psp, sp), 0);
    cpu.Set(Reg::CS, psp);
    cpu.Set(Reg::DS, psp);
    cpu.Set(Reg::ES, psp);
    cpu.Set(Reg::SS, psp);
    cpu.Set32(Reg::SP, sp);
    cpu.Set32(Reg::IP, 0x100);
    cpu.Set32(Reg::AX, 0);
    cpu.Set32(Reg::BX, 0);
    cpu.Set32(Reg::CX, 0x00FF);
    cpu.Set32(Reg::DX, psp);
    cpu.Set32(Reg::SI, 0x100);
    cpu.Set32(Reg::DI, sp);
    cpu.Set32(Reg::BP, 0x091E);
    cpu.Set32(Reg::FLAGS, 0x0202);
    if (exe) {
        // .EXE entry: DS and ES at the PSP, CS:IP and SS:SP from the header.
        cpu.Set(Reg::CS, static_cast<uint16_t>(load + word(0x16)));
        cpu.Set32(Reg::IP, word(0x14));
        cpu.Set(Reg::SS, static_cast<uint16_t>(load + word(0x0E)));
        cpu.Set32(Reg::SP, word(0x10));
        cpu.Set32(Reg::DI, word(0x10));
    }
    return End::Launched;
}

void Dos::Kernel::Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs)
{
    uint16_t psp = processes.Current();
    uint16_t parent = cpu.Read16(Linear(psp, 0x16));
    if (psp == processes.Shell() || parent == psp || parent == 0) {
        // The shell cannot end; it starts its loop again.
        OnReenter();
        return;
    }
    if (type == 3) {
        uint16_t largest = 0;
        arena.Resize(psp, std::max<uint16_t>(keep_paragraphs, 6), largest);
    } else {
        uint32_t jft = JftAddress(psp);
        uint16_t count = JftSize(psp);
        for (uint16_t h = 0; h < count; ++h) {
            if (cpu.Read8(jft + h) != 0xFF) ReleaseHandle(psp, h);
        }
        arena.FreeOwnedBy(psp);
    }
    // Vectors 22h-24h come back from the PSP.
    uint32_t terminate = cpu.Read32(Linear(psp, 0x0A));
    cpu.Write32(0x22 * 4, terminate);
    cpu.Write32(0x23 * 4, cpu.Read32(Linear(psp, 0x0E)));
    cpu.Write32(0x24 * 4, cpu.Read32(Linear(psp, 0x12)));
    last_exit = static_cast<uint16_t>((type << 8) | code);

    // The process leaves the chain, and the parent's DTA comes back.
    if (std::optional<DtaAddress> dta = processes.End(parent, code, type)) {
        dta_seg = dta->seg;
        dta_off = dta->off;
    }
    cpu.Write8(KLinear(break_exit_off), 0);

    // Back on the parent's stack, in its frame of the 4Bh call, which now
    // returns to the terminate address.
    uint16_t sp = cpu.Read16(Linear(parent, 0x2E));
    uint16_t ss = cpu.Read16(Linear(parent, 0x30));
    cpu.Set(Reg::SS, ss);
    cpu.Set32(Reg::SP, sp);
    Frame back = CurrentFrame();
    back.Set(kIP, static_cast<uint16_t>(terminate));
    back.Set(kCS, static_cast<uint16_t>(terminate >> 16));
    back.SetCarry(false);
}

// ---------------------------------------------------------------------------
// The functions.

Task<End> Dos::Kernel::EndProgram(Frame, Call&)
{
    Terminate(0, 0, 0);
    co_return End::Done;
}

Task<End> Dos::Kernel::KeepProgram(Frame f, Call&)
{
    Terminate(f.Low(kAX), 3, f.Get(kDX));
    co_return End::Done;
}

Task<End> Dos::Kernel::ExecProgram(Frame f, Call&) { co_return Exec(f); }

Task<End> Dos::Kernel::ExitProgram(Frame f, Call&)
{
    // The end that int 23h chose after a Ctrl-C counts as one.
    uint8_t type = cpu.Read8(KLinear(break_exit_off)) ? 1 : 0;
    Terminate(f.Low(kAX), type, 0);
    co_return End::Done;
}

Task<End> Dos::Kernel::ExitCode(Frame f, Call&)
{
    f.Set(kAX, last_exit);
    last_exit = 0;
    co_return Succeed(f);
}

// 50h, 51h and 62h come without a frame: the registers are the caller's.
void Dos::Kernel::SetPsp()
{
    processes.Select(cpu.Get(Reg::BX));
}

void Dos::Kernel::GetPsp()
{
    cpu.Set(Reg::BX, processes.Current());
}

void Dos::Kernel::GetPspAddress()
{
    if (Version() >= 3) cpu.Set(Reg::BX, processes.Current());
    else cpu.SetLow(Reg::AX, 0);
}

}  // namespace pcsim
