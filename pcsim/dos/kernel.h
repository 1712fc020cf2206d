// The DOS kernel's host side: the state that real DOS keeps in its data
// segment (memory arena, processes, system file table, current directory,
// DTA) and the services that the emulated int 21h entry hands over.
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pcsim/cpu.h"
#include "pcsim/dos/dos.h"
#include "pcsim/firmware/interface.h"
#include "pcsim/settings.h"

namespace pcsim {

class Machine;

namespace dos {

// Trap numbers of the kernel image (firmware/interface.h).
enum Trap : uint16_t {
    kTrapStart = TRAP_DOS_START, kTrapResume = TRAP_DOS_RESUME, kTrapQuick = TRAP_DOS_QUICK,
    kTrapPoll = TRAP_DOS_POLL, kTrapShell = TRAP_DOS_SHELL, kTrapLine = TRAP_DOS_LINE, kTrapFail = TRAP_DOS_FAIL,
    kTrapAbsDisk = TRAP_DOS_ABSDISK, kTrapReenter = TRAP_DOS_REENTER, kTrapShellNext = TRAP_DOS_SHELL_NEXT,
};

// What the emulated code does next (SI after a trap).
enum Action : uint16_t {
    kDone = DOS_ACTION_DONE, kInt10 = DOS_ACTION_INT10, kInt16 = DOS_ACTION_INT16, kInt14 = DOS_ACTION_INT14,
    kInt17 = DOS_ACTION_INT17, kWaitKey = DOS_ACTION_WAIT_KEY, kBusy = DOS_ACTION_BUSY, kBreak = DOS_ACTION_BREAK,
    kCritical = DOS_ACTION_CRITICAL,
};

// Results of the host's steps besides an action: the host moved CS:IP
// itself (a program was started), or a check passed and the step goes on.
constexpr uint16_t kLaunched = 0xFFFE;
constexpr uint16_t kProceed = 0xFFFF;

// Offsets in the kernel image's header table.
namespace header {
constexpr uint16_t kInt21 = DOS_HEADER_INT21, kInt20 = DOS_HEADER_INT20, kInt22 = DOS_HEADER_INT22,
                   kInt23 = DOS_HEADER_INT23, kInt24 = DOS_HEADER_INT24, kInt25 = DOS_HEADER_INT25,
                   kInt26 = DOS_HEADER_INT26, kInt27 = DOS_HEADER_INT27, kInt28 = DOS_HEADER_INT28,
                   kInt29 = DOS_HEADER_INT29, kInt2F = DOS_HEADER_INT2F, kInt1B = DOS_HEADER_INT1B,
                   kShell = DOS_HEADER_SHELL, kWaitCheck = DOS_HEADER_WAIT_CHECK, kPatchArea = DOS_HEADER_PATCH_AREA,
                   kInDos = DOS_HEADER_INDOS, kErrorMode = DOS_HEADER_ERROR_MODE, kErrorModeV2 = DOS_HEADER_ERROR_MODE_V2,
                   kBreakFlag = DOS_HEADER_BREAK_FLAG, kPromptPoll = DOS_HEADER_PROMPT_POLL,
                   kBreakExit = DOS_HEADER_BREAK_EXIT, kInt24Action = DOS_HEADER_INT24_ACTION,
                   kCodeEnd = DOS_HEADER_CODE_END, kImageEnd = DOS_HEADER_IMAGE_END, kShellLoop = DOS_HEADER_SHELL_LOOP;
}

// The shell's data in its PSP segment (same offsets as the kernel image).
constexpr uint16_t kShellParams = DOS_SHELL_PARAMS, kShellFile = DOS_SHELL_FILE, kShellTail = 0x160,
                   kShellPrompt = DOS_SHELL_PROMPT, kShellInput = DOS_SHELL_INPUT, kShellStackTop = 0x800,
                   kShellParagraphs = 0x80;

// DOS error codes.
enum Error : uint16_t {
    kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4,
    kAccessDenied = 5, kInvalidHandle = 6, kArenaTrashed = 7, kNotEnoughMemory = 8,
    kInvalidBlock = 9, kBadEnvironment = 10, kBadFormat = 11, kInvalidAccess = 12,
    kInvalidData = 13, kInvalidDrive = 15, kCurrentDirectory = 16, kNotSameDevice = 17,
    kNoMoreFiles = 18, kFileExists = 80,
};

// The registers the caller left in the frame on its stack.
enum Slot { kAX, kBX, kCX, kDX, kSI, kDI, kBP, kDS, kES, kIP, kCS, kFLAGS };

struct Frame {
    Cpu* cpu = nullptr;
    uint32_t base = 0;  // linear address of the saved AX
    uint16_t Get(Slot s) const { return cpu->Read16(base + 2u * s); }
    void Set(Slot s, uint16_t v) const { cpu->Write16(base + 2u * s, v); }
    uint8_t High(Slot s) const { return static_cast<uint8_t>(Get(s) >> 8); }
    uint8_t Low(Slot s) const { return static_cast<uint8_t>(Get(s)); }
    void SetLow(Slot s, uint8_t v) const { Set(s, static_cast<uint16_t>((Get(s) & 0xFF00) | v)); }
    void SetHigh(Slot s, uint8_t v) const { Set(s, static_cast<uint16_t>((Get(s) & 0x00FF) | (v << 8))); }
    void SetCarry(bool on) const { Set(kFLAGS, static_cast<uint16_t>(on ? Get(kFLAGS) | flag::CF : Get(kFLAGS) & ~flag::CF)); }
    void SetZero(bool on) const { Set(kFLAGS, static_cast<uint16_t>(on ? Get(kFLAGS) | flag::ZF : Get(kFLAGS) & ~flag::ZF)); }
};

enum class Device : uint8_t { None, File, Con, Aux, Prn, Nul };

// One entry of the system file table.
struct OpenFile {
    int refs = 0;
    Device device = Device::None;
    int fd = -1;
    std::string host_path;
    std::string name;         // "NAME.EXT"
    uint16_t mode = 0;        // open mode as given (access in bits 0-2)
    uint32_t position = 0;
    uint8_t attribute = 0;
    bool written = false;
    uint16_t owner = 0;       // PSP that opened it
    uint16_t device_info = 0; // for devices: their information word
};

// A pending character sent to a device by the current call.
struct Output {
    uint8_t ch;
    Device device;
};

// The state of one int 21h call that goes in and out of emulated code.
struct Call {
    uint8_t function = 0;
    uint8_t al = 0;
    int step = 0;
    std::deque<Output> out;
    bool have_result = false;
    uint16_t result_ax = 0;
    uint16_t result_flags = 0;
    bool busy_done = false;
    bool writing = false;      // the emulated code is sending a character of `out`
    bool printing = false;     // ... to the printer, whose status counts
    uint8_t printed = 0;       // the character being printed
    uint8_t critical = 0;      // a device error waiting for int 24h (its DOS error code)
    bool in_critical = false;  // int 24h is running
    bool aborted = false;      // int 24h answered "abort"
    bool failed = false;       // int 24h answered "fail"
    bool finished = false;     // results are in the frame; output may still be going out
    int bstep = 0;             // progress of the Ctrl-C check (10 = passed)
    bool line_done = false;
    bool broke = false;
    // character input
    bool prompt = false;
    std::string line;
    std::string templ;         // the line that F1 and F3 copy from
    size_t template_at = 0;
    uint8_t max = 0;
    uint32_t count = 0;       // bytes moved so far (3Fh/40h)
    bool pending_write = false;
};

struct Process {
    uint16_t psp = 0;
    int run = -1;                // index into runs, -1 for the shell
    uint16_t saved_dta_seg = 0, saved_dta_off = 0;  // the parent's DTA while this one runs
};

// An open directory search (4Eh/4Fh), named by a number in the DTA.
struct Search {
    std::string host_dir;
    bool root = false;
};

struct Entry {
    std::string name;   // "NAME.EXT" on the DOS side
    std::string host;   // name on the host
    uint8_t attribute = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
};

struct Resolved {
    uint16_t error = 0;
    std::string host;       // full host path (for an existing parent directory)
    std::string dos;        // "C:\DIR\NAME.EXT"
    std::string name;       // last component, "NAME.EXT"
    std::string host_dir;   // host directory holding it
    bool exists = false;
    bool is_dir = false;
    Device device = Device::None;
    bool wildcard = false;
};

// Names and times as DOS keeps them (files.cpp).
// The 11-character FCB form of a name or a pattern ('*' fills with '?').
std::string FcbForm(const std::string& name);
// True when the FCB-form `name` matches the FCB-form `pattern`.
bool MatchFcb(const std::string& pattern, const std::string& name);
// A host time as DOS's packed time and date (1 January 1980 for earlier ones).
void DosStamp(time_t when, uint16_t& time, uint16_t& date);

}  // namespace dos

struct Dos::Kernel {
    Kernel(Machine& machine);

    Machine& machine;
    Cpu& cpu;
    const Settings& settings;

    uint16_t kseg = 0x0070;
    bool trace = false;           // PCSIM_DOS_TRACE: every call on stderr
    uint16_t off(uint16_t header_offset) const { return cpu.Read16(Linear(kseg, header_offset)); }
    uint32_t KLinear(uint16_t offset) const { return Linear(kseg, offset); }
    uint16_t indos_off = 0, error_mode_off = 0, break_flag_off = 0, prompt_poll_off = 0, break_exit_off = 0;
    uint16_t lol_off = 0, sft_off = 0, cds_off = 0, nul_off = 0, prn_header_off = 0;
    uint16_t first_mcb = 0;
    uint16_t current_psp = 0;
    uint16_t shell_psp = 0;
    uint16_t dta_seg = 0, dta_off = 0;
    uint16_t last_error = 0;
    uint8_t error_class = 0, error_action = 0, error_locus = 0;
    uint16_t last_exit = 0;       // for 4Dh: type in AH, code in AL
    bool break_on = false;        // 33h
    uint16_t strategy = 0;        // 58h: 0 first fit, 1 best fit, 2 last fit
    uint8_t pending_scan = 0;     // second half of an extended key for 01h/07h/08h
    std::string con_line;         // what a CON read has left over
    std::string last_con_line;    // the template of the next CON read
    uint8_t verify = 0;
    uint16_t year = 1994;
    uint8_t month = 1, day = 1;
    uint32_t last_tick_seen = 0;
    uint32_t disk_free = 0;
    std::string cwd;              // "" = root, else "DIR\SUB"

    std::vector<dos::OpenFile> sft;
    std::map<uint32_t, dos::Call> calls;     // by frame address
    std::vector<dos::Process> processes;     // the chain of running programs, shell first
    std::vector<ProgramRun> runs;
    std::deque<size_t> queue;     // runs the shell has yet to start
    std::string all_output;       // standard output of every program, in order
    int pending_run = -1;         // the queued program the shell is about to start
    bool stop_sent = false;
    bool prompt_active = false;
    uint32_t prompt_start = 0;
    std::string prompt_keys;
    std::vector<dos::Search> searches;

    // --- dos.cpp: loading, traps, dispatch
    void LoadImage();
    void InstallVectors();
    void BuildTables();
    void Boot();
    // The shell's stack, PSP and DTA current, and CS:IP at one of its entries.
    void EnterShell(uint16_t entry);
    void OnStart();
    void OnResume();
    void OnQuick();
    void OnPoll();
    void Continue(const dos::Frame& f, dos::Call& c);
    dos::Frame CurrentFrame() const;
    uint8_t Version() const { return settings.dos_major; }
    void Fail(const dos::Frame& f, uint16_t error);
    void Succeed(const dos::Frame& f);
    void SetError(uint16_t error);
    bool IsDiskFunction(uint8_t function, uint8_t al, const dos::Frame& f) const;
    uint32_t Ticks() const;
    void SetInDos(uint8_t v) { cpu.Write8(KLinear(indos_off), v); }
    uint8_t GetInDos() const { return cpu.Read8(KLinear(indos_off)); }
    // Runs one function; returns the next action (kDone when finished).
    uint16_t Execute(const dos::Frame& f, dos::Call& c);
    uint16_t ExecuteMisc(const dos::Frame& f, dos::Call& c, bool& handled);

    // --- memory.cpp
    bool McbOk(uint16_t mcb) const;
    uint16_t Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest, bool largest_block = false);
    uint16_t FreeBlock(uint16_t segment);
    uint16_t Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
    void MergeFree();
    void FreeOwnedBy(uint16_t psp);
    void SetMcbName(uint16_t mcb, const std::string& name);
    std::vector<MemoryBlock> Blocks() const;

    // --- process.cpp
    uint16_t Exec(const dos::Frame& f);
    void Terminate(const dos::Frame& f, uint8_t code, uint8_t type, uint16_t keep_paragraphs);
    void BuildPsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env);
    uint16_t BuildEnvironment(uint16_t source_env, const std::string& program, uint16_t& error);
    void StartShell();
    uint16_t JftSize(uint16_t psp) const;
    uint32_t JftAddress(uint16_t psp) const;
    ProgramRun* CurrentRun();
    void Record(const std::string& text);

    // --- files.cpp
    dos::Resolved Resolve(const std::string& path, bool want_dir = false);
    uint16_t OpenHandle(uint16_t sft_index, uint16_t& handle);
    int SftForHandle(uint16_t handle) const;
    int NewSft();
    void CloseSft(int index);
    void ReleaseHandle(uint16_t psp, uint16_t handle);
    void MirrorSft(int index);
    uint8_t Attributes(const std::string& host_dir, const std::string& name, bool is_dir, bool writable);
    void SetAttributes(const std::string& host_dir, const std::string& name, uint8_t attr);
    void ForgetAttributes(const std::string& host_dir, const std::string& name);
    std::vector<dos::Entry> List(const std::string& host_dir, bool root);
    uint16_t ExecuteFile(const dos::Frame& f, dos::Call& c, bool& handled);
    uint16_t FindNext(const dos::Frame& f, uint32_t dta_address);
    std::string ReadDosString(uint16_t seg, uint16_t off) const;
    uint16_t WriteFile(dos::OpenFile& file, uint32_t address, uint16_t count, uint16_t& written);

    // --- console.cpp
    uint16_t ExecuteConsole(const dos::Frame& f, dos::Call& c, bool& handled);
    void Emit(dos::Call& c, uint8_t ch, dos::Device device = dos::Device::Con);
    uint16_t NextOutput(dos::Call& c);
    // The line editing of 0Ah and CON reads; returns kDone-style action or
    // 0xFFFF when the line is complete.
    uint16_t EditLine(dos::Call& c);
    uint16_t CheckBreak(const dos::Frame& f, dos::Call& c, bool& broke);
    uint16_t BreakAction(const dos::Frame& f);
    uint16_t CriticalAction(dos::Call& c);
    void CriticalAnswer(const dos::Frame& f, dos::Call& c, uint8_t answer);

    // --- shell.cpp
    // What the shell's loop does after a trap (AX).
    enum ShellStep : uint16_t { kStepPrompt = 0, kStepExec = 1, kStepPrint = 3, kStepClear = 4 };
    std::string shell_output;     // what a built-in command has yet to print
    bool shell_blank_line = false;  // a command ran: a blank line before the next prompt
    bool shell_exited = false;    // EXIT was typed
    void PrepareExec();
    void OnShell();
    void OnLine();
    void OnShellNext();
    // The typed line: a built-in command, a program on C:, or the error.
    uint16_t RunCommandLine(const std::string& line);
    uint16_t NextOutput();
    std::string DirCommand(const std::string& argument);
    std::string TypeCommand(const std::string& argument, bool* ok);
    std::string MemCommand() const;
    void OnFail();
    void OnReenter();
};

}  // namespace pcsim
