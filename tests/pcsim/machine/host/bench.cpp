// pcsim speed: runs a busy loop (arithmetic, memory, calls, with the timer
// ticking) for a number of ticks and prints emulated instructions per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pcsim/machine.h"

extern "C" const unsigned char machine_snippets[], machine_snippets_end[];

int main(int argc, char** argv)
{
    using namespace pcsim;
    uint32_t ticks = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 500;
    Settings settings;
    settings.record_port_traffic = false;
    Machine machine(settings);
    Cpu& cpu = machine.cpu();
    const uint16_t segment = 0x6000;
    cpu.WriteBlock(Linear(segment, 0), machine_snippets, static_cast<uint32_t>(machine_snippets_end - machine_snippets));
    for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) cpu.Set(r, segment);
    cpu.Set32(Reg::SP, 0xFFF0);
    const int kBusyLoop = 10;
    cpu.Set32(Reg::IP, machine_snippets[2 * kBusyLoop] | machine_snippets[2 * kBusyLoop + 1] << 8);
    cpu.Set32(Reg::FLAGS, 0x0002);

    auto start = std::chrono::steady_clock::now();
    RunResult result = machine.RunTicks(ticks);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok()) {
        std::fprintf(stderr, "pcsim bench: %s\n", result.message.c_str());
        return 1;
    }
    double per_second = machine.Instructions() / seconds;
    std::printf("pcsim: %u ticks, %llu instructions in %.3f s: %.1f million emulated instructions per second "
                "(%.0f ticks per second at %u instructions per tick)\n",
                ticks, static_cast<unsigned long long>(machine.Instructions()), seconds, per_second / 1e6,
                per_second / machine.InstructionsPerTick(), machine.InstructionsPerTick());
    return 0;
}
