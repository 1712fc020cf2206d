// The character functions (01h-0Ch) and the character devices behind
// handles (CON, AUX, PRN): keys come through int 16h in emulated code, and
// the wait for one issues int 28h; console output goes through the BIOS
// teletype (int 10h 0Eh), the printer through int 17h and AUX through
// int 14h.  Ctrl-C (or Ctrl-Break) is checked where DOS checks it and leads
// to int 23h.
#include <algorithm>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

// Runs the DOS character calls as a step machine, one short stretch per entry. ExecuteConsole
// either finishes a call or loads registers and returns the code of the interrupt to run next; the
// answer comes back in the result fields of Call, and step and bstep say where to resume. Anything
// that has to survive between entries therefore lives in Call, while a half-read extended key and
// the rest of a CON line live in the kernel, across calls. Output is only queued here, and
// NextOutput turns the head of that queue into one BIOS call at a time.
void Dos::Kernel::Emit(Call& c, uint8_t ch, Device device)
{
    c.out.push_back({ch, device});
    // Console bytes are recorded when queued, so a tab is recorded as one byte and not as the
    // spaces it becomes on screen.
    if (device == Device::Con) Record(std::string(1, static_cast<char>(ch)));
}

// Loads the registers for the next queued character and returns its interrupt, or kProceed once
// the queue is empty.
uint16_t Dos::Kernel::NextOutput(Call& c)
{
    while (!c.out.empty()) {
        Output o = c.out.front();
        switch (o.device) {
        case Device::Con: {
            uint8_t page = cpu.Read8(0x462);
            uint8_t ch = o.ch;
            if (ch == '\t') {
                // Tabs stop every eight columns.
                uint8_t column = cpu.Read8(0x450 + 2u * (page & 7));
                // The tab stays at the head of the queue, giving one space per entry, until the
                // space that fills the last column before a stop. With the cursor in column 5,
                // spaces go to 5, 6 and 7, and the third one removes the tab.
                if (((column + 1) & 7) == 0) c.out.pop_front();
                ch = ' ';
            } else {
                c.out.pop_front();
            }
            cpu.Set(Reg::AX, static_cast<uint16_t>(0x0E00 | ch));
            cpu.Set(Reg::BX, static_cast<uint16_t>((page << 8) | 0x07));
            return kInt10;
        }
        case Device::Prn:
            c.out.pop_front();
            c.printing = true;
            // The character has left the queue by now, so a copy is kept for CriticalAnswer to put
            // back on a retry.
            c.printed = o.ch;
            cpu.Set(Reg::AX, o.ch);
            cpu.Set(Reg::DX, 0);
            return kInt17;
        case Device::Aux:
            c.out.pop_front();
            cpu.Set(Reg::AX, static_cast<uint16_t>(0x0100 | o.ch));
            cpu.Set(Reg::DX, 0);
            return kInt14;
        default:
            c.out.pop_front();
            break;
        }
    }
    return kProceed;
}

// The printer reported an error: DOS asks int 24h what to do, with the
// device in BP:SI, the error in DI, and in AH "character device, writing"
// and the answers allowed.  InDOS drops and the critical-error flag rises
// while the handler runs.
uint16_t Dos::Kernel::CriticalAction(Call& c)
{
    bool dos31 = Version() > 3 || (Version() == 3 && settings.dos_minor >= 10);
    // AH becomes B9h from DOS 3.1 on and 81h before it, where the bits for the permitted answers
    // stay clear.
    cpu.Set(Reg::AX, static_cast<uint16_t>((0x80 | 0x01 | (dos31 ? 0x38 : 0)) << 8));
    cpu.Set(Reg::DI, c.critical);
    cpu.Set(Reg::BP, kseg);
    cpu.Set(Reg::SI, prn_header_off);
    c.in_critical = true;
    cpu.Write8(KLinear(error_mode_off), 1);
    // CriticalAnswer undoes this decrement and the flag above, so each CriticalAction must be
    // followed by exactly one CriticalAnswer or the InDOS count drifts.
    SetInDos(static_cast<uint8_t>(GetInDos() - 1));
    return kCritical;
}

// Restores the state CriticalAction changed, then turns the handler's answer into a change to the
// queue or a mark on the call.
void Dos::Kernel::CriticalAnswer(const Frame&, Call& c, uint8_t answer)
{
    c.in_critical = false;
    cpu.Write8(KLinear(error_mode_off), 0);
    SetInDos(static_cast<uint8_t>(GetInDos() + 1));
    bool dos31 = Version() > 3 || (Version() == 3 && settings.dos_minor >= 10);
    uint16_t error = c.critical;
    c.critical = 0;
    switch (answer) {
    case 0:  // ignore: the character is dropped
        break;
    case 1:  // retry
        // Goes in at the front, so that the retried character still prints before those queued
        // after it.
        c.out.push_front({c.printed, Device::Prn});
        break;
    case 3:  // fail (DOS 3.1 and later; earlier it means abort)
        if (dos31) {
            c.failed = true;
            // Drops all that is still queued, whichever device it was for.
            c.out.clear();
            SetError(83);
            (void)error;
            break;
        }
        // Before DOS 3.1 an answer of 3 ends the program just as 2 does.
        [[fallthrough]];
    default:  // abort
        c.aborted = true;
        c.out.clear();
        break;
    }
}

uint16_t Dos::Kernel::BreakAction(const Frame&)
{
    // Cleared so that one Ctrl-Break is not reported again by the next check; the waiting half of
    // an extended key goes too, or the next read would return it.
    cpu.Write8(KLinear(break_flag_off), 0);
    pending_scan = 0;
    return kBreak;
}

namespace {

void EchoBreak(Dos::Kernel& k, Call& c)
{
    for (char ch : {'^', 'C', '\r', '\n'}) k.Emit(c, static_cast<uint8_t>(ch));
}

}  // namespace

// The check for a waiting Ctrl-C (or a Ctrl-Break seen by int 1Bh) that
// DOS makes in its console functions.  Passed when c.bstep is 10.
uint16_t Dos::Kernel::CheckBreak(const Frame& f, Call& c, bool& broke)
{
    broke = false;
    // With no Ctrl-C the steps run 0, 1, 10; with one in the keyboard buffer 0, 1, 2, 3; with the
    // break flag already set 0, 3.
    switch (c.bstep) {
    case 0:
        if (cpu.Read8(KLinear(break_flag_off))) {
            c.bstep = 3;
            EchoBreak(*this, c);
            return kProceed;
        }
        c.bstep = 1;
        c.have_result = false;
        // Function 01h only looks: the key stays in the buffer, and ZF is set when there is none.
        cpu.Set(Reg::AX, 0x0100);
        return kInt16;
    case 1:
        c.have_result = false;
        // Only the key at the head of the buffer is examined. Any other key is left there for a
        // later read.
        if (!(c.result_flags & flag::ZF) && (c.result_ax & 0xFF) == 0x03) {
            c.bstep = 2;
            // Takes the Ctrl-C out of the buffer, since the peek left it there and the next check
            // would find it again.
            cpu.Set(Reg::AX, 0x0000);
            return kInt16;
        }
        c.bstep = 10;
        return kProceed;
    case 2:
        c.have_result = false;
        c.bstep = 3;
        EchoBreak(*this, c);
        return kProceed;
    case 3:
        broke = true;
        return BreakAction(f);
    // Once passed, the check changes nothing, so a function may go through it again on each later
    // entry.
    default:
        return kProceed;
    }
}

// Handles one key per entry and keeps the line in Call. The caller sets max, line and templ first,
// then looks at broke and line_done after each return; while neither is set, it passes the
// returned action on.
uint16_t Dos::Kernel::EditLine(Call& c)
{
    if (!c.have_result) return kWaitKey;
    // Marks the key as used; otherwise the next entry would type it a second time.
    c.have_result = false;
    uint8_t ch = static_cast<uint8_t>(c.result_ax);
    uint8_t scan = static_cast<uint8_t>(c.result_ax >> 8);
    bool ctrl_break = cpu.Read8(KLinear(break_flag_off)) != 0;
    // A Ctrl-Break seen during the wait wins over whatever key came with it, and that key is
    // dropped.
    if (ch == 0x03 || ctrl_break) {
        EchoBreak(*this, c);
        c.broke = true;
        return kProceed;
    }
    auto type = [&](uint8_t key) {
        // Leaves one place for the CR: a max of 5 takes four characters.
        if (c.line.size() + 1 < c.max) {
            c.line.push_back(static_cast<char>(key));
            if (key < 0x20 && key != '\t') {
                Emit(c, '^');
                // Control characters show as a caret and a letter, so 01h appears as ^A, while the
                // line holds the single byte.
                Emit(c, static_cast<uint8_t>(key + 0x40));
            } else {
                Emit(c, key);
            }
            // Typed keys move the template position as well, so F1 continues at the same column:
            // with DIR as template, typing X and then F1 gives XI.
            ++c.template_at;
            return true;
        }
        Emit(c, 0x07);  // the line is full
        return false;
    };
    // E0h with a scan code is a cursor key; E0h with a scan code of zero is an ordinary character
    // and gets typed.
    if (ch == 0x00 || (ch == 0xE0 && scan != 0)) {
        // The template keys: F1 and Right copy one character of the last
        // line, F3 the rest of it; other function and cursor keys do nothing.
        if (scan == 0x3B || scan == 0x4D) {
            if (c.template_at < c.templ.size()) type(static_cast<uint8_t>(c.templ[c.template_at]));
            return kProceed;
        }
        if (scan == 0x3D) {
            // The position advances only when a character fits, so the false result from a full
            // line is what ends this loop, after a single bell.
            while (c.template_at < c.templ.size() && type(static_cast<uint8_t>(c.templ[c.template_at]))) {
            }
            return kProceed;
        }
        return kWaitKey;
    }
    switch (ch) {
    case '\r':
        Emit(c, '\r');
        c.line_done = true;
        return kProceed;
    case 0x08:
    case 0x7F:
        if (!c.line.empty()) {
            uint8_t last = static_cast<uint8_t>(c.line.back());
            c.line.pop_back();
            // Steps back with the line, so that F1 offers the same template character again.
            if (c.template_at > 0) --c.template_at;
            // A control character took two columns on screen as caret and letter, so both are
            // wiped.
            int width = (last < 0x20 && last != '\t') ? 2 : 1;
            for (int i = 0; i < width; ++i) {
                Emit(c, 0x08);
                Emit(c, ' ');
                Emit(c, 0x08);
            }
        }
        return kProceed;
    case 0x1B:
        // Escape abandons the line: a backslash, a new line, and start over.
        Emit(c, '\\');
        Emit(c, '\r');
        Emit(c, '\n');
        // Only the typed text goes; templ is kept, so F3 can still bring back the previous line.
        c.line.clear();
        c.template_at = 0;
        return kProceed;
    case '\n':
        // Moves the cursor to a new screen line but adds nothing to the text.
        Emit(c, '\r');
        Emit(c, '\n');
        return kProceed;
    default:
        type(ch);
        return kProceed;
    }
}

// Entered repeatedly for one call until it returns kDone or a break. A function or handle it does
// not serve leaves the switch and comes back with handled false.
uint16_t Dos::Kernel::ExecuteConsole(const Frame& f, Call& c, bool& handled)
{
    handled = true;
    bool broke = false;
    // Until bstep reaches 10, the value CheckBreak returned is an action that must be handed back
    // before the function does its own work.
    auto check = [&]() -> bool { return c.bstep == 10; };

    switch (c.function) {
    case 0x01:
    case 0x07:
    case 0x08: {
        bool checks = c.function != 0x07;
        bool echo = c.function == 0x01;
        if (c.step == 0) {
            // An extended key takes two calls: F1 gives 00h, then 3Bh here, without a wait or a
            // break check.
            if (pending_scan) {
                f.SetLow(kAX, pending_scan);
                pending_scan = 0;
                return kDone;
            }
            if (checks && cpu.Read8(KLinear(break_flag_off))) {
                EchoBreak(*this, c);
                // Step 9 skips both blocks on the next entry and ends in BreakAction, after the
                // echo has been queued.
                c.step = 9;
                return kProceed;
            }
            c.step = 1;
            c.have_result = false;
            return kWaitKey;
        }
        if (c.step == 1) {
            c.have_result = false;
            uint8_t ch = static_cast<uint8_t>(c.result_ax);
            uint8_t scan = static_cast<uint8_t>(c.result_ax >> 8);
            // Function 07h skips this test, so a Ctrl-C reaches the program as plain 03h.
            if (checks && (ch == 0x03 || cpu.Read8(KLinear(break_flag_off)))) {
                EchoBreak(*this, c);
                c.step = 9;
                return kProceed;
            }
            if (ch == 0x00) pending_scan = scan;
            f.SetLow(kAX, ch);
            if (echo && ch != 0x00) Emit(c, ch);
            return kDone;
        }
        return BreakAction(f);
    }
    case 0x02: {
        uint16_t a = CheckBreak(f, c, broke);
        if (!check()) return a;
        uint8_t ch = f.Low(kDX);
        Emit(c, ch);
        f.SetLow(kAX, ch);
        return kDone;
    }
    case 0x03: {
        if (c.step == 0) {
            c.step = 1;
            c.have_result = false;
            cpu.Set(Reg::AX, 0x0200);
            cpu.Set(Reg::DX, 0);
            return kInt14;
        }
        f.SetLow(kAX, static_cast<uint8_t>(c.result_ax));
        return kDone;
    }
    case 0x04:
        Emit(c, f.Low(kDX), Device::Aux);
        return kDone;
    case 0x05:
        Emit(c, f.Low(kDX), Device::Prn);
        return kDone;
    case 0x06: {
        uint8_t dl = f.Low(kDX);
        // FFh in DL asks for input, so this function cannot write that character.
        if (dl != 0xFF) {
            Emit(c, dl);
            f.SetLow(kAX, dl);
            return kDone;
        }
        if (c.step == 0) {
            if (pending_scan) {
                f.SetLow(kAX, pending_scan);
                pending_scan = 0;
                f.SetZero(false);
                return kDone;
            }
            c.step = 1;
            cpu.Set(Reg::AX, 0x0100);
            return kInt16;
        }
        if (c.step == 1) {
            if (c.result_flags & flag::ZF) {
                f.SetLow(kAX, 0);
                f.SetZero(true);
                return kDone;
            }
            c.step = 2;
            cpu.Set(Reg::AX, 0x0000);
            // The peek has found a key, so this read does not have to wait for one.
            return kInt16;
        }
        uint8_t ch = static_cast<uint8_t>(c.result_ax);
        if (ch == 0x00) pending_scan = static_cast<uint8_t>(c.result_ax >> 8);
        f.SetLow(kAX, ch);
        f.SetZero(false);
        return kDone;
    }
    case 0x09: {
        uint16_t a = CheckBreak(f, c, broke);
        if (!check()) return a;
        uint16_t seg = f.Get(kDS), off = f.Get(kDX);
        // A string without a dollar sign ends after one pass through the segment. The offset wraps
        // at 16 bits, so from FFFEh the reads go FFFEh, FFFFh, 0000h.
        for (uint32_t i = 0; i < 0x10000; ++i) {
            uint8_t ch = cpu.Read8(Linear(seg, static_cast<uint16_t>(off + i)));
            if (ch == '$') break;
            Emit(c, ch);
        }
        f.SetLow(kAX, '$');
        return kDone;
    }
    case 0x0A: {
        uint32_t buffer = Linear(f.Get(kDS), f.Get(kDX));
        if (c.step == 0) {
            c.max = cpu.Read8(buffer);
            // A size of zero has no room even for the CR, so the call ends with the buffer
            // untouched.
            if (c.max == 0) return kDone;
            c.line.clear();
            // What the buffer holds (a line and its CR) is the template.
            uint8_t held = cpu.Read8(buffer + 1);
            c.templ.clear();
            // The old contents count only if the length fits and a CR follows the text: 05 03 D I
            // R 0D gives the template DIR.
            if (held < c.max && cpu.Read8(buffer + 2 + held) == 0x0D)
                for (uint8_t i = 0; i < held; ++i) c.templ.push_back(static_cast<char>(cpu.Read8(buffer + 2 + i)));
            // Kept in Call so that the poll flag is lowered on exit by the same decision that
            // raised it.
            c.prompt = current_psp == shell_psp && prompt_active;
            if (c.prompt) cpu.Write8(KLinear(prompt_poll_off), 1);
            c.step = 1;
            c.have_result = false;
        }
        if (c.step == 9) return BreakAction(f);
        uint16_t a = EditLine(c);
        if (c.broke) {
            if (c.prompt) cpu.Write8(KLinear(prompt_poll_off), 0);
            c.step = 9;
            return kProceed;
        }
        if (!c.line_done) return a;
        // The count leaves out the CR: DIR is stored as 3, D, I, R, 0Dh.
        cpu.Write8(buffer + 1, static_cast<uint8_t>(c.line.size()));
        std::string text = c.line + "\r";
        cpu.WriteBlock(buffer + 2, text.data(), static_cast<uint32_t>(text.size()));
        if (c.prompt) cpu.Write8(KLinear(prompt_poll_off), 0);
        return kDone;
    }
    case 0x0B: {
        uint16_t a = CheckBreak(f, c, broke);
        if (!check()) return a;
        if (c.step == 0) {
            // A half-read extended key or the rest of a CON line counts as input, though the BIOS
            // buffer may be empty.
            if (pending_scan || !con_line.empty()) {
                f.SetLow(kAX, 0xFF);
                return kDone;
            }
            c.step = 1;
            cpu.Set(Reg::AX, 0x0100);
            return kInt16;
        }
        f.SetLow(kAX, (c.result_flags & flag::ZF) ? 0x00 : 0xFF);
        return kDone;
    }
    case 0x0C: {
        // Empty the type-ahead, then run the input function in AL.
        if (c.step == 0 || c.step == 2) {
            c.step = 1;
            cpu.Set(Reg::AX, 0x0100);
            return kInt16;
        }
        if (!(c.result_flags & flag::ZF)) {
            c.step = 2;
            cpu.Set(Reg::AX, 0x0000);
            return kInt16;
        }
        pending_scan = 0;
        con_line.clear();
        uint8_t sub = c.al;
        if (sub == 0x01 || sub == 0x06 || sub == 0x07 || sub == 0x08 || sub == 0x0A) {
            // The call becomes the chosen input function. Its steps start from zero, and the
            // result of the last peek is discarded so that it cannot be taken for a key.
            c.function = sub;
            c.step = 0;
            c.bstep = 0;
            c.have_result = false;
            return kProceed;
        }
        f.SetLow(kAX, 0);
        return kDone;
    }
    case 0x3F:
    case 0x40:
    case 0x44: {
        int index = SftForHandle(f.Get(kBX));
        if (index < 0) break;
        OpenFile& file = sft[index];
        // Other handles are not handled here; leaving the switch reports that to the caller.
        if (file.device != Device::Con && file.device != Device::Aux && file.device != Device::Prn) break;
        if (c.function == 0x44) {
            if (c.al != 0x06 || file.device != Device::Con) break;
            if (c.step == 0) {
                if (!con_line.empty()) {
                    f.SetLow(kAX, 0xFF);
                    Succeed(f);
                    return kDone;
                }
                c.step = 1;
                cpu.Set(Reg::AX, 0x0100);
                return kInt16;
            }
            f.SetLow(kAX, (c.result_flags & flag::ZF) ? 0x00 : 0xFF);
            Succeed(f);
            return kDone;
        }
        if (c.function == 0x40) {
            if ((file.mode & 0x07) == 0 && false) break;
            // Only console writes look for Ctrl-C; AUX and PRN go straight to the queue.
            if (file.device == Device::Con) {
                uint16_t a = CheckBreak(f, c, broke);
                if (!check()) return a;
            }
            uint16_t count = f.Get(kCX);
            uint32_t at = Linear(f.Get(kDS), f.Get(kDX));
            for (uint16_t i = 0; i < count; ++i) Emit(c, cpu.Read8(at + i), file.device);
            f.Set(kAX, count);
            Succeed(f);
            return kDone;
        }
        // Reading a device.
        if (file.device != Device::Con) {
            // Success with zero bytes reads as end of file to the program.
            f.Set(kAX, 0);
            Succeed(f);
            return kDone;
        }
        uint16_t want = f.Get(kCX);
        if (want == 0) {
            f.Set(kAX, 0);
            Succeed(f);
            return kDone;
        }
        if (c.step == 9) return BreakAction(f);
        // Runs only when no earlier line is left over. Step 2 marks the new line as ready, so the
        // next entry goes on to the copy below.
        if (con_line.empty() && c.step < 2) {
            // CON gives a whole edited line, CR LF at its end.
            if (c.step == 0) {
                c.max = 128;
                c.line.clear();
                c.templ = last_con_line;
                c.step = 1;
                c.have_result = false;
            }
            uint16_t a = EditLine(c);
            if (c.broke) {
                c.step = 9;
                return kProceed;
            }
            if (!c.line_done) return a;
            con_line = c.line + "\r\n";
            last_con_line = c.line;
            // EditLine has already sent the CR, so only the LF is missing on screen.
            Emit(c, '\n');
            c.step = 2;
            return kProceed;
        }
        // A short read leaves the rest for later: DIR with CR LF is five bytes, so a read of 3
        // gets DIR and the next gets CR LF without waiting for a key.
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(want, con_line.size()));
        cpu.WriteBlock(Linear(f.Get(kDS), f.Get(kDX)), con_line.data(), n);
        con_line.erase(0, n);
        f.Set(kAX, n);
        Succeed(f);
        return kDone;
    }
    default:
        break;
    }
    handled = false;
    return kDone;
}

}  // namespace pcsim
