// The host side of the shell: what its loop runs next.  The shell is an
// ordinary process (its own PSP and environment); it starts each queued
// program with 4Bh and, when the machine asks for it, first sits at its
// prompt reading a line with 0Ah, so that resident programs see DOS idle
// there.  The line it "reads" is the program's name, typed once the prompt
// time has passed.
//
// With Settings::interactive_shell the lines typed at the prompt are
// commands, as at a real DOS prompt: the built-ins DIR, TYPE, CLS, VER,
// ECHO, MEM and EXIT, or the name of a .COM or .EXE on C: (the extension
// may be left off; .COM is tried first) with its command tail, or LH
// (LOADHIGH) and such a line: the program goes into upper memory if there
// is room (see memory.cpp).  Anything
// else is "Bad command or file name".  A built-in's text goes to standard
// output through function 40h, a piece at a time; CLS sets the video mode
// again.  A blank line follows each command before the next prompt.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

void WriteText(Cpu& cpu, uint16_t seg, uint16_t off, const std::string& text)
{
    cpu.WriteBlock(Linear(seg, off), text.data(), static_cast<uint32_t>(text.size()));
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// `text` right-aligned in `width` columns.
std::string Right(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Left(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Hex4(uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// A DOS date and time as DIR shows them: 06-01-92   8:00a.
std::string DirStamp(uint16_t date, uint16_t time)
{
    char text[32];
    int hour = time >> 11, minute = (time >> 5) & 0x3F;
    int shown = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", (date >> 5) & 0x0F, date & 0x1F,
                  (1980 + (date >> 9)) % 100, shown, minute, hour < 12 ? 'a' : 'p');
    return text;
}

}  // namespace

void Dos::Kernel::PrepareExec()
{
    uint16_t psp = processes.Shell();
    const ProgramRun& run = processes.TakeQueued();
    WriteText(cpu, psp, kShellFile, run.dos_name + '\0');
    cpu.Write8(Linear(psp, kShellTail), 0);
    cpu.Write8(Linear(psp, kShellTail + 1), 0x0D);
    // Parameter block: environment (0 = a copy of the shell's), command
    // tail, the two FCBs.
    uint32_t params = Linear(psp, kShellParams);
    const uint16_t words[7] = {0, kShellTail, psp, 0x5C, psp, 0x6C, psp};
    for (int i = 0; i < 7; ++i) cpu.Write16(params + 2u * i, words[i]);
}

void Dos::Kernel::OnShell()
{
    // Back from a program LOADHIGH started: the link and the strategy are
    // the user's again.
    arena.EndLoadHigh();
    bool queued = !processes.QueueEmpty();
    if (queued && settings.prompt_ticks == 0) {
        PrepareExec();
        cpu.Set(Reg::AX, 1);
        return;
    }
    if (!queued && !stop_sent && !settings.interactive_shell) {
        // Everything queued has run: the machine stops here, and goes on
        // at the prompt when it runs again.
        stop_sent = true;
        cpu.RequestStop();
    }
    std::string prompt = std::string(shell_blank_line ? "\r\n" : "") + drive.Current().Full() + ">$";
    shell_blank_line = false;
    WriteText(cpu, processes.Shell(), kShellPrompt, prompt);
    cpu.Write8(Linear(processes.Shell(), kShellInput), 128);
    cpu.Write8(Linear(processes.Shell(), kShellInput + 1), 0);
    prompt_active = true;
    prompt_start = Ticks();
    prompt_keys.clear();
    cpu.Set(Reg::AX, 2);
}

void Dos::Kernel::OnLine()
{
    prompt_active = false;
    prompt_keys.clear();
    cpu.Write8(KLinear(prompt_poll_off), 0);
    if (!processes.QueueEmpty()) {
        PrepareExec();
        cpu.Set(Reg::AX, kStepExec);
    } else if (settings.interactive_shell) {
        uint8_t length = cpu.Read8(Linear(processes.Shell(), kShellInput + 1));
        std::string line(length, ' ');
        cpu.ReadBlock(Linear(processes.Shell(), kShellInput + 2), line.data(), length);
        cpu.Set(Reg::AX, RunCommandLine(line));
    } else {
        cpu.Set(Reg::AX, kStepPrompt);
    }
}

void Dos::Kernel::OnShellNext() { cpu.Set(Reg::AX, NextOutput()); }

uint16_t Dos::Kernel::NextOutput()
{
    if (shell_output.empty()) return kStepPrompt;
    size_t length = std::min<size_t>(shell_output.size(), DOS_SHELL_OUTPUT_SIZE);
    WriteText(cpu, processes.Shell(), DOS_SHELL_OUTPUT, shell_output.substr(0, length));
    shell_output.erase(0, length);
    cpu.Set(Reg::CX, static_cast<uint16_t>(length));
    return kStepPrint;
}

uint16_t Dos::Kernel::RunCommandLine(const std::string& typed)
{
    size_t start = typed.find_first_not_of(" \t");
    if (start == std::string::npos) return kStepPrompt;
    // The command word ends at a blank or a switch; the rest is its tail.
    size_t end = typed.find_first_of(" \t/", start);
    if (end == std::string::npos) end = typed.size();
    std::string word = Upper(typed.substr(start, end - start));
    std::string tail = typed.substr(end);
    size_t argument_start = tail.find_first_not_of(" \t");
    std::string argument = argument_start == std::string::npos ? "" : tail.substr(argument_start);
    while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\t')) argument.pop_back();
    shell_blank_line = true;
    shell_output.clear();

    if (word == "EXIT") {
        shell_exited = true;
        shell_blank_line = false;
        cpu.RequestStop();
        return kStepPrompt;
    }
    if (word == "CLS") {
        shell_blank_line = false;
        return kStepClear;
    }
    if (word == "VER") {
        char text[64];
        std::snprintf(text, sizeof text, "\r\npcsim DOS version %u.%02u\r\n", settings.dos_major, settings.dos_minor);
        shell_output = text;
    } else if (word == "ECHO") {
        // ECHO alone reports the echo state; ECHO text prints the text.
        shell_output = tail.empty() ? "ECHO is on\r\n" : tail.substr(1) + "\r\n";
    } else if (word == "DIR") {
        shell_output = DirCommand(argument);
    } else if (word == "TYPE") {
        bool ok = false;
        shell_output = TypeCommand(argument, &ok);
    } else if (word == "MEM") {
        shell_output = MemCommand();
    } else if (word == "LH" || word == "LOADHIGH") {
        if (argument.empty()) {
            shell_output = "Required parameter missing\r\n";
            return NextOutput();
        }
        // As DOS 5's LOADHIGH: upper memory linked and looked at first
        // while the program loads and runs.
        arena.BeginLoadHigh();
        uint16_t step = RunCommandLine(argument);
        if (step != kStepExec) arena.EndLoadHigh();  // a line it could not start
        return step;
    } else if (word.size() == 2 && word[1] == ':' && tail.find_first_not_of(" \t") == std::string::npos) {
        if (word[0] != 'C') shell_output = "Invalid drive\r\n";
        else shell_blank_line = false;
    } else {
        // A program on C:, with or without its extension.
        std::vector<std::string> names;
        if (word.find('.') != std::string::npos) names = {word};
        else names = {word + ".COM", word + ".EXE"};
        for (const auto& name : names) {
            Resolved r = drive.Resolve(name);
            if (r.error || r.wildcard || !r.exists || r.is_dir || r.device != Device::None) continue;
            std::string dos_name = r.dos;
            if (tail.size() > 126) tail.resize(126);
            WriteText(cpu, processes.Shell(), kShellFile, dos_name + '\0');
            cpu.Write8(Linear(processes.Shell(), kShellTail), static_cast<uint8_t>(tail.size()));
            WriteText(cpu, processes.Shell(), kShellTail + 1, tail + '\r');
            const uint16_t words[7] = {0, kShellTail, processes.Shell(), 0x5C, processes.Shell(), 0x6C, processes.Shell()};
            for (int i = 0; i < 7; ++i) cpu.Write16(Linear(processes.Shell(), kShellParams) + 2u * i, words[i]);
            processes.DropPending();
            return kStepExec;
        }
        shell_output = "Bad command or file name\r\n";
    }
    return NextOutput();
}

std::string Dos::Kernel::DirCommand(const std::string& argument)
{
    std::string pattern = argument.empty() ? "*.*" : Upper(argument);
    // A directory named alone lists what is in it.
    Resolved where = drive.Resolve(pattern);
    std::string host_dir, shown_dir;
    if (!where.error && where.exists && where.is_dir) {
        host_dir = where.host;
        shown_dir = where.dos;
        pattern = "*.*";
    } else if (!where.error) {
        host_dir = where.host_dir;
        shown_dir = where.dos.substr(0, where.dos.rfind('\\'));
        pattern = where.name;
    } else if (pattern.size() >= 2 && pattern[1] == ':' && pattern[0] != 'C') {
        return "Invalid drive\r\n";
    } else {
        return "Path not found\r\n";
    }
    if (shown_dir.size() == 2) shown_dir += '\\';
    if (pattern.find('.') == std::string::npos) pattern += ".*";
    std::string out = "\r\n Volume in drive C has no label\r\n Directory of " + shown_dir + "\r\n\r\n";
    std::string fcb = FcbForm(pattern);
    unsigned files = 0;
    uint64_t bytes = 0;
    for (const Entry& e : drive.List(host_dir, shown_dir.size() > 3)) {
        if (!MatchFcb(fcb, FcbForm(e.name)) || (e.attribute & 0x06)) continue;
        size_t dot = e.name.find('.');
        std::string base = e.name.substr(0, dot), ext = dot == std::string::npos ? "" : e.name.substr(dot + 1);
        std::string size = (e.attribute & 0x10) ? "<DIR>     " : Right(std::to_string(e.size), 10);
        out += Left(base, 9) + Left(ext, 3) + " " + size + " " + DirStamp(e.date, e.time) + "\r\n";
        if (!(e.attribute & 0x10)) {
            ++files;
            bytes += e.size;
        }
    }
    if (files == 0 && out.find("<DIR>") == std::string::npos) return out + "File not found\r\n";
    out += Right(std::to_string(files), 9) + " file(s)" + Right(std::to_string(bytes), 15) + " bytes\r\n";
    out += Right(std::to_string(disk.Free()), 32) + " bytes free\r\n";
    return out;
}

std::string Dos::Kernel::TypeCommand(const std::string& argument, bool* ok)
{
    *ok = false;
    if (argument.empty()) return "Required parameter missing\r\n";
    Resolved r = drive.Resolve(argument);
    if (r.error || r.wildcard || !r.exists || r.is_dir || r.device != Device::None)
        return "File not found - " + Upper(argument) + "\r\n";
    std::ifstream file(r.host, std::ios::binary);
    if (!file) return "Access denied - " + Upper(argument) + "\r\n";
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The text ends at the first Ctrl-Z, as DOS text files do.
    size_t eof = text.find('\x1A');
    if (eof != std::string::npos) text.resize(eof);
    *ok = true;
    return text;
}

std::string Dos::Kernel::MemCommand() const
{
    std::vector<MemoryBlock> blocks = arena.Blocks();
    // A program's name is in the control block of the block that holds its
    // PSP.
    auto owner_name = [&](uint16_t owner) -> std::string {
        if (owner == 0) return "(free)";
        if (owner == 8) return "DOS";
        for (const auto& b : blocks)
            if (b.owner == owner && b.segment + 1 == owner && !b.name.empty()) return b.name;
        return "PSP " + Hex4(owner);
    };
    std::string out = "\r\n  Segment      Bytes  Owner\r\n";
    uint32_t largest = 0, free_total = 0;
    for (const auto& b : blocks) {
        uint32_t bytes = static_cast<uint32_t>(b.size) * 16;
        out += "   " + Hex4(b.segment) + "h " + Right(std::to_string(bytes), 10) + "  " + owner_name(b.owner);
        if (b.owner != 0 && b.owner != 8 && b.segment + 1 != b.owner) out += " (environment or data)";
        out += "\r\n";
        if (b.owner == 0) {
            free_total += bytes;
            if (bytes > largest) largest = bytes;
        }
    }
    out += "\r\n" + Right(std::to_string(free_total), 12) + " bytes free, the largest block " + std::to_string(largest) + " bytes\r\n";
    return out;
}

void Dos::Kernel::OnFail()
{
    processes.LoadFailed(cpu.Get(Reg::AX));
}

void Dos::Kernel::OnReenter()
{
    // The shell starts its loop afresh on its own stack, every program
    // above it gone from the chain.
    EnterShell(header::kShellLoop);
    cpu.Write8(KLinear(prompt_poll_off), 0);
    prompt_active = false;
}

}  // namespace pcsim
