// The host side of the shell: what its loop runs next.  The shell is an
// ordinary process (its own PSP and environment); it starts each queued
// program with 4Bh and, when the machine asks for it, first sits at its
// prompt reading a line with 0Ah, so that resident programs see DOS idle
// there.  The line it "reads" is the program's name, typed once the prompt
// time has passed.
#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

void WriteText(Cpu& cpu, uint16_t seg, uint16_t off, const std::string& text)
{
    cpu.WriteBlock(Linear(seg, off), text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

void Dos::Kernel::PrepareExec()
{
    uint16_t psp = shell_psp;
    pending_run = static_cast<int>(queue.front());
    queue.pop_front();
    ProgramRun& run = runs[pending_run];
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
    bool queued = !queue.empty();
    if (queued && settings.prompt_ticks == 0) {
        PrepareExec();
        cpu.Set(Reg::AX, 1);
        return;
    }
    if (!queued && !stop_sent) {
        // Everything queued has run: the machine stops here, and goes on
        // at the prompt when it runs again.
        stop_sent = true;
        cpu.RequestStop();
    }
    std::string prompt = "C:\\" + cwd + ">$";
    WriteText(cpu, shell_psp, kShellPrompt, prompt);
    cpu.Write8(Linear(shell_psp, kShellInput), 128);
    cpu.Write8(Linear(shell_psp, kShellInput + 1), 0);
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
    if (!queue.empty()) {
        PrepareExec();
        cpu.Set(Reg::AX, 1);
    } else {
        cpu.Set(Reg::AX, 0);
    }
}

void Dos::Kernel::OnFail()
{
    uint16_t error = cpu.Get(Reg::AX);
    if (pending_run >= 0 && pending_run < static_cast<int>(runs.size())) {
        ProgramRun& run = runs[pending_run];
        run.load_error = error;
        run.finished = true;
    }
    pending_run = -1;
}

void Dos::Kernel::OnReenter()
{
    // The shell starts its loop afresh on its own stack.
    while (processes.size() > 1) processes.pop_back();
    EnterShell(header::kShellLoop);
    cpu.Write8(KLinear(prompt_poll_off), 0);
    prompt_active = false;
}

}  // namespace pcsim
