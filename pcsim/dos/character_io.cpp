// The character functions (01h-0Ch) and the character devices behind
// handles (CON, AUX, PRN): keys come through int 16h in emulated code, and
// the wait for one issues int 28h; console output goes through the BIOS
// teletype (int 10h 0Eh), the printer through int 17h and AUX through
// int 14h.  Ctrl-C (or Ctrl-Break) is checked where DOS checks it and leads
// to int 23h.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

// The rows of the screen: the EGA and VGA BIOS keep the last row's number
// at 0040:0084; the older adapters have 25.
uint8_t Dos::Kernel::ScreenRows() const
{
    uint8_t last = cpu.Read8(0x484);
    return last == 0 ? 25 : static_cast<uint8_t>(last + 1);
}

// ---------------------------------------------------------------------------
// Output: what a call writes is queued and sent by the engine, one
// character at a time, before the call's next wait and after its end.

// The character functions (01h-0Ch, but for AUX and PRN) write to the
// standard output, handle 1, wherever the program has pointed it: a file,
// NUL, AUX or PRN take their characters, and a closed handle none.  Every
// other console write (CON behind a handle, the "^C" echo) is the console's.
void Dos::Kernel::Emit(Call& c, uint8_t ch, Device device)
{
    bool standard = c.function >= 0x01 && c.function <= 0x0C && c.function != 0x03 && c.function != 0x04 &&
                    c.function != 0x05;
    if (device == Device::Con && standard) {
        int index = SftForHandle(1);
        if (index < 0) return;
        device = sft[index].device;
        if (device == Device::File) {
            // A read-only handle or a full disk drops the character: these
            // functions have no error to give.
            FileTable::Edit file = sft.Change(index);
            uint16_t written = 0;
            if ((file->mode & 0x07) != 0) WriteBytes(*file, &ch, 1, written);
            return;
        }
        if (device != Device::Con && device != Device::Aux && device != Device::Prn) return;
    }
    ToDevice(c, ch, device);
}

void Dos::Kernel::ToDevice(Call& c, uint8_t ch, Device device)
{
    c.out.push_back({ch, device});
    if (device == Device::Con) processes.Record(std::string(1, static_cast<char>(ch)));
}

void Dos::Kernel::EchoBreak(Call& c)
{
    for (char ch : {'^', 'C', '\r', '\n'}) ToDevice(c, static_cast<uint8_t>(ch), Device::Con);
}

Task<bool> Dos::Kernel::SendOutput(Call& c)
{
    while (!c.out.empty()) {
        Output o = c.out.front();
        c.out.pop_front();
        if (trace) std::fprintf(stderr, "dos:   out %02X\n", o.ch);
        switch (o.device) {
        case Device::Con: {
            // The BIOS teletype on the active page; tabs stop every eight
            // columns, and a tab is eight blanks at most (under the ANSI
            // console with wrap off, a cursor past the last column does not
            // move).
            bool last = o.ch != '\t';
            int blanks = 0;
            do {
                uint8_t page = cpu.Read8(0x462);
                if (o.ch == '\t') last = ((cpu.Read8(0x450 + 2u * (page & 7)) + 1) & 7) == 0;
                uint8_t ch = o.ch == '\t' ? ' ' : o.ch;
                if (!settings.ansi_console) {
                    co_await Emulate(c, Request(kInt10)
                                            .Set(Reg::AX, static_cast<uint16_t>(0x0E00 | ch))
                                            .Set(Reg::BX, static_cast<uint16_t>((page << 8) | 0x07)));
                    continue;
                }
                BiosCalls calls = ansi.Put(ch, ConsoleView{page, cpu.Read8(0x451 + 2u * (page & 7)),
                                                           cpu.Read8(0x450 + 2u * (page & 7)), ScreenRows(),
                                                           cpu.Read8(0x44A), cpu.Read8(0x449) == 7});
                for (uint8_t i = 0; i < calls.count; ++i) {
                    const BiosCall& b = calls.call[i];
                    co_await Emulate(c, Request(b.interrupt == 0x16 ? kInt16 : kInt10)
                                            .Set(Reg::AX, b.ax)
                                            .Set(Reg::BX, b.bx)
                                            .Set(Reg::CX, b.cx)
                                            .Set(Reg::DX, b.dx));
                }
            } while (!last && ++blanks < 8);
            break;
        }
        case Device::Aux:
            co_await Emulate(c, Request(kInt14).Set(Reg::AX, static_cast<uint16_t>(0x0100 | o.ch)).Set(Reg::DX, 0));
            break;
        case Device::Prn:
            for (;;) {
                Reply status = co_await Emulate(c, Request(kInt17).Set(Reg::AX, o.ch).Set(Reg::DX, 0));
                // Time-out, I/O error or out of paper is a device error for
                // int 24h.
                uint8_t error = 0;
                if (status.ah() & 0x20) error = 0x09;        // out of paper
                else if (status.ah() & 0x01) error = 0x02;   // not ready
                else if (status.ah() & 0x08) error = 0x0A;   // write fault
                if (!error) break;
                uint8_t answer = co_await CriticalError(c, error);
                if (answer == 0) break;     // ignore: the character is dropped
                if (answer == 1) continue;  // retry
                c.out.clear();
                if (answer == 3 && FailAllowed()) {
                    // Fail (DOS 3.1 and later; earlier it means abort): the
                    // call ends there, and a handle write reports it.
                    SetError(83);
                    if (c.function == 0x40) {
                        Fail(c.frame, kAccessDenied);
                        SetError(83);
                    }
                    co_return false;
                }
                // Abort: the program ends as after Ctrl-C, with the type of
                // a critical error.
                Terminate(0, 2, 0);
                co_return false;
            }
            break;
        default:
            break;
        }
    }
    co_return true;
}

// DOS asks int 24h what to do, with the device in BP:SI, the error in DI,
// and in AH "character device, writing" and the answers allowed.  InDOS
// drops and the critical-error flag rises while the handler runs.
Task<uint8_t> Dos::Kernel::CriticalError(Call& c, uint8_t error)
{
    cpu.Write8(KLinear(error_mode_off), 1);
    SetInDos(static_cast<uint8_t>(GetInDos() - 1));
    Reply answer = co_await Emulate(c, Request(kCritical)
                                           .Set(Reg::AX, static_cast<uint16_t>((0x80 | 0x01 | (FailAllowed() ? 0x38 : 0)) << 8))
                                           .Set(Reg::DI, error)
                                           .Set(Reg::BP, kseg)
                                           .Set(Reg::DX, prn_header_off));  // SI in the image
    cpu.Write8(KLinear(error_mode_off), 0);
    SetInDos(static_cast<uint8_t>(GetInDos() + 1));
    co_return answer.al();
}

uint16_t Dos::Kernel::BreakAction()
{
    cpu.Write8(KLinear(break_flag_off), 0);
    pending_scan = 0;
    return kBreak;
}

// ---------------------------------------------------------------------------
// Input.

namespace {

// The entry of handle 0 when a program has pointed it at a file; -1 when
// it is a device, whose keys the functions take as they always do.
int StandardInputFile(const Dos::Kernel& k)
{
    int index = k.SftForHandle(0);
    return index >= 0 && k.sft[index].device == Device::File ? index : -1;
}

// The next byte of that file; false at its end.
bool ReadStandardInput(Dos::Kernel& k, int index, uint8_t& ch)
{
    FileTable::Edit file = k.sft.Change(static_cast<size_t>(index));
    if ((file->mode & 0x07) == 1 || pread(file->fd, &ch, 1, file->position) != 1) return false;
    ++file->position;
    return true;
}

bool StandardInputLeft(const Dos::Kernel& k, int index)
{
    struct stat st{};
    return fstat(k.sft[index].fd, &st) == 0 && k.sft[index].position < static_cast<uint32_t>(st.st_size);
}

}  // namespace

Task<bool> Dos::Kernel::CtrlC(Call& c)
{
    if (c.break_checked) co_return false;
    if (!BreakSeen()) {
        Reply peek = co_await KeyboardBios(c, 0x0100);
        if (peek.zero() || peek.al() != 0x03) co_return false;
        co_await KeyboardBios(c, 0x0000);  // the Ctrl-C is taken
    }
    EchoBreak(c);
    co_return true;
}

Task<Line> Dos::Kernel::EditLine(Call& c, uint8_t max, std::string templ)
{
    std::string line;
    size_t template_at = 0;  // where F1 and F3 copy from
    auto type = [&](uint8_t key) {
        if (line.size() + 1 < max) {
            line.push_back(static_cast<char>(key));
            if (key < 0x20 && key != '\t') {
                Emit(c, '^');
                Emit(c, static_cast<uint8_t>(key + 0x40));
            } else {
                Emit(c, key);
            }
            ++template_at;
            return true;
        }
        Emit(c, 0x07);  // the line is full
        return false;
    };
    // 0Ah edits what handle 0 gives: a file's bytes are its keys, and its
    // end ends the line.
    int file = c.function == 0x0A || c.function == 0x0C ? StandardInputFile(*this) : -1;
    for (;;) {
        Reply key;
        if (file >= 0) {
            uint8_t byte = '\r';
            ReadStandardInput(*this, file, byte);
            key.ax = byte;
        } else {
            key = co_await NextKey(c);
        }
        uint8_t ch = key.al();
        uint8_t scan = key.ah();
        if (ch == 0x03 || BreakSeen()) {
            EchoBreak(c);
            co_return Line{line, true};
        }
        if (ch == 0x00 || (ch == 0xE0 && scan != 0)) {
            // The template keys: F1 and Right copy one character of the last
            // line, F3 the rest of it; other function and cursor keys do nothing.
            if (scan == 0x3B || scan == 0x4D) {
                if (template_at < templ.size()) type(static_cast<uint8_t>(templ[template_at]));
            } else if (scan == 0x3D) {
                while (template_at < templ.size() && type(static_cast<uint8_t>(templ[template_at]))) {
                }
            }
            continue;
        }
        switch (ch) {
        case '\r':
            // The line is there once its CR is on the screen.
            Emit(c, '\r');
            co_await OutputSent(c);
            co_return Line{line, false};
        case 0x08:
        case 0x7F:
            if (!line.empty()) {
                uint8_t last = static_cast<uint8_t>(line.back());
                line.pop_back();
                if (template_at > 0) --template_at;
                int width = (last < 0x20 && last != '\t') ? 2 : 1;
                for (int i = 0; i < width; ++i) {
                    Emit(c, 0x08);
                    Emit(c, ' ');
                    Emit(c, 0x08);
                }
            }
            break;
        case 0x1B:
            // Escape abandons the line: a backslash, a new line, and start over.
            Emit(c, '\\');
            Emit(c, '\r');
            Emit(c, '\n');
            line.clear();
            template_at = 0;
            break;
        case '\n':
            Emit(c, '\r');
            Emit(c, '\n');
            break;
        default:
            type(ch);
            break;
        }
    }
}

Task<End> Dos::Kernel::ReadKey(Frame f, Call& c, bool echo, bool checks)
{
    if (pending_scan) {
        // The second half of an extended key.
        f.SetLow(kAX, pending_scan);
        pending_scan = 0;
        co_return End::Done;
    }
    if (checks && BreakSeen()) {
        EchoBreak(c);
        co_return End::Break;
    }
    uint8_t ch = 0;
    int file = StandardInputFile(*this);
    if (file >= 0) {
        // From a file the bytes come as they are; past its end there is
        // nothing to read and AL is 1Ah, the end-of-file mark.
        if (!ReadStandardInput(*this, file, ch)) ch = 0x1A;
        if (checks && (ch == 0x03 || BreakSeen())) {
            EchoBreak(c);
            co_return End::Break;
        }
        f.SetLow(kAX, ch);
        if (echo) Emit(c, ch);
        co_return End::Done;
    }
    Reply key = co_await NextKey(c);
    ch = key.al();
    if (checks && (ch == 0x03 || BreakSeen())) {
        EchoBreak(c);
        co_return End::Break;
    }
    if (ch == 0x00) pending_scan = key.ah();
    f.SetLow(kAX, ch);
    if (echo && ch != 0x00) Emit(c, ch);
    co_return End::Done;
}

// ---------------------------------------------------------------------------
// The functions.

Task<End> Dos::Kernel::ReadKeyEcho(Frame f, Call& c) { return ReadKey(f, c, true, true); }
Task<End> Dos::Kernel::DirectInput(Frame f, Call& c) { return ReadKey(f, c, false, false); }
Task<End> Dos::Kernel::ReadKeyQuiet(Frame f, Call& c) { return ReadKey(f, c, false, true); }

Task<End> Dos::Kernel::DisplayCharacter(Frame f, Call& c)
{
    if (co_await CtrlC(c)) co_return End::Break;
    uint8_t ch = f.Low(kDX);
    Emit(c, ch);
    f.SetLow(kAX, ch);
    co_return End::Done;
}

Task<End> Dos::Kernel::AuxiliaryInput(Frame f, Call& c)
{
    Reply got = co_await SerialBios(c, 0x0200, 0);
    f.SetLow(kAX, got.al());
    co_return End::Done;
}

Task<End> Dos::Kernel::AuxiliaryOutput(Frame f, Call& c)
{
    Emit(c, f.Low(kDX), Device::Aux);
    co_return End::Done;
}

Task<End> Dos::Kernel::PrinterOutput(Frame f, Call& c)
{
    Emit(c, f.Low(kDX), Device::Prn);
    co_return End::Done;
}

Task<End> Dos::Kernel::DirectConsole(Frame f, Call& c)
{
    uint8_t dl = f.Low(kDX);
    if (dl != 0xFF) {
        Emit(c, dl);
        f.SetLow(kAX, dl);
        co_return End::Done;
    }
    // Input without waiting: ZF set when no key is there.
    if (int file = StandardInputFile(*this); file >= 0) {
        uint8_t ch = 0;
        bool got = ReadStandardInput(*this, file, ch);
        f.SetLow(kAX, ch);
        f.SetZero(!got);
        co_return End::Done;
    }
    if (pending_scan) {
        f.SetLow(kAX, pending_scan);
        pending_scan = 0;
        f.SetZero(false);
        co_return End::Done;
    }
    Reply peek = co_await KeyboardBios(c, 0x0100);
    if (peek.zero()) {
        f.SetLow(kAX, 0);
        f.SetZero(true);
        co_return End::Done;
    }
    Reply key = co_await KeyboardBios(c, 0x0000);
    if (key.al() == 0x00) pending_scan = key.ah();
    f.SetLow(kAX, key.al());
    f.SetZero(false);
    co_return End::Done;
}

Task<End> Dos::Kernel::DisplayString(Frame f, Call& c)
{
    if (co_await CtrlC(c)) co_return End::Break;
    uint16_t seg = f.Get(kDS), off = f.Get(kDX);
    for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t ch = cpu.Read8(Linear(seg, static_cast<uint16_t>(off + i)));
        if (ch == '$') break;
        Emit(c, ch);
    }
    f.SetLow(kAX, '$');
    co_return End::Done;
}

Task<End> Dos::Kernel::BufferedInput(Frame f, Call& c)
{
    GuestArea buffer{&cpu, f.Get(kDS), f.Get(kDX)};
    uint8_t max = buffer.Read8(0);
    if (max == 0) co_return End::Done;
    // What the buffer holds (a line and its CR) is the template.
    uint8_t held = buffer.Read8(1);
    std::string templ;
    if (held < max && buffer.Read8(2u + held) == 0x0D)
        for (uint8_t i = 0; i < held; ++i) templ.push_back(static_cast<char>(buffer.Read8(2u + i)));
    // At the shell's prompt the key wait types the next queued program.
    c.prompt = processes.ShellCurrent() && prompt_active;
    if (c.prompt) cpu.Write8(KLinear(prompt_poll_off), 1);
    Line line = co_await EditLine(c, max, templ);
    if (c.prompt) cpu.Write8(KLinear(prompt_poll_off), 0);
    if (line.broke) co_return End::Break;
    buffer.Write8(1, static_cast<uint8_t>(line.text.size()));
    std::string text = line.text + "\r";
    buffer.Write(2, text.data(), static_cast<uint32_t>(text.size()));
    co_return End::Done;
}

Task<End> Dos::Kernel::InputStatus(Frame f, Call& c)
{
    if (co_await CtrlC(c)) co_return End::Break;
    if (int file = StandardInputFile(*this); file >= 0) {
        f.SetLow(kAX, StandardInputLeft(*this, file) ? 0xFF : 0x00);
        co_return End::Done;
    }
    if (pending_scan || !con_line.empty()) {
        f.SetLow(kAX, 0xFF);
        co_return End::Done;
    }
    Reply peek = co_await KeyboardBios(c, 0x0100);
    f.SetLow(kAX, peek.zero() ? 0x00 : 0xFF);
    co_return End::Done;
}

Task<End> Dos::Kernel::FlushAndInput(Frame f, Call& c)
{
    // Empty the type-ahead, then run the input function in AL.
    for (;;) {
        Reply peek = co_await KeyboardBios(c, 0x0100);
        if (peek.zero()) break;
        co_await KeyboardBios(c, 0x0000);
    }
    pending_scan = 0;
    con_line.clear();
    uint8_t input = f.Low(kAX);
    if (input == 0x01 || input == 0x06 || input == 0x07 || input == 0x08 || input == 0x0A) {
        End end = co_await Dispatch(input, f, c);
        co_return end;
    }
    f.SetLow(kAX, 0);
    co_return End::Done;
}

// ---------------------------------------------------------------------------
// CON, AUX and PRN behind handles.

Task<End> Dos::Kernel::ReadDevice(Frame f, Call& c, Device device)
{
    if (device != Device::Con) {
        f.Set(kAX, 0);
        co_return Succeed(f);
    }
    uint16_t want = FitInSegment(f.Get(kDX), f.Get(kCX));
    if (want == 0) {
        f.Set(kAX, 0);
        co_return Succeed(f);
    }
    int index = SftForHandle(f.Get(kBX));
    if (index >= 0 && (sft[index].device_info & 0x20) != 0) {
        // Raw: the keys as they come, as many as asked for, with no echo,
        // no editing and no Ctrl-C (an extended key is 00h, then its scan).
        uint32_t at = Linear(f.Get(kDS), f.Get(kDX));
        for (uint16_t i = 0; i < want; ++i) {
            uint8_t ch = pending_scan;
            pending_scan = 0;
            if (!ch) {
                Reply key = co_await NextKey(c);
                ch = key.al();
                if (ch == 0x00) pending_scan = key.ah();
            }
            cpu.Write8(at + i, ch);
        }
        f.Set(kAX, want);
        co_return Succeed(f);
    }
    if (con_line.empty()) {
        // Cooked: CON gives a whole edited line, CR LF at its end.
        Line line = co_await EditLine(c, 128, last_con_line);
        if (line.broke) co_return End::Break;
        con_line = line.text + "\r\n";
        last_con_line = line.text;
        Emit(c, '\n');
        co_await OutputSent(c);
    }
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(want, con_line.size()));
    cpu.WriteBlock(Linear(f.Get(kDS), f.Get(kDX)), con_line.data(), n);
    con_line.erase(0, n);
    f.Set(kAX, n);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::WriteDevice(Frame f, Call& c, Device device)
{
    // Cooked CON looks for Ctrl-C first; raw (bit 5 of the device's
    // information, 4401h) leaves it to the program.
    int index = SftForHandle(f.Get(kBX));
    bool raw = index >= 0 && (sft[index].device_info & 0x20) != 0;
    if (device == Device::Con && !raw) {
        if (co_await CtrlC(c)) co_return End::Break;
    }
    uint16_t count = FitInSegment(f.Get(kDX), f.Get(kCX));
    uint32_t at = Linear(f.Get(kDS), f.Get(kDX));
    for (uint16_t i = 0; i < count; ++i) Emit(c, cpu.Read8(at + i), device);
    f.Set(kAX, count);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ConsoleReady(Frame f, Call& c)
{
    if (!con_line.empty()) {
        f.SetLow(kAX, 0xFF);
        co_return Succeed(f);
    }
    Reply peek = co_await KeyboardBios(c, 0x0100);
    f.SetLow(kAX, peek.zero() ? 0x00 : 0xFF);
    co_return Succeed(f);
}

}  // namespace pcsim
