// The DOS kernel's host side: the state that real DOS keeps in its data
// segment (memory arena, processes, system file table, current directory,
// DTA) and the services that the emulated int 21h entry hands over.
//
// Where each part lives:
//   engine.cpp        the int 21h traps, the table of functions, the calls
//                     in progress and their output
//   task.h            the coroutine type of the functions
//   character_io.cpp  01h-0Ch; CON, AUX and PRN behind handles; the line
//                     editor; Ctrl-C; the printer's critical errors
//   handles.cpp       the system file table and the handle functions
//                     (3Ch-40h, 42h, 44h-46h, 57h, 5Bh, 67h)
//   paths.cpp         directories, delete, rename, attributes, free space
//   find.cpp          the directory search (4Eh, 4Fh)
//   drive.cpp         drive C: on a host directory: names, paths, listings,
//                     attributes (drive.h, current_directory.h)
//   arena.cpp         the memory arena's chain of control blocks (arena.h)
//   memory.cpp        its functions (48h-4Ah, 58h)
//   processes.cpp     the chain of programs, the current PSP, the runs
//                     (processes.h)
//   process.cpp       PSPs, environments, loading and ending programs
//                     (00h, 31h, 4Bh-4Dh, 50h, 51h, 62h)
//   system.cpp        the rest: drives, DTA, vectors, date and time,
//                     version, 33h, the kernel's tables, the FCB functions
//   dos.cpp           loading the image, the kernel's tables, the public face
//   shell.cpp         the shell's host side
//
// A function is a member `Task<End> Name(Frame f, Call& c)`: it reads the
// caller's registers from the frame `f` and leaves its results there, and
// `co_await`s a Wait (KeyboardBios, SerialBios, NextKey, DiskBusy,
// OutputSent) where it goes into emulated code.  What it writes to the
// character devices goes out, one character at a time, before its next wait
// and after its end.
#pragma once
#include <algorithm>
#include <array>
#include <coroutine>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/cpu.h"
#include "pcsim/interrupt_vectors.h"
#include "pcsim/dos/arena.h"
#include "pcsim/dos/disk_space.h"
#include "pcsim/dos/drive.h"
#include "pcsim/dos/processes.h"
#include "pcsim/dos/dos.h"
#include "pcsim/dos/task.h"
#include "pcsim/firmware/interface.h"
#include "pcsim/dos/ansi_console.h"
#include "pcsim/settings.h"

namespace pcsim {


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

// No action: the call goes on on the host once its output is out.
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

// The handles of the job file table in a PSP (at 18h).
constexpr uint16_t kJftEntries = 20;

// Entry sizes of the system file table and the current directory structure.
constexpr uint16_t kSftEntrySize = 0x3B;
constexpr uint16_t kCdsEntrySize = 0x58;

// DOS error codes.
enum Error : uint16_t {
    kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3, kTooManyOpenFiles = 4,
    kAccessDenied = 5, kInvalidHandle = 6, kArenaTrashed = 7, kNotEnoughMemory = 8,
    kInvalidBlock = 9, kBadEnvironment = 10, kBadFormat = 11, kInvalidAccess = 12,
    kInvalidData = 13, kInvalidDrive = 15, kCurrentDirectory = 16, kNotSameDevice = 17,
    kNoMoreFiles = 18, kFileExists = 80,
};

// Memory the caller hands DOS by segment and offset: a buffer, a DTA, a
// parameter block, the stack.  Offsets into it wrap round within the
// segment, as the processor's string instructions (and DOS's copies made
// with them) wrap them; nothing reaches into the next segment.
struct GuestArea {
    Cpu* cpu = nullptr;
    uint16_t seg = 0, off = 0;

    uint32_t At(uint32_t i) const { return Linear(seg, static_cast<uint16_t>(off + i)); }
    uint8_t Read8(uint32_t i) const { return cpu->Read8(At(i)); }
    uint16_t Read16(uint32_t i) const { return static_cast<uint16_t>(Read8(i) | (Read8(i + 1) << 8)); }
    void Write8(uint32_t i, uint8_t v) const { cpu->Write8(At(i), v); }
    void Write16(uint32_t i, uint16_t v) const
    {
        Write8(i, static_cast<uint8_t>(v));
        Write8(i + 1, static_cast<uint8_t>(v >> 8));
    }
    void Write32(uint32_t i, uint32_t v) const
    {
        Write16(i, static_cast<uint16_t>(v));
        Write16(i + 2, static_cast<uint16_t>(v >> 16));
    }
    // `count` bytes from offset i on, in two pieces where they wrap.
    void Read(uint32_t i, void* out, uint32_t count) const
    {
        auto* bytes = static_cast<uint8_t*>(out);
        Pieces(i, count, [&](uint32_t at, uint32_t done, uint32_t n) { cpu->ReadBlock(at, bytes + done, n); });
    }
    void Write(uint32_t i, const void* data, uint32_t count) const
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        Pieces(i, count, [&](uint32_t at, uint32_t done, uint32_t n) { cpu->WriteBlock(at, bytes + done, n); });
    }

private:
    // Calls each(linear address, bytes before it, length) for the runs of
    // the range that do not wrap.
    template <typename Each>
    void Pieces(uint32_t i, uint32_t count, Each each) const
    {
        for (uint32_t done = 0; done < count;) {
            uint32_t n = std::min<uint32_t>(count - done, 0x10000u - static_cast<uint16_t>(off + i + done));
            each(At(i + done), done, n);
            done += n;
        }
    }
};

// How many of `count` bytes from offset `off` on fit before the segment
// ends: a transfer through a handle stops there.
inline uint16_t FitInSegment(uint16_t off, uint16_t count)
{
    return static_cast<uint16_t>(std::min<uint32_t>(count, 0x10000u - off));
}

// The registers the caller left in the frame on its stack.
enum Slot { kAX, kBX, kCX, kDX, kSI, kDI, kBP, kDS, kES, kIP, kCS, kFLAGS };

// The frame at SS:SP.  A caller whose stack was near the start of its
// segment has it run round from the top of the segment, as its pushes did:
// each slot is at SP + 2 * slot within the segment, and its word is where
// the processor's push put it (the high byte of one at FFFFh lies past the
// segment, as the processor has it).
struct Frame {
    GuestArea stack;
    uint32_t base = 0;  // linear address of the saved AX: the call is known by it

    static Frame At(Cpu& cpu, uint16_t ss, uint16_t sp) { return Frame{{&cpu, ss, sp}, Linear(ss, sp)}; }
    uint16_t Get(Slot s) const { return stack.cpu->Read16(stack.At(2u * s)); }
    void Set(Slot s, uint16_t v) const { stack.cpu->Write16(stack.At(2u * s), v); }
    uint8_t High(Slot s) const { return static_cast<uint8_t>(Get(s) >> 8); }
    uint8_t Low(Slot s) const { return static_cast<uint8_t>(Get(s)); }
    void SetLow(Slot s, uint8_t v) const { Set(s, static_cast<uint16_t>((Get(s) & 0xFF00) | v)); }
    void SetHigh(Slot s, uint8_t v) const { Set(s, static_cast<uint16_t>((Get(s) & 0x00FF) | (v << 8))); }
    void SetCarry(bool on) const { Set(kFLAGS, static_cast<uint16_t>(on ? Get(kFLAGS) | flag::CF : Get(kFLAGS) & ~flag::CF)); }
    void SetZero(bool on) const { Set(kFLAGS, static_cast<uint16_t>(on ? Get(kFLAGS) | flag::ZF : Get(kFLAGS) & ~flag::ZF)); }
};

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

// The system file table: the files and devices open system-wide, each with
// the number of job-file-table slots that refer to it.  The entries live on
// the host and are mirrored into the kernel's segment, where programs find
// the table through the list of lists.  An entry changes only through this
// class, and every change is mirrored at once, so the copy programs read
// never lags behind: Put and the reference counts mirror as they go, and
// an Edit mirrors when it ends (a function that changes an entry holds one
// for as long as it works on it, across its waits).
class FileTable {
public:
    class Edit {
    public:
        Edit(FileTable& table, size_t index) : table_(table), index_(index) {}
        ~Edit() { table_.Mirror(index_); }
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;
        OpenFile& operator*() const { return table_.entries_[index_]; }
        OpenFile* operator->() const { return &table_.entries_[index_]; }

    private:
        FileTable& table_;
        size_t index_;
    };

    // The guest's copy: `entries` entries of kSftEntrySize from linear
    // `first` (the table's header is the kernel's).  Every entry starts
    // closed.
    void Attach(Cpu& cpu, uint32_t first, size_t entries);
    size_t Size() const { return entries_.size(); }
    const OpenFile& operator[](size_t index) const { return entries_[index]; }
    bool InUse(size_t index) const { return index < entries_.size() && entries_[index].refs > 0; }
    // The first entry an open can take (no references, no host file), or
    // -1 when the table is full.
    int FreeEntry() const;
    // Replaces an entry.
    void Put(size_t index, OpenFile file);
    Edit Change(size_t index) { return Edit(*this, index); }
    void AddReference(size_t index);
    // Drops one reference; true when it was the last, and the caller closes
    // the entry (Put).
    bool DropReference(size_t index);

private:
    void Mirror(size_t index);

    Cpu* cpu_ = nullptr;
    uint32_t first_ = 0;
    std::vector<OpenFile> entries_;
};

// A pending character sent to a device by the current call.
struct Output {
    uint8_t ch;
    Device device;
};

// How a function ends: its results are in the frame (Done), it ends in the
// Ctrl-C interrupt (Break), or it started a program and left CS:IP there
// (Launched).
enum class End : uint8_t { Done, Break, Launched };

// What the BIOS (or the key wait) handed back to a call.
struct Reply {
    uint16_t ax = 0;
    uint16_t flags = 0;
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    bool zero() const { return (flags & flag::ZF) != 0; }
};

// A trip into emulated code: the action the kernel image carries out
// (kProceed: none, only the output goes out) and the registers it is given.
struct Request {
    struct Load {
        Reg reg;
        uint16_t value;
    };
    uint16_t action;
    std::array<Load, 5> loads{};
    uint8_t count = 0;

    explicit Request(uint16_t a) : action(a) {}
    Request& Set(Reg reg, uint16_t value)
    {
        loads[count++] = {reg, value};
        return *this;
    }
};

// One int 21h call that goes in and out of emulated code, kept by the
// address of its frame until it ends.
struct Call {
    uint8_t function = 0;           // AH as called
    Frame frame;                    // the caller's registers
    Task<End> body;                 // the function, from its disk wait to its last character out
    std::coroutine_handle<> next;   // where the body goes on: its start, or the wait it stands at
    uint16_t action = kDone;        // what the image is to do for that wait
    Reply reply;                    // what the image handed back
    std::optional<End> end;         // set once the call is over
    bool prompt = false;            // the shell's prompt line: the key wait feeds it the queue
    bool break_checked = false;     // the Ctrl-C check of BREAK ON has passed
    std::deque<Output> out;         // written to the character devices, not yet sent
};

// The bare wait: `Reply r = co_await Wait{call, action}` suspends until the
// kernel image traps back.  Functions go through Dos::Kernel::Enter, which
// sends their output first.
struct Wait {
    Call& call;
    uint16_t action;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const noexcept
    {
        call.next = h;
        call.action = action;
    }
    Reply await_resume() const noexcept { return call.reply; }
};

// A line typed at the line editor, or a Ctrl-C that ended it.
struct Line {
    std::string text;
    bool broke = false;
};

// An open directory search (4Eh/4Fh), named by a number in the DTA.
struct Search {
    std::string host_dir;
    bool root = false;
};


}  // namespace dos

struct Dos::Kernel {
    Kernel(Cpu& cpu, const Settings& settings);

    Cpu& cpu;
    const Settings& settings;

    uint16_t kseg = 0x0070;
    bool trace = false;           // PCSIM_DOS_TRACE: every call on stderr
    uint16_t off(uint16_t header_offset) const { return cpu.Read16(Linear(kseg, header_offset)); }
    uint32_t KLinear(uint16_t offset) const { return Linear(kseg, offset); }
    uint16_t indos_off = 0, error_mode_off = 0, break_flag_off = 0, prompt_poll_off = 0, break_exit_off = 0;
    uint16_t lol_off = 0, sft_off = 0, cds_off = 0, nul_off = 0, prn_header_off = 0;
    uint16_t dta_seg = 0, dta_off = 0;
    uint16_t last_error = 0;
    uint8_t error_class = 0, error_action = 0, error_locus = 0;
    uint16_t last_exit = 0;       // for 4Dh: type in AH, code in AL
    bool break_on = false;        // 33h
    dos::Arena arena;             // the memory control blocks, the strategy, the upper-memory link
    uint8_t pending_scan = 0;     // second half of an extended key for 01h/07h/08h
    std::string con_line;         // what a CON read has left over
    std::string last_con_line;    // the template of the next CON read
    dos::AnsiConsole ansi;        // CON's escape sequences, when Settings::ansi_console
    uint8_t verify = 0;
    uint16_t year = 1994;
    uint8_t month = 1, day = 1;
    dos::DiskSpace disk;          // drive C:'s free space
    dos::Drive drive;             // drive C:: its host directory, its current directory, its names

    dos::FileTable sft;
    std::map<uint32_t, dos::Call> calls;     // by frame address
    dos::Processes processes;     // the chain of running programs, the current PSP, the runs
    bool stop_sent = false;
    bool prompt_active = false;
    uint32_t prompt_start = 0;
    std::string prompt_keys;
    std::vector<dos::Search> searches;

    // --- dos.cpp: loading, the kernel's tables, errors
    void LoadImage();
    void InstallVectors();
    void BuildTables();
    void Boot();
    // The shell's stack, PSP and DTA current, and CS:IP at one of its entries.
    void EnterShell(uint16_t entry);
    dos::Frame CurrentFrame() const;
    uint8_t Version() const { return settings.dos_major; }
    // DOS 3.1 and later: int 24h may answer "fail".
    bool FailAllowed() const { return Version() > 3 || (Version() == 3 && settings.dos_minor >= 10); }
    // Carry set and the error in AX (and for 59h).
    dos::End Fail(const dos::Frame& f, uint16_t error);
    // Carry clear.
    dos::End Succeed(const dos::Frame& f);
    void SetError(uint16_t error);
    uint32_t Ticks() const;
    void SetInDos(uint8_t v) { cpu.Write8(KLinear(indos_off), v); }
    uint8_t GetInDos() const { return cpu.Read8(KLinear(indos_off)); }
    bool BreakSeen() const { return cpu.Read8(KLinear(break_flag_off)) != 0; }

    // --- engine.cpp: the traps of int 21h and the dispatch table
    void OnStart();
    void OnResume();
    void OnQuick();
    void OnPoll();
    // Carries the call on until it waits in emulated code or ends.
    void Continue(dos::Call& c);
    // Sends what the call has written, loads the request's registers and
    // has the kernel image carry out its action.
    dos::Task<dos::Reply> Enter(dos::Call& c, dos::Request r);
    // The same without sending the output first (for the output itself).
    dos::Wait Emulate(dos::Call& c, const dos::Request& r);
    // int 16h with AH from `ax` (00h read a key, 01h look at the next).
    dos::Task<dos::Reply> KeyboardBios(dos::Call& c, uint16_t ax) { return Enter(c, dos::Request(dos::kInt16).Set(Reg::AX, ax)); }
    // int 14h for port DX.
    dos::Task<dos::Reply> SerialBios(dos::Call& c, uint16_t ax, uint16_t dx) { return Enter(c, dos::Request(dos::kInt14).Set(Reg::AX, ax).Set(Reg::DX, dx)); }
    // The wait for a key, with the idle interrupt 28h; AX is the key.
    dos::Task<dos::Reply> NextKey(dos::Call& c) { return Enter(c, dos::Request(dos::kWaitKey)); }
    // The slow disk: `ticks` timer ticks with interrupts enabled.
    dos::Task<dos::Reply> DiskBusy(dos::Call& c, uint16_t ticks) { return Enter(c, dos::Request(dos::kBusy).Set(Reg::CX, ticks)); }
    // Goes on once what the call has written so far is out.
    dos::Task<dos::Reply> OutputSent(dos::Call& c) { return Enter(c, dos::Request(dos::kProceed)); }
    bool IsDiskFunction(uint8_t function, const dos::Frame& f) const;
    // A call from its start: the slow disk, BREAK ON's Ctrl-C check, the function.
    dos::Task<dos::End> Run(dos::Frame f, dos::Call& c);
    // The function `number` from the table.
    dos::Task<dos::End> Dispatch(uint8_t number, dos::Frame f, dos::Call& c);
    // Not a function of this DOS.
    dos::End NoSuchFunction(const dos::Frame& f);
    dos::Task<dos::End> UnknownFunction(dos::Frame f, dos::Call& c);

    // --- the int 21h functions, one member each, in the files function_list.h names
#define DOS_FUNCTION(number, handler, disk) dos::Task<dos::End> handler(dos::Frame f, dos::Call& c);
#define DOS_ALSO(number, handler, disk)
#include "pcsim/dos/function_list.h"
#undef DOS_FUNCTION
#undef DOS_ALSO

    // --- character_io.cpp: 01h-0Ch and the character devices behind handles
    // 01h, 07h, 08h: one key; `checks`: Ctrl-C ends the call.
    dos::Task<dos::End> ReadKey(dos::Frame f, dos::Call& c, bool echo, bool checks);
    // 3Fh, 40h and 44h/06h on CON, AUX and PRN.
    dos::Task<dos::End> ReadDevice(dos::Frame f, dos::Call& c, dos::Device device);
    dos::Task<dos::End> WriteDevice(dos::Frame f, dos::Call& c, dos::Device device);
    dos::Task<dos::End> ConsoleReady(dos::Frame f, dos::Call& c);
    // True when a Ctrl-C (or a Ctrl-Break seen by int 1Bh) waits: "^C" is
    // echoed and the call is to end in int 23h.
    dos::Task<bool> CtrlC(dos::Call& c);
    // The line editing of 0Ah and CON reads.
    dos::Task<dos::Line> EditLine(dos::Call& c, uint8_t max, std::string templ);
    void Emit(dos::Call& c, uint8_t ch, dos::Device device = dos::Device::Con);
    // Queues a character for the device itself, past any redirection.
    void ToDevice(dos::Call& c, uint8_t ch, dos::Device device);
    void EchoBreak(dos::Call& c);
    // Sends the call's output, one character at a time; false when a
    // printer error ended the call (int 24h answered fail or abort).
    dos::Task<bool> SendOutput(dos::Call& c);
    uint8_t ScreenRows() const;
    // Asks int 24h about a printer error; its answer.
    dos::Task<uint8_t> CriticalError(dos::Call& c, uint8_t error);
    uint16_t BreakAction();

    // --- handles.cpp: the system file table, each PSP's job file table, handle calls
    // 3Ch, 3Dh, 5Bh.
    dos::End OpenNamed(const dos::Frame& f, bool create, bool must_be_new);
    uint16_t OpenHandle(uint16_t sft_index, uint16_t& handle);
    int SftForHandle(uint16_t handle) const;
    void CloseSft(int index);
    void ReleaseHandle(uint16_t psp, uint16_t handle);
    uint16_t WriteFile(dos::OpenFile& file, uint32_t address, uint16_t count, uint16_t& written);
    uint16_t WriteBytes(dos::OpenFile& file, const uint8_t* data, uint16_t count, uint16_t& written);

    // --- find.cpp: the directory search
    // The next entry of the search in the DTA at `dta_address`.
    uint16_t NextMatch(const dos::GuestArea& dta);

    // --- drive.cpp: names that programs hand over for drive C:
    // The name at seg:off; a name with no NUL in its first 128 bytes is
    // too long a path.
    dos::Resolved ResolveAt(uint16_t seg, uint16_t off);
    // The ASCIIZ string at seg:off, if it ends within 128 bytes.
    std::optional<std::string> ReadDosString(uint16_t seg, uint16_t off) const;

    // --- process.cpp: programs, their PSPs and environments, their ends
    void SetPsp();                                                       // 50h (no frame)
    void GetPsp();                                                       // 51h (no frame)
    void GetPspAddress();                                                // 62h (no frame)
    dos::End Exec(const dos::Frame& f);
    void Terminate(uint8_t code, uint8_t type, uint16_t keep_paragraphs);
    void BuildPsp(uint16_t psp, uint16_t parent, uint16_t top, uint16_t env);
    uint16_t BuildEnvironment(uint16_t source_env, const std::string& program, uint16_t& error);
    void StartShell();
    uint16_t JftSize(uint16_t psp) const;
    uint32_t JftAddress(uint16_t psp) const;

    // --- system.cpp: the rest (drives, DTA, vectors, date and time,
    // version, the kernel's tables, the FCB calls this DOS leaves out)
    void BreakState();                                                   // 33h (no frame)
    // The BIOS's midnight flag moves the date on, as the clock device does.
    void RollDate();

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
