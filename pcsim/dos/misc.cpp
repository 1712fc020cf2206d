// The remaining int 21h functions: drives, DTA, vectors, date and time,
// version, memory, processes, and the kernel's own tables.
#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

// Input clock of the PC's timer chip. The BIOS tick count at 0:46Ch goes up once per 65536 of
// these cycles, about 18.2 times a second; functions 2Ch and 2Dh convert with it in opposite
// directions.
constexpr uint32_t kPitHz = 1193180;

// The month must be 1 to 12, since it indexes the table unchecked. 2000 is a leap year, 1900 is
// not.
int DaysIn(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

int DayOfWeek(int y, int m, int d)
{
    // Zeller-style, 0 = Sunday.
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day only shifts the dates
    // after it. 1 January 1980: y = 1979, the sum is 1979 + 494 - 19 + 4 + 0 + 1 = 2459, and 2459
    // % 7 = 2, a Tuesday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

// Serves one call by its function number. An unknown function also returns kDone, so the caller
// must look at handled to tell the two apart. Some functions report failure through Fail, others
// only by a value in AL.
uint16_t Dos::Kernel::ExecuteMisc(const Frame& f, Call& c, bool& handled)
{
    handled = true;
    auto fail = [&](uint16_t error) {
        Fail(f, error);
        return kDone;
    };
    // The BIOS's midnight flag moves the date on, as the clock device does.
    auto roll_date = [&] {
        uint8_t midnight = cpu.Read8(0x470);
        if (!midnight) return;
        // Cleared before the days are added, so that the next date or time call does not add them
        // again.
        cpu.Write8(0x470, 0);
        for (int i = 0; i < midnight; ++i) {
            // 31 December 1999 with a count of 1 becomes day 32, then month 13, and ends as 1
            // January 2000.
            if (++day > DaysIn(year, month)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
    };
    switch (c.function) {
    case 0x00:
        Terminate(f, 0, 0, 0);
        return kDone;
    case 0x0D:  // disk reset: nothing is cached
        return kDone;
    // The FCB functions are not kept: each answers as it does when the
    // file cannot be found (or, for the record transfers, when there is
    // nothing to transfer), so no caller takes them for a success.
    case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x16: case 0x17: case 0x23:
        f.SetLow(kAX, 0xFF);
        SetError(kFileNotFound);
        return kDone;
    case 0x14: case 0x15: case 0x21: case 0x22: case 0x27: case 0x28:
        f.SetLow(kAX, 0x01);
        // Only the block transfers 27h and 28h return a record count; for the others CX stays as
        // the caller had it.
        if (c.function >= 0x27) f.Set(kCX, 0);  // records transferred
        return kDone;
    case 0x24:
        return kDone;
    case 0x0E: {
        f.SetLow(kAX, Version() >= 3 ? 5 : 3);
        return kDone;
    }
    case 0x19:
        // Drives count from 0 = A: here, so 2 is C:.
        f.SetLow(kAX, 2);
        return kDone;
    case 0x1A:
        // Exec saves this pair in the child's process record and Terminate puts it back, so a
        // child's own DTA does not outlive it.
        dta_seg = f.Get(kDS);
        dta_off = f.Get(kDX);
        return kDone;
    case 0x25:
        // A vector is four bytes, offset first: vector 21h lies at 84h, its segment at 86h.
        cpu.Write16(f.Low(kAX) * 4u, f.Get(kDX));
        cpu.Write16(f.Low(kAX) * 4u + 2, f.Get(kDS));
        return kDone;
    case 0x2A: {
        roll_date();
        f.Set(kCX, year);
        f.SetHigh(kDX, month);
        f.SetLow(kDX, day);
        f.SetLow(kAX, static_cast<uint8_t>(DayOfWeek(year, month, day)));
        return kDone;
    }
    case 0x2B: {
        uint16_t y = f.Get(kCX);
        uint8_t m = f.High(kDX), d = f.Low(kDX);
        // The month is checked before DaysIn is called, because DaysIn uses it as an index.
        if (y < 1980 || y > 2099 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) {
            f.SetLow(kAX, 0xFF);
            return kDone;
        }
        // Uses up a midnight still pending from the old date; left in place, it would push the new
        // date on by a day at the next read.
        roll_date();
        year = y;
        month = m;
        day = d;
        f.SetLow(kAX, 0);
        return kDone;
    }
    case 0x2C: {
        roll_date();
        uint64_t ticks = cpu.Read32(0x46C);
        // Needs 64 bits, as the product soon passes 32. 65543 ticks give 359998 hundredths, which
        // split into 0:59:59.98.
        uint64_t hundredths = ticks * 65536ull * 100ull / kPitHz;
        uint32_t h = static_cast<uint32_t>(hundredths / 360000);
        uint32_t m = static_cast<uint32_t>(hundredths / 6000 % 60);
        uint32_t s = static_cast<uint32_t>(hundredths / 100 % 60);
        uint32_t cs = static_cast<uint32_t>(hundredths % 100);
        // The modulo keeps the hour below 24 even if the tick count has run past a day.
        f.Set(kCX, static_cast<uint16_t>(((h % 24) << 8) | m));
        f.Set(kDX, static_cast<uint16_t>((s << 8) | cs));
        return kDone;
    }
    case 0x2D: {
        uint8_t h = f.High(kCX), m = f.Low(kCX), s = f.High(kDX), cs = f.Low(kDX);
        if (h > 23 || m > 59 || s > 59 || cs > 99) {
            f.SetLow(kAX, 0xFF);
            return kDone;
        }
        uint64_t hundredths = ((h * 60ull + m) * 60ull + s) * 100ull + cs;
        // Rounds down to a whole tick: 1:00:00.00 is 360000 hundredths and gives 65543. The latest
        // time allowed, 23:59:59.99, gives 1573039, still inside the day.
        cpu.Write32(0x46C, static_cast<uint32_t>(hundredths * kPitHz / (65536ull * 100ull)));
        f.SetLow(kAX, 0);
        return kDone;
    }
    case 0x2E:
        verify = f.Low(kAX) & 1;
        return kDone;
    case 0x2F:
        f.Set(kES, dta_seg);
        f.Set(kBX, dta_off);
        return kDone;
    case 0x30: {
        f.SetLow(kAX, settings.dos_major);
        f.SetHigh(kAX, settings.dos_minor);
        // BH: the OEM number, or with AL = 01h (DOS 5) the version flags:
        // neither in ROM nor in the high memory area.  BL:CX: no serial.
        f.SetHigh(kBX, 0x00);
        f.SetLow(kBX, 0);
        f.Set(kCX, 0);
        return kDone;
    }
    case 0x31:
        // Type 3 marks a resident end; DX is the number of paragraphs to keep.
        Terminate(f, c.al, 3, f.Get(kDX));
        return kDone;
    case 0x34:
        f.Set(kES, kseg);
        f.Set(kBX, indos_off);
        return kDone;
    case 0x35:
        f.Set(kBX, cpu.Read16(c.al * 4u));
        f.Set(kES, cpu.Read16(c.al * 4u + 2));
        return kDone;
    case 0x37:  // switch character
        // The switch character is fixed: a request to set it (AL = 01h) is accepted without
        // effect, and other subfunctions answer FFh.
        if (c.al == 0x00) f.SetLow(kDX, '/');
        else if (c.al != 0x01) f.SetLow(kAX, 0xFF);
        return kDone;
    case 0x48: {
        uint16_t segment = 0, largest = 0;
        // The block belongs to the current PSP, by which Terminate later frees it.
        uint16_t error = Allocate(f.Get(kBX), current_psp, segment, largest);
        if (error) {
            // BX tells the caller how much it could have had, so that it can ask again with that
            // size. Other errors leave BX alone.
            if (error == kNotEnoughMemory) f.Set(kBX, largest);
            return fail(error);
        }
        f.Set(kAX, segment);
        Succeed(f);
        return kDone;
    }
    case 0x49: {
        uint16_t error = FreeBlock(f.Get(kES));
        if (error) return fail(error);
        Succeed(f);
        return kDone;
    }
    case 0x4A: {
        uint16_t largest = 0;
        uint16_t error = Resize(f.Get(kES), f.Get(kBX), largest);
        if (error) {
            if (error == kNotEnoughMemory) f.Set(kBX, largest);
            return fail(error);
        }
        Succeed(f);
        return kDone;
    }
    case 0x4B:
        return Exec(f);
    case 0x4C: {
        // A program ended by Ctrl-C reports type 1 to its parent instead of 0. Terminate clears
        // the flag again.
        uint8_t type = cpu.Read8(KLinear(break_exit_off)) ? 1 : 0;
        Terminate(f, c.al, type, 0);
        return kDone;
    }
    case 0x4D:
        f.Set(kAX, last_exit);
        // The exit code can be fetched once; a second call gets 0. The type is in AH and the code
        // in AL, so a resident end with code 2 reads 0302h.
        last_exit = 0;
        Succeed(f);
        return kDone;
    case 0x52:
        f.Set(kES, kseg);
        f.Set(kBX, lol_off);
        return kDone;
    case 0x54:
        f.SetLow(kAX, verify);
        return kDone;
    case 0x58:
        if (c.al == 0x00) {
            f.Set(kAX, strategy);
            Succeed(f);
        } else if (c.al == 0x01 && f.Get(kBX) <= 2) {
            strategy = f.Get(kBX);
            Succeed(f);
        } else {
            return fail(kInvalidFunction);
        }
        return kDone;
    case 0x5D:
        if (c.al == 0x06 && Version() >= 3) {
            // The swappable data area starts with the critical-error flag,
            // InDOS follows.
            f.Set(kDS, kseg);
            f.Set(kSI, error_mode_off);
            // CX is the size to swap while DOS is busy, DX the part to swap in any case.
            f.Set(kCX, 0x80);
            f.Set(kDX, 0x20);
            Succeed(f);
            return kDone;
        }
        return fail(kInvalidFunction);
    case 0x59:
        if (Version() < 3) {
            // Before DOS 3 this function does not exist, so it is passed back as unknown.
            handled = false;
            return kDone;
        }
        f.Set(kAX, last_error);
        f.SetHigh(kBX, error_class);
        f.SetLow(kBX, error_action);
        f.SetHigh(kCX, error_locus);
        return kDone;
    default:
        handled = false;
        return kDone;
    }
}

}  // namespace pcsim
