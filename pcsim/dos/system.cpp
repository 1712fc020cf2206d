// The rest of int 21h: disk reset and drives, the DTA, interrupt vectors,
// date and time, verify, the version, the Ctrl-C state (33h), the kernel's
// own tables (InDOS, list of lists, swappable data area), the extended
// error, and the FCB functions, which this DOS does not keep.
#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

constexpr uint32_t kPitHz = 1193180;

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
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

void Dos::Kernel::RollDate()
{
    uint8_t midnight = cpu.Read8(0x470);
    if (!midnight) return;
    cpu.Write8(0x470, 0);
    for (int i = 0; i < midnight; ++i) {
        if (++day > DaysIn(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
}

Task<End> Dos::Kernel::DiskReset(Frame, Call&)
{
    // Nothing is cached.
    co_return End::Done;
}

Task<End> Dos::Kernel::SelectDisk(Frame f, Call&)
{
    // AL: the number of drives.
    f.SetLow(kAX, Version() >= 3 ? 5 : 3);
    co_return End::Done;
}

// The FCB functions are not kept: each answers as it does when the file
// cannot be found (or, for the record transfers, when there is nothing to
// transfer), so no caller takes them for a success.
Task<End> Dos::Kernel::FcbNotFound(Frame f, Call&)
{
    f.SetLow(kAX, 0xFF);
    SetError(kFileNotFound);
    co_return End::Done;
}

Task<End> Dos::Kernel::FcbNoRecord(Frame f, Call& c)
{
    f.SetLow(kAX, 0x01);
    if (c.function >= 0x27) f.Set(kCX, 0);  // records transferred
    co_return End::Done;
}

Task<End> Dos::Kernel::SetRandomRecord(Frame, Call&)
{
    co_return End::Done;
}

Task<End> Dos::Kernel::CurrentDisk(Frame f, Call&)
{
    f.SetLow(kAX, 2);  // C:
    co_return End::Done;
}

Task<End> Dos::Kernel::SetDta(Frame f, Call&)
{
    dta_seg = f.Get(kDS);
    dta_off = f.Get(kDX);
    co_return End::Done;
}

Task<End> Dos::Kernel::GetDta(Frame f, Call&)
{
    f.Set(kES, dta_seg);
    f.Set(kBX, dta_off);
    co_return End::Done;
}

Task<End> Dos::Kernel::SetVector(Frame f, Call&)
{
    WriteVector(cpu, f.Low(kAX), {f.Get(kDS), f.Get(kDX)});
    co_return End::Done;
}

Task<End> Dos::Kernel::GetVector(Frame f, Call&)
{
    FarPointer handler = ReadVector(cpu, f.Low(kAX));
    f.Set(kBX, handler.offset);
    f.Set(kES, handler.segment);
    co_return End::Done;
}

Task<End> Dos::Kernel::GetDate(Frame f, Call&)
{
    RollDate();
    f.Set(kCX, year);
    f.SetHigh(kDX, month);
    f.SetLow(kDX, day);
    f.SetLow(kAX, static_cast<uint8_t>(DayOfWeek(year, month, day)));
    co_return End::Done;
}

Task<End> Dos::Kernel::SetDate(Frame f, Call&)
{
    uint16_t y = f.Get(kCX);
    uint8_t m = f.High(kDX), d = f.Low(kDX);
    if (y < 1980 || y > 2099 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) {
        f.SetLow(kAX, 0xFF);
        co_return End::Done;
    }
    RollDate();
    year = y;
    month = m;
    day = d;
    f.SetLow(kAX, 0);
    co_return End::Done;
}

Task<End> Dos::Kernel::GetTime(Frame f, Call&)
{
    RollDate();
    uint64_t ticks = cpu.Read32(0x46C);
    uint64_t hundredths = ticks * 65536ull * 100ull / kPitHz;
    uint32_t h = static_cast<uint32_t>(hundredths / 360000);
    uint32_t m = static_cast<uint32_t>(hundredths / 6000 % 60);
    uint32_t s = static_cast<uint32_t>(hundredths / 100 % 60);
    uint32_t cs = static_cast<uint32_t>(hundredths % 100);
    f.Set(kCX, static_cast<uint16_t>(((h % 24) << 8) | m));
    f.Set(kDX, static_cast<uint16_t>((s << 8) | cs));
    co_return End::Done;
}

Task<End> Dos::Kernel::SetTime(Frame f, Call&)
{
    uint8_t h = f.High(kCX), m = f.Low(kCX), s = f.High(kDX), cs = f.Low(kDX);
    if (h > 23 || m > 59 || s > 59 || cs > 99) {
        f.SetLow(kAX, 0xFF);
        co_return End::Done;
    }
    uint64_t hundredths = ((h * 60ull + m) * 60ull + s) * 100ull + cs;
    cpu.Write32(0x46C, static_cast<uint32_t>(hundredths * kPitHz / (65536ull * 100ull)));
    f.SetLow(kAX, 0);
    co_return End::Done;
}

Task<End> Dos::Kernel::SetVerify(Frame f, Call&)
{
    verify = f.Low(kAX) & 1;
    co_return End::Done;
}

Task<End> Dos::Kernel::GetVerify(Frame f, Call&)
{
    f.SetLow(kAX, verify);
    co_return End::Done;
}

Task<End> Dos::Kernel::GetVersion(Frame f, Call&)
{
    f.SetLow(kAX, settings.dos_major);
    f.SetHigh(kAX, settings.dos_minor);
    // BH: the OEM number, or with AL = 01h (DOS 5) the version flags:
    // neither in ROM nor in the high memory area.  BL:CX: no serial.
    f.SetHigh(kBX, 0x00);
    f.SetLow(kBX, 0);
    f.Set(kCX, 0);
    co_return End::Done;
}

// 33h comes without a frame: the registers are the caller's.
void Dos::Kernel::BreakState()
{
    switch (cpu.GetLow(Reg::AX)) {
    case 0x00:
        cpu.SetLow(Reg::DX, break_on ? 1 : 0);
        break;
    case 0x01:
        break_on = (cpu.GetLow(Reg::DX) & 1) != 0;
        break;
    case 0x02: {
        // Set and give the old state (DOS 3 and later).
        if (Version() < 3) {
            cpu.SetLow(Reg::AX, 0xFF);
            break;
        }
        bool was = break_on;
        break_on = (cpu.GetLow(Reg::DX) & 1) != 0;
        cpu.SetLow(Reg::DX, was ? 1 : 0);
        break;
    }
    case 0x05:
        // The boot drive (DOS 4 and later).
        if (Version() >= 4) cpu.SetLow(Reg::DX, 3);
        else cpu.SetLow(Reg::AX, 0xFF);
        break;
    case 0x06:
        // The true version (DOS 5 and later).
        if (Version() >= 5) {
            cpu.Set(Reg::BX, static_cast<uint16_t>(settings.dos_major | (settings.dos_minor << 8)));
            cpu.Set(Reg::DX, 0);
        } else {
            cpu.SetLow(Reg::AX, 0xFF);
        }
        break;
    default:
        cpu.SetLow(Reg::AX, 0xFF);
    }
}

Task<End> Dos::Kernel::InDosAddress(Frame f, Call&)
{
    f.Set(kES, kseg);
    f.Set(kBX, indos_off);
    co_return End::Done;
}

Task<End> Dos::Kernel::SwitchCharacter(Frame f, Call&)
{
    uint8_t how = f.Low(kAX);
    if (how == 0x00) f.SetLow(kDX, '/');
    else if (how != 0x01) f.SetLow(kAX, 0xFF);
    co_return End::Done;
}

Task<End> Dos::Kernel::ListOfLists(Frame f, Call&)
{
    f.Set(kES, kseg);
    f.Set(kBX, lol_off);
    co_return End::Done;
}

Task<End> Dos::Kernel::ExtendedError(Frame f, Call&)
{
    if (Version() < 3) co_return NoSuchFunction(f);
    f.Set(kAX, last_error);
    f.SetHigh(kBX, error_class);
    f.SetLow(kBX, error_action);
    f.SetHigh(kCX, error_locus);
    co_return End::Done;
}

Task<End> Dos::Kernel::ServerCall(Frame f, Call&)
{
    if (f.Low(kAX) == 0x06 && Version() >= 3) {
        // The swappable data area starts with the critical-error flag,
        // InDOS follows.
        f.Set(kDS, kseg);
        f.Set(kSI, error_mode_off);
        f.Set(kCX, 0x80);
        f.Set(kDX, 0x20);
        co_return Succeed(f);
    }
    co_return Fail(f, kInvalidFunction);
}

}  // namespace pcsim
