// The kernel's loader: the image in its segment, the tables DOS keeps
// there (list of lists, system file table, current directory structure),
// the interrupt vectors, the errors of 59h, and the public face.  The
// int 21h functions themselves run in engine.cpp.
#include "pcsim/dos/dos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "pcsim/dos/kernel.h"
#include "pcsim/cpu.h"
#include "pcsim/settings.h"

extern "C" const unsigned char firmware_dos_kernel[], firmware_dos_kernel_end[];

namespace pcsim {

using namespace dos;

namespace {

// Where the DOS data segment's host-built tables go, past the image.
constexpr uint16_t kSftEntries = 40;
constexpr uint16_t kLastDrive = 5;
// The DOS data segment is 64 KB: the first memory control block follows it,
// so the segment holds nothing but DOS.
constexpr uint16_t kKernelParagraphs = 0x1000;

}  // namespace

Dos::Kernel::Kernel(Cpu& c, const Settings& s) : cpu(c), settings(s)
{
    trace = std::getenv("PCSIM_DOS_TRACE") != nullptr;
    year = settings.power_on_time.year;
    month = settings.power_on_time.month;
    day = settings.power_on_time.day;
    disk = dos::DiskSpace(settings.disk_free_bytes);
    LoadImage();
    BuildTables();
    InstallVectors();
    StartShell();
    Boot();

    cpu.SetTrap(kTrapStart, [this] { OnStart(); });
    cpu.SetTrap(kTrapResume, [this] { OnResume(); });
    cpu.SetTrap(kTrapQuick, [this] { OnQuick(); });
    cpu.SetTrap(kTrapPoll, [this] { OnPoll(); });
    cpu.SetTrap(kTrapShell, [this] { OnShell(); });
    cpu.SetTrap(kTrapLine, [this] { OnLine(); });
    cpu.SetTrap(kTrapShellNext, [this] { OnShellNext(); });
    cpu.SetTrap(kTrapFail, [this] { OnFail(); });
    cpu.SetTrap(kTrapReenter, [this] { OnReenter(); });
    cpu.SetTrap(kTrapAbsDisk, [this] { cpu.Set(Reg::CX, static_cast<uint16_t>(settings.disk_busy_ticks)); });
}

void Dos::Kernel::LoadImage()
{
    size_t size = static_cast<size_t>(firmware_dos_kernel_end - firmware_dos_kernel);
    if (size < 0x40 || firmware_dos_kernel[0] != 'D' || firmware_dos_kernel[1] != 'O')
        throw std::runtime_error("pcsim: the DOS kernel image is damaged");
    // Zero the whole DOS segment first so that nothing else lies in it.
    std::vector<uint8_t> zero(kKernelParagraphs * 16u, 0);
    cpu.WriteBlock(KLinear(0), zero.data(), static_cast<uint32_t>(zero.size()));
    cpu.WriteBlock(KLinear(0), firmware_dos_kernel, static_cast<uint32_t>(size));
    cpu.AddTrapRegion(KLinear(0), KLinear(off(header::kCodeEnd)));

    indos_off = off(header::kInDos);
    break_flag_off = off(header::kBreakFlag);
    prompt_poll_off = off(header::kPromptPoll);
    break_exit_off = off(header::kBreakExit);
    // DOS 3 and later keep the critical-error flag just before InDOS, DOS 2
    // just after it; the wait loop's compare reads the version's flag.
    error_mode_off = Version() == 2 ? off(header::kErrorModeV2) : off(header::kErrorMode);
    uint16_t check = off(header::kWaitCheck);
    cpu.Write16(KLinear(check + 2), error_mode_off);
    cpu.Write8(KLinear(off(header::kInt24Action)), Version() >= 3 && !(Version() == 3 && settings.dos_minor == 0) ? 3 : 0);

    if (Version() == 2) {
        switch (settings.dos2_image) {
        case Dos2Image::WithPattern:
            break;
        case Dos2Image::WithoutPattern: {
            // The same test written as TEST BYTE [flag],0FFh: no compare
            // instruction stands before the int 28h.
            const uint8_t test[5] = {0xF6, 0x06, static_cast<uint8_t>(error_mode_off), static_cast<uint8_t>(error_mode_off >> 8), 0xFF};
            cpu.WriteBlock(KLinear(check), test, 5);
            break;
        }
        case Dos2Image::NearMissFirst: {
            // An earlier int 28h whose compare stands one byte too far back
            // (and names a different byte).
            uint16_t decoy = break_flag_off;
            const uint8_t near_miss[10] = {0x80, 0x3E, static_cast<uint8_t>(decoy), static_cast<uint8_t>(decoy >> 8), 0x00,
                                           0x90, 0x75, 0x02, 0xCD, 0x28};
            cpu.WriteBlock(KLinear(off(header::kPatchArea)), near_miss, 10);
            break;
        }
        }
    }
}

void Dos::Kernel::BuildTables()
{
    uint16_t image_end = off(header::kImageEnd);
    uint16_t at = static_cast<uint16_t>((image_end + 15) & ~15);

    // List of lists, with the first memory control block in the word before.
    lol_off = static_cast<uint16_t>(at + 2);
    at = static_cast<uint16_t>(at + 0x70);
    nul_off = static_cast<uint16_t>(lol_off + 0x22);
    sft_off = at;
    at = static_cast<uint16_t>(at + 6 + kSftEntries * kSftEntrySize);
    at = static_cast<uint16_t>((at + 15) & ~15);
    cds_off = at;
    at = static_cast<uint16_t>(at + kLastDrive * kCdsEntrySize);

    arena.Attach(cpu, static_cast<uint16_t>(kseg + kKernelParagraphs), Version(), settings.upper_memory);
    uint32_t lol = KLinear(lol_off);
    cpu.Write16(lol - 2, arena.First());
    cpu.Write16(lol + 0x04, sft_off);
    cpu.Write16(lol + 0x06, kseg);
    cpu.Write32(lol + 0x08, 0xFFFFFFFF);   // clock device: none apart
    cpu.Write16(lol + 0x0C, nul_off);      // console device: the NUL header stands in
    cpu.Write16(lol + 0x0E, kseg);
    cpu.Write16(lol + 0x10, 512);          // largest sector
    cpu.Write16(lol + 0x16, cds_off);
    cpu.Write16(lol + 0x18, kseg);
    cpu.Write8(lol + 0x20, 3);             // block devices
    cpu.Write8(lol + 0x21, kLastDrive);
    // DOS 5: the first upper block's control block (the one at 9FFFh), or
    // FFFFh without upper memory.
    if (Version() >= 5) cpu.Write16(lol + 0x66, arena.HasUpperMemory() ? 0x9FFF : 0xFFFF);
    // NUL device header: next = FFFF:FFFF, attribute 8004h, name.
    cpu.Write32(KLinear(nul_off), 0xFFFFFFFF);
    cpu.Write16(KLinear(nul_off + 4), 0x8004);
    cpu.WriteBlock(KLinear(nul_off + 10), "NUL     ", 8);
    // The printer's header, which int 24h is shown for its errors.
    prn_header_off = static_cast<uint16_t>(lol_off + 0x40);
    cpu.Write32(KLinear(prn_header_off), 0xFFFFFFFF);
    cpu.Write16(KLinear(prn_header_off + 4), 0xA0C0);
    cpu.WriteBlock(KLinear(prn_header_off + 10), "PRN     ", 8);

    // System file table: one block of kSftEntries.
    cpu.Write32(KLinear(sft_off), 0xFFFFFFFF);
    cpu.Write16(KLinear(sft_off + 4), kSftEntries);
    sft.Attach(cpu, KLinear(static_cast<uint16_t>(sft_off + 6)), kSftEntries);

    // Current directory structure: C: is the only valid drive.
    for (uint16_t d = 0; d < kLastDrive; ++d) {
        uint32_t e = KLinear(static_cast<uint16_t>(cds_off + d * kCdsEntrySize));
        char path[4] = {static_cast<char>('A' + d), ':', '\\', 0};
        cpu.WriteBlock(e, path, 4);
        cpu.Write16(e + 0x43, d == 2 ? 0x4000 : 0);  // physical drive
        cpu.Write16(e + 0x4F, 2);                     // backslash offset
    }
    drive.Attach(cpu, KLinear(static_cast<uint16_t>(cds_off + 2 * kCdsEntrySize)), settings.drive_c);

    // The standard devices: AUX (0), CON (1), PRN (2).
    auto device = [&](int i, Device dev, const char* name, uint16_t info) {
        OpenFile f;
        f.device = dev;
        f.name = name;
        f.mode = 2;
        f.device_info = info;
        sft.Put(i, f);
    };
    device(0, Device::Aux, "AUX", 0x80C0);
    device(1, Device::Con, "CON", 0x80D3);
    device(2, Device::Prn, "PRN", 0xA8C0);
}

void Dos::Kernel::InstallVectors()
{
    auto set = [&](uint8_t n, uint16_t header_offset) {
        WriteVector(cpu, n, {kseg, off(header_offset)});
    };
    set(0x20, header::kInt20);
    set(0x21, header::kInt21);
    set(0x22, header::kInt22);
    set(0x23, header::kInt23);
    set(0x24, header::kInt24);
    set(0x25, header::kInt25);
    set(0x26, header::kInt26);
    set(0x27, header::kInt27);
    set(0x28, header::kInt28);
    set(0x29, header::kInt29);
    for (uint8_t n = 0x2A; n <= 0x2E; ++n) set(n, header::kInt28);  // IRET
    set(0x2F, header::kInt2F);
    set(0x1B, header::kInt1B);
}

void Dos::Kernel::Boot()
{
    EnterShell(header::kShell);
}

void Dos::Kernel::EnterShell(uint16_t entry)
{
    cpu.Set(Reg::CS, kseg);
    cpu.Set32(Reg::IP, off(entry));
    uint16_t shell = processes.Shell();
    cpu.Set(Reg::SS, shell);
    cpu.Set32(Reg::SP, kShellStackTop);
    cpu.Set(Reg::DS, shell);
    cpu.Set(Reg::ES, shell);
    cpu.Set32(Reg::FLAGS, 0x0202);
    processes.BackToShell();
    dta_seg = shell;
    dta_off = 0x80;
    SetInDos(0);
}

Frame Dos::Kernel::CurrentFrame() const
{
    return Frame::At(cpu, cpu.Get(Reg::SS), cpu.Get(Reg::SP));
}

uint32_t Dos::Kernel::Ticks() const
{
    return cpu.Read32(0x46C);
}

void Dos::Kernel::SetError(uint16_t error)
{
    last_error = error;
    switch (error) {
    case kFileNotFound: case kPathNotFound: case kNoMoreFiles: case kInvalidDrive:
        error_class = 8; error_action = 3; error_locus = 2; break;
    case kTooManyOpenFiles:
        error_class = 1; error_action = 4; error_locus = 1; break;
    case kAccessDenied: case kCurrentDirectory:
        error_class = 3; error_action = 3; error_locus = 2; break;
    case kArenaTrashed:
        error_class = 7; error_action = 5; error_locus = 5; break;
    case kNotEnoughMemory:
        error_class = 1; error_action = 4; error_locus = 5; break;
    case kInvalidBlock:
        error_class = 7; error_action = 4; error_locus = 5; break;
    case kFileExists:
        error_class = 12; error_action = 3; error_locus = 2; break;
    default:
        error_class = 7; error_action = 4; error_locus = 1; break;
    }
}

End Dos::Kernel::Fail(const Frame& f, uint16_t error)
{
    SetError(error);
    f.Set(kAX, error);
    f.SetCarry(true);
    return End::Done;
}

End Dos::Kernel::Succeed(const Frame& f)
{
    f.SetCarry(false);
    return End::Done;
}

// ---------------------------------------------------------------------------
// The public face.

Dos::Dos(Cpu& cpu, const Settings& settings) : kernel_(std::make_unique<Kernel>(cpu, settings)) {}
Dos::~Dos() = default;

void Dos::AddProgram(const std::string& host_path)
{
    ProgramRun run;
    run.host_path = host_path;
    std::string base = host_path.substr(host_path.find_last_of('/') + 1);
    std::string name, ext;
    size_t dot = base.find_last_of('.');
    name = base.substr(0, dot);
    if (dot != std::string::npos) ext = base.substr(dot + 1);
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    std::string dos = name + (ext.empty() ? "" : "." + ext);
    for (auto& ch : dos) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    run.dos_name = "C:\\" + dos;
    kernel_->processes.Queue(run);
    kernel_->stop_sent = false;
}

const std::vector<ProgramRun>& Dos::Programs() const { return kernel_->processes.Runs(); }

std::string Dos::StandardOutput() const
{
    return kernel_->processes.Output();
}

bool Dos::ShellExited() const { return kernel_->shell_exited; }

bool Dos::AllProgramsDone() const
{
    for (auto& run : kernel_->processes.Runs())
        if (!run.finished) return false;
    return true;
}

std::vector<MemoryBlock> Dos::MemoryBlocks() const
{
    return kernel_->arena.Blocks();
}
uint16_t Dos::FirstMcb() const { return kernel_->arena.First(); }
uint32_t Dos::ListOfLists() const { return kernel_->KLinear(kernel_->lol_off); }
bool Dos::UpperMemoryLinked() const { return kernel_->arena.UpperLinked(); }
uint16_t Dos::AllocationStrategy() const { return kernel_->arena.Strategy(); }
uint16_t Dos::CurrentPsp() const { return kernel_->processes.Current(); }
uint16_t Dos::ShellPsp() const { return kernel_->processes.Shell(); }
uint16_t Dos::KernelSegment() const { return kernel_->kseg; }
uint16_t Dos::InDosOffset() const { return kernel_->indos_off; }
uint32_t Dos::InDosAddress() const { return kernel_->KLinear(kernel_->indos_off); }
uint8_t Dos::InDos() const { return kernel_->GetInDos(); }
uint16_t Dos::CriticalErrorOffset() const { return kernel_->error_mode_off; }
void Dos::Boot() { kernel_->Boot(); }

}  // namespace pcsim
