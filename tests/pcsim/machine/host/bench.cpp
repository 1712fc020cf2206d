// pcsim speed, three loops measured in the same run, each in emulated
// instructions per second of host time and as a share of the emulator
// library running a register-only loop bare (no hooks, no devices):
//   - a register-only loop, with the timer ticking;
//   - a program calling DOS in a loop (30h, 0Bh, 2Ch, 06h);
//   - the terminal popped up over the shell's prompt and idle.
// And, as `pcsim_bench --soak KAVREL.COM`, 30 minutes of emulated time of
// the terminal popped up and capturing while the host sends 128
// characters a second: the run must end in time, with the capture file
// holding what came.
//
//   pcsim_bench TICKS KAVREL.COM
//   pcsim_bench --soak KAVREL.COM
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcsim/chips/keyboard.h"
#include "pcsim/dos/dos.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"

namespace {

using namespace pcsim;
using Clock = std::chrono::steady_clock;

// ADD AX,BX; XOR DX,AX; INC BX; ROL SI,1; DEC CX; JNZ back: six
// instructions, 65536 times, then the outer DEC DI; JNZ and MOV CX,0.
const std::vector<uint8_t> kRegisterLoop = {
    0xB9, 0x00, 0x00,                          // MOV CX,0
    0x01, 0xD8, 0x31, 0xC2, 0x43, 0xD1, 0xC6,  // ADD AX,BX; XOR DX,AX; INC BX; ROL SI,1
    0x49, 0x75, 0xF6,                          // DEC CX; JNZ 03h
    0x4F, 0x75, 0xF0,                          // DEC DI; JNZ 00h
};
constexpr uint64_t kInnerInstructions = 6 * 65536 + 3;

[[noreturn]] void Die(const std::string& text)
{
    std::fprintf(stderr, "pcsim bench: %s\n", text.c_str());
    std::exit(1);
}

void RunOrDie(const RunResult& r)
{
    if (!r.ok()) Die(r.message);
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The library alone: the loop run to its end, DI times round.
double BareRate()
{
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) Die("the emulator library does not start");
    uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL);
    uc_mem_write(uc, 0x50000, kRegisterLoop.data(), kRegisterLoop.size());
    uint16_t cs = 0x5000, di = 400;
    uc_reg_write(uc, UC_X86_REG_CS, &cs);
    uc_reg_write(uc, UC_X86_REG_DI, &di);
    auto start = Clock::now();
    uc_err err = uc_emu_start(uc, 0x50000, 0x50000 + kRegisterLoop.size(), 0, 0);
    double seconds = Seconds(start);
    uc_close(uc);
    if (err != UC_ERR_OK) Die(std::string("the bare loop: ") + uc_strerror(err));
    return (kInnerInstructions * di) / seconds;
}

Settings Quiet()
{
    Settings settings;
    settings.record_port_traffic = false;
    settings.instruction_limit = 0;
    settings.tick_limit = 0;
    return settings;
}

// Emulated instructions per second over `ticks` more ticks.
double Rate(Machine& machine, uint32_t ticks)
{
    uint64_t before = machine.Instructions();
    auto start = Clock::now();
    RunOrDie(machine.RunTicks(ticks));
    return (machine.Instructions() - before) / Seconds(start);
}

double RegisterRate(uint32_t ticks)
{
    Machine machine(Quiet());
    Cpu& cpu = machine.cpu();
    std::vector<uint8_t> code = kRegisterLoop;
    code.push_back(0xEB);  // JMP back to 00h: for ever
    code.push_back(static_cast<uint8_t>(-static_cast<int>(code.size() + 1)));
    cpu.WriteBlock(Linear(0x5000, 0), code.data(), static_cast<uint32_t>(code.size()));
    for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) cpu.Set(r, 0x5000);
    cpu.Set32(Reg::SP, 0xFFF0);
    cpu.Set32(Reg::IP, 0);
    cpu.Set32(Reg::FLAGS, 0x0202);
    return Rate(machine, ticks);
}

std::string ScratchDrive()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pcsim_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) Die("no scratch directory");
    return pattern;
}

double DosCallRate(uint32_t ticks)
{
    Settings settings = Quiet();
    settings.drive_c = ScratchDrive();
    // 100h: MOV AH,30h; INT 21h; MOV AH,0Bh; INT 21h; MOV AH,2Ch; INT 21h;
    // MOV AX,06FFh... DL FFh; INT 21h; JMP 100h
    const uint8_t program[] = {0xB4, 0x30, 0xCD, 0x21, 0xB4, 0x0B, 0xCD, 0x21, 0xB4, 0x2C, 0xCD, 0x21,
                               0xB4, 0x06, 0xB2, 0xFF, 0xCD, 0x21, 0xEB, 0xEC};
    std::ofstream(settings.drive_c + "/CALLS.COM", std::ios::binary).write(reinterpret_cast<const char*>(program), sizeof program);
    Machine machine(settings);
    machine.dos().AddProgram(settings.drive_c + "/CALLS.COM");
    RunOrDie(machine.RunUntil([&] { return machine.dos().Programs()[0].started; }));
    RunOrDie(machine.RunTicks(10));
    double rate = Rate(machine, ticks);
    std::filesystem::remove_all(settings.drive_c);
    return rate;
}

// The terminal installed over the shell's prompt and popped up with Alt-C.
struct Terminal {
    Settings settings;
    std::unique_ptr<Machine> machine;

    explicit Terminal(const std::string& kavrel)
    {
        settings = Quiet();
        settings.drive_c = ScratchDrive();
        settings.serial_peers[0] = Settings::SerialPeerKind::Device;
        machine = std::make_unique<Machine>(settings);
        machine->serial_peer(0)->Reply("ATZ\r", "\r\nOK\r\n");
        machine->dos().AddProgram(kavrel);
        RunOrDie(machine->RunUntil([&] { return machine->dos().Programs()[0].finished; }));
        RunOrDie(machine->RunTicks(20));
        Keys("{Alt-C}", 30);
    }
    ~Terminal() { std::filesystem::remove_all(settings.drive_c); }

    void Keys(const char* keys, uint32_t ticks)
    {
        if (!machine->keyboard().TypeScript(keys)) Die(std::string("bad keys ") + keys);
        RunOrDie(machine->RunUntil([&] { return machine->keyboard().Pending() == 0; }));
        RunOrDie(machine->RunTicks(ticks));
    }
};

double PoppedUpRate(const std::string& kavrel, uint32_t ticks)
{
    Terminal terminal(kavrel);
    return Rate(*terminal.machine, ticks);
}

void Line(const char* what, double rate, double bare, double registers)
{
    std::printf("pcsim: %-34s %7.1f M emulated instructions per second, %.3f of the bare library loop, %.3f of the register loop\n",
                what, rate / 1e6, rate / bare, rate / registers);
}

int Soak(const std::string& kavrel)
{
    constexpr uint32_t kTicks = 30 * 60 * 182 / 10;  // 30 minutes
    Terminal terminal(kavrel);
    terminal.Keys("{Alt-L}", 10);
    terminal.Keys("SOAK.LOG{Enter}", 20);
    SerialPeer& host = *terminal.machine->serial_peer(0);
    // 128 characters a second: 64 every 9.1 ticks, lines of text.
    std::string stream;
    uint64_t sent = 0;
    uint64_t first = terminal.machine->Ticks();
    auto start = Clock::now();
    for (uint32_t slice = 0; slice * 91 / 10 < kTicks; ++slice) {
        std::string chunk;
        while (chunk.size() < 64) chunk += "line " + std::to_string(sent + chunk.size()) + " of the stream\r\n";
        chunk.resize(64);
        host.SendAtTick(first + slice * 91 / 10, chunk);
        stream += chunk;
        sent += chunk.size();
    }
    RunResult r = terminal.machine->RunTicks(kTicks);
    double seconds = Seconds(start);
    if (!r.ok()) Die("the soak stopped after " + std::to_string(terminal.machine->Ticks() - first) + " ticks: " + r.message);
    terminal.Keys("{Alt-L}", 20);
    std::ifstream in(terminal.settings.drive_c + "/SOAK.LOG", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t captured = file.size();
    // What the line carried in the time, in order and whole: at 1200 baud
    // 120 characters a second, less the start.
    if (captured < 120ull * 1790 || stream.compare(0, file.size(), file) != 0)
        Die("the capture file holds " + std::to_string(captured) + " characters, not the stream as it came");
    std::printf("pcsim soak: 30 minutes of emulated time (%u ticks) popped up and capturing at 128 characters a second: "
                "%llu characters sent, %llu captured (the line carries 120 a second), %.1f s of host time\n",
                kTicks, static_cast<unsigned long long>(sent), static_cast<unsigned long long>(captured), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--soak") return Soak(argv[2]);
    if (argc != 3) Die("usage: pcsim_bench TICKS KAVREL.COM | pcsim_bench --soak KAVREL.COM");
    uint32_t ticks = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
    double bare = BareRate();
    double registers = RegisterRate(ticks);
    double calls = DosCallRate(ticks);
    double popped = PoppedUpRate(argv[2], ticks);
    std::printf("pcsim: the bare library loop (no hooks, no devices): %.1f M instructions per second\n", bare / 1e6);
    Line("register loop", registers, bare, registers);
    Line("DOS calls (30h, 0Bh, 2Ch, 06h)", calls, bare, registers);
    Line("terminal popped up and idle", popped, bare, registers);
    return 0;
}
