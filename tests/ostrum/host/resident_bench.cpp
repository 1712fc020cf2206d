// The resident programs' costs, measured in pcsim: the memory each keeps,
// the instructions the monitor adds to a DOS call (VGA and CGA, without a
// name and with one), and what the terminal adds popped down (a DOS call, a
// tick, a scan code, a received character), with the longest stretch it
// holds interrupts off while receiving and capturing.  One line per figure,
// with its goal.
//
//   resident_bench OSTRUM.COM OSTRUM.NM KAVREL.COM KAVREL.NM BENCHMON.COM FOREGND.COM
//
// The .NM files are `nm -n` of the programs' ELF images: a routine's range
// runs from its symbol to the next one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pcsim/dos/dos.h"
#include "pcsim/chips/keyboard.h"
#include "pcsim/machine.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/chips/uart.h"

namespace {

using pcsim::Machine;
using pcsim::Settings;

[[noreturn]] void Die(const std::string& message)
{
    std::fprintf(stderr, "resident_bench: %s\n", message.c_str());
    std::exit(1);
}

// Offsets of a program's symbols, in address order.
class Symbols {
public:
    explicit Symbols(const std::string& path)
    {
        std::ifstream in(path);
        if (!in) Die("cannot read " + path);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string address, type, name;
            if (!(fields >> address >> type >> name)) continue;
            // An absolute symbol (a size the linker script computes, say)
            // is no place in the image: it must not end a routine.
            if (type == "A" || type == "a") continue;
            uint32_t value = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
            if (value < 0x100 || value >= 0x10000) continue;
            addresses_[name] = value;
            ordered_.push_back(value);
        }
    }
    uint32_t Address(const std::string& name) const
    {
        auto it = addresses_.find(name);
        if (it == addresses_.end()) Die("no symbol " + name);
        return it->second;
    }
    // The first symbol address above this one: the end of its routine.
    uint32_t End(uint32_t offset) const
    {
        for (uint32_t a : ordered_)
            if (a > offset) return a;
        Die("no symbol after " + std::to_string(offset));
    }

private:
    std::map<std::string, uint32_t> addresses_;
    std::vector<uint32_t> ordered_;
};

// Each write to the probe port E0h, with what the watched range counted
// since the previous one (the count starts afresh at every mark).
struct MarkRecord {
    uint8_t value;
    uint64_t instruction;
    pcsim::Cpu::RangeCount range;
};

class MarkLog {
public:
    explicit MarkLog(Machine& machine) : machine_(machine)
    {
        machine.cpu().MapPort(0xE0, nullptr, [this](uint16_t, uint8_t value) {
            pcsim::Cpu& cpu = machine_.cpu();
            marks.push_back({value, cpu.Instructions(), cpu.RangeExecuted()});
            cpu.WatchRange(first_, last_);
        });
    }
    void Watch(uint32_t first, uint32_t last)
    {
        first_ = first;
        last_ = last;
        machine_.cpu().WatchRange(first, last);
    }
    // Instructions between the two marks of each marked call of this
    // function, in order.
    std::vector<uint64_t> Calls(uint8_t function) const
    {
        std::vector<uint64_t> spans;
        for (size_t i = 0; i + 1 < marks.size(); i += 2) {
            if (marks[i].value != marks[i + 1].value) Die("marks out of step");
            if (marks[i].value == function) spans.push_back(marks[i + 1].instruction - marks[i].instruction);
        }
        return spans;
    }
    // What the watched range counted inside the first marked call of this
    // function.
    pcsim::Cpu::RangeCount RangeInCall(uint8_t function) const
    {
        for (size_t i = 0; i + 1 < marks.size(); i += 2)
            if (marks[i].value == function) return marks[i + 1].range;
        Die("no marked call");
    }
    std::vector<MarkRecord> marks;

private:
    Machine& machine_;
    uint32_t first_ = 1, last_ = 0;
};

double Mean(const std::vector<uint64_t>& values)
{
    if (values.empty()) Die("no calls measured");
    double sum = 0;
    for (uint64_t v : values) sum += static_cast<double>(v);
    return sum / static_cast<double>(values.size());
}

std::string ScratchDrive()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/resident_bench_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) Die("no scratch directory");
    return name.data();
}

void RunOrDie(const pcsim::RunResult& result)
{
    if (!result.ok()) Die(result.message);
}

// The memory control block chain, one block a line, the program's own marked.
void PrintChain(Machine& machine, uint16_t psp)
{
    for (const pcsim::MemoryBlock& b : machine.dos().MemoryBlocks()) {
        const char* what = b.owner == 0 ? "free" : b.owner == 8 ? "DOS" : "";
        if (b.owner == psp) what = b.segment + 1 == psp ? "the program" : "another block of the program";
        std::printf("    %04X %c owner %04X %6u bytes %s\n", b.segment, b.type, b.owner, b.size * 16u, what);
    }
}

uint32_t ProgramBlockBytes(Machine& machine, uint16_t psp)
{
    for (const pcsim::MemoryBlock& b : machine.dos().MemoryBlocks())
        if (b.owner == psp && b.segment + 1 == psp) return b.size * 16u;
    Die("no program block");
}

bool g_all_met = true;

void Figure(const char* name, const std::string& value, bool met, const char* goal)
{
    std::printf("%-64s %-22s goal %-16s %s\n", name, value.c_str(), goal, met ? "met" : "NOT MET");
    g_all_met = g_all_met && met;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

struct Paths {
    std::string ostrum, ostrum_nm, kavrel, kavrel_nm, bench, foreground;
};

const uint8_t kNameless[] = {0x19, 0x30, 0x0E, 0x3E};

// The benchmark program's calls, alone or with the monitor resident.
struct MonitorRun {
    std::map<uint8_t, double> mean;  // per function
    pcsim::Cpu::RangeCount pause;    // the 8-tick pause inside the name call
    uint32_t block = 0;
};

MonitorRun RunMonitorBench(const Paths& paths, pcsim::Adapter adapter, bool with_monitor, bool print_chain)
{
    Settings settings;
    settings.adapter = adapter;
    settings.drive_c = ScratchDrive();
    Machine machine(settings);
    MarkLog log(machine);
    if (with_monitor) machine.dos().AddProgram(paths.ostrum);
    machine.dos().AddProgram(paths.bench);
    MonitorRun run;
    if (with_monitor) {
        RunOrDie(machine.RunUntil([&] { return machine.dos().Programs()[0].finished; }));
        uint16_t psp = machine.dos().Programs()[0].psp;
        Symbols symbols(paths.ostrum_nm);
        uint32_t delay = symbols.Address("_Z5Delays");
        log.Watch(pcsim::Linear(psp, static_cast<uint16_t>(delay)),
                  pcsim::Linear(psp, static_cast<uint16_t>(symbols.End(delay) - 1)));
        run.block = ProgramBlockBytes(machine, psp);
        if (print_chain) {
            std::printf("  memory chain in pcsim with the monitor resident:\n");
            PrintChain(machine, psp);
        }
    }
    RunOrDie(machine.Run());
    for (uint8_t f : kNameless) run.mean[f] = Mean(log.Calls(f));
    run.mean[0x3D] = Mean(log.Calls(0x3D));
    if (with_monitor) run.pause = log.RangeInCall(0x3D);
    if (print_chain) {
        std::string out = machine.dos().Programs().back().output;
        std::printf("  the benchmark program reads the chain: %s", out.c_str());
    }
    return run;
}

void MonitorFigures(const Paths& paths)
{
    MonitorRun vga_alone = RunMonitorBench(paths, pcsim::Adapter::Vga, false, false);
    MonitorRun vga = RunMonitorBench(paths, pcsim::Adapter::Vga, true, true);
    MonitorRun cga_alone = RunMonitorBench(paths, pcsim::Adapter::Cga, false, false);
    MonitorRun cga = RunMonitorBench(paths, pcsim::Adapter::Cga, true, false);

    Figure("ostrum: memory kept by function 31h (program block)", std::to_string(vga.block) + " bytes",
           vga.block <= 4096, "<= 4096");
    auto added = [](const MonitorRun& with, const MonitorRun& alone, const char* goal_text, double goal,
                    const char* name) {
        std::string each;
        double worst = 0;
        for (uint8_t f : kNameless) {
            double a = with.mean.at(f) - alone.mean.at(f);
            char part[32];
            std::snprintf(part, sizeof part, "%s%02Xh %.0f", each.empty() ? "" : ", ", f, a);
            each += part;
            if (a > worst) worst = a;
        }
        Figure(name, "max " + Number(worst), worst <= goal, goal_text);
        std::printf("    mean over 16 calls each: %s\n", each.c_str());
    };
    added(vga, vga_alone, "<= 400", 400, "ostrum: instructions added to a DOS call without a name (VGA)");
    added(cga, cga_alone, "<= 3500", 3500, "ostrum: the same on a CGA");
    uint64_t pause = vga.pause.executed ? vga.pause.last - vga.pause.first + 1 : 0;
    double name_call = vga.mean.at(0x3D) - vga_alone.mean.at(0x3D) - static_cast<double>(pause);
    Figure("ostrum: a file-name call (3Dh), less its 8-tick pause", Number(name_call), name_call <= 600,
           "<= 600");
    std::printf("    the pause: %llu instructions from the first of the delay routine to its return\n",
                static_cast<unsigned long long>(pause));
}

// The terminal's figures.  `alone` are the benchmark program's DOS calls
// without any resident program.
void TerminalFigures(const Paths& paths, const MonitorRun& alone)
{
    Settings settings;
    settings.serial_peers[0] = Settings::SerialPeerKind::Device;
    settings.drive_c = ScratchDrive();
    Machine machine(settings);
    MarkLog log(machine);
    pcsim::SerialPeer& peer = *machine.serial_peer(0);
    peer.Reply("ATZ\r", "OK");
    machine.dos().AddProgram(paths.kavrel);
    machine.dos().AddProgram(paths.bench);
    machine.dos().AddProgram(paths.foreground);
    RunOrDie(machine.RunUntil([&] { return machine.dos().Programs()[0].finished; }));
    uint16_t psp = machine.dos().Programs()[0].psp;
    uint32_t block = ProgramBlockBytes(machine, psp);
    std::printf("  memory chain in pcsim with the terminal resident:\n");
    PrintChain(machine, psp);
    RunOrDie(machine.RunUntil([&] {
        const auto& programs = machine.dos().Programs();
        return programs.size() >= 3 && programs[2].started;
    }));
    std::printf("  the benchmark program reads the chain: %s", machine.dos().Programs()[1].output.c_str());
    Figure("kavrel: memory kept (program block)", std::to_string(block) + " bytes", block <= 20480, "<= 20480");

    Symbols symbols(paths.kavrel_nm);
    auto watch_handler = [&](uint8_t vector) {
        pcsim::FarPointer entry = machine.Vector(vector);
        if (entry.segment != psp) Die("the vector does not lead into the terminal");
        log.Watch(entry.Linear(), pcsim::Linear(psp, static_cast<uint16_t>(symbols.End(entry.offset) - 1)));
    };

    // Popped down, over a program waiting for a key.
    RunOrDie(machine.RunTicks(10));
    double dos_call = 0;
    for (uint8_t f : kNameless) {
        double a = Mean(log.Calls(f)) - alone.mean.at(f);
        if (a > dos_call) dos_call = a;
    }
    watch_handler(0x08);
    RunOrDie(machine.RunTicks(100));
    double per_tick = static_cast<double>(machine.cpu().RangeExecuted().executed) / 100.0;
    watch_handler(0x09);
    machine.keyboard().Type("abcdefgh");
    RunOrDie(machine.RunUntil([&] { return machine.keyboard().Pending() == 0; }));
    RunOrDie(machine.RunTicks(2));
    double per_scan_code = static_cast<double>(machine.cpu().RangeExecuted().executed) / 16.0;
    char popped_down[64];
    std::snprintf(popped_down, sizeof popped_down, "%.2f / %.2f / %.2f", dos_call, per_tick, per_scan_code);
    Figure("kavrel: added to a DOS call / per tick / per scan code, popped down", popped_down,
           dos_call <= 7 && per_tick <= 5 && per_scan_code <= 133.0 / 16, "<= 7/5/8.31");

    // Text lines (CR LF) into the ring, popped down: every character stored.
    std::string text;
    for (int i = 0; i < 5; ++i) text += "Received line " + std::to_string(i) + ": the quick brown fox jumps.\r\n";
    watch_handler(0x0C);
    peer.Send(text);
    RunOrDie(machine.RunUntil([&] { return peer.SendPending() == 0; }));
    RunOrDie(machine.RunTicks(2));
    double per_character = static_cast<double>(machine.cpu().RangeExecuted().executed) / static_cast<double>(text.size());
    char per_character_text[16];
    std::snprintf(per_character_text, sizeof per_character_text, "%.2f", per_character);
    Figure("kavrel: serial receive interrupt, per stored character", per_character_text, per_character < 31.5,
           "< 31.5");
    std::printf("    mean over %zu characters of text lines, the line ends included\n", text.size());

    // Popped up, capturing, while lines arrive at 1,200 baud.
    auto type = [&](const char* keys, uint32_t ticks) {
        if (keys[0] == '{') machine.keyboard().Press(std::string(keys + 1, std::strlen(keys) - 2).c_str());
        else machine.keyboard().Type(keys);
        RunOrDie(machine.RunUntil([&] { return machine.keyboard().Pending() == 0; }));
        RunOrDie(machine.RunTicks(ticks));
    };
    type("{Alt-C}", 30);
    type("{Alt-L}", 10);
    type("bench.log\r", 40);
    std::string flood;
    for (int i = 1; i <= 60; ++i) flood += "line " + std::to_string(i) + " of the flood: the quick brown fox jumps\r\n";
    machine.cpu().WatchInterruptsOff(true);
    peer.Send(flood);
    RunOrDie(machine.RunUntil([&] { return peer.SendPending() == 0; }));
    RunOrDie(machine.RunTicks(20));
    pcsim::Cpu::InterruptsOffStretch longest = machine.cpu().LongestInterruptsOff();
    machine.cpu().WatchInterruptsOff(false);
    type("{Alt-L}", 40);
    std::ifstream captured(settings.drive_c + "/BENCH.LOG", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(captured)), std::istreambuf_iterator<char>());
    Figure("kavrel: longest interrupts-off stretch, receiving and capturing", Number(static_cast<double>(longest.instructions)),
           longest.instructions <= 38, "<= 38");
    std::printf("    from %05X to %05X (linear); %zu of %zu characters reached the capture file\n", longest.first,
                longest.last, file.size(), flood.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) Die("usage: resident_bench OSTRUM.COM OSTRUM.NM KAVREL.COM KAVREL.NM BENCHMON.COM FOREGND.COM");
    Paths paths{argv[1], argv[2], argv[3], argv[4], argv[5], argv[6]};
    MonitorFigures(paths);
    TerminalFigures(paths, RunMonitorBench(paths, pcsim::Adapter::Vga, false, false));
    std::printf(g_all_met ? "every goal met\n" : "some goals are not met\n");
    return 0;
}
