#include "pcsim/bios/core_bios.h"

#include <cstdio>
#include <string>

#include "pcsim/chips/pit.h"

extern "C" const unsigned char firmware_bios_core[], firmware_bios_core_end[];

namespace pcsim {
namespace {

constexpr uint32_t kBda = 0x400;

uint8_t ToBcd(unsigned value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }
unsigned FromBcd(uint8_t value) { return (value >> 4) * 10u + (value & 0xF); }

// Days since 1 January 1970 of a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, unsigned& month, unsigned& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t kRtcEpochDays = DaysFromCivil(1980, 1, 1);

std::string Where(uint16_t cs, uint16_t ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", cs, ip);
    return text;
}

}  // namespace

CoreBios::CoreBios(Cpu& cpu, Board& board, FailHandler fail)
    : cpu_(cpu), board_(board), fail_(std::move(fail)), rom_(cpu_, rom::kCoreOffset, firmware_bios_core, firmware_bios_core_end)
{
    PowerOnSelfTest();
    InstallTraps();
}

uint16_t CoreBios::Entry(int index) const
{
    return rom_.Entry(index);
}

double CoreBios::Seconds() const
{
    return static_cast<double>(cpu_.Clock()) / board_.InstructionsPerTick() / TicksPerSecond();
}

void CoreBios::PowerOnSelfTest()
{
    const Settings& s = board_.settings();
    const uint32_t rom = Linear(rom::kSegment, 0);

    // The ROM: the core image (copied in by rom_), the reset vector, the
    // date and the model byte (FCh: an AT-class machine).
    uint16_t reset = Entry(kEntryReset);
    const uint8_t jump[5] = {0xEA, static_cast<uint8_t>(reset), static_cast<uint8_t>(reset >> 8), 0x00, 0xF0};
    cpu_.WriteBlock(0xFFFF0, jump, sizeof jump);
    cpu_.WriteBlock(0xFFFF5, "06/01/92", 8);
    cpu_.Write8(0xFFFFE, 0xFC);
    cpu_.AddTrapRegion(rom, rom + 0xFFFF);

    // The vector table: every vector to a handler that returns, the
    // hardware levels to the unexpected-interrupt handler, then the BIOS's
    // own services.  The user vectors 60h-67h and the table pointers stay 0.
    auto set = [&](int vector, uint16_t offset, uint16_t segment = rom::kSegment) {
        WriteVector(cpu_, static_cast<uint8_t>(vector), {segment, offset});
    };
    for (int v = 0; v < 256; ++v) set(v, Entry(kEntryIret));
    for (int v = 0x08; v <= 0x0F; ++v) set(v, Entry(kEntryDefaultIrq));
    for (int v = 0x70; v <= 0x77; ++v) set(v, Entry(kEntryDefaultIrqSlave));
    for (int v : {0x1D, 0x1F, 0x41, 0x46}) set(v, 0, 0);
    for (int v = 0x60; v <= 0x67; ++v) set(v, 0, 0);
    set(0x00, Entry(kEntryDivideError));
    set(0x05, Entry(kEntryInt05));
    set(0x06, Entry(kEntryInvalidOpcode));
    set(0x07, Entry(kEntryNoCoprocessor));
    set(0x08, Entry(kEntryInt08));
    set(0x11, Entry(kEntryInt11));
    set(0x12, Entry(kEntryInt12));
    set(0x13, Entry(kEntryInt13));
    set(0x14, Entry(kEntryInt14));
    set(0x15, Entry(kEntryInt15));
    set(0x17, Entry(kEntryInt17));
    set(0x18, Entry(kEntryInt18));
    set(0x19, Entry(kEntryInt19));
    set(0x1A, Entry(kEntryInt1A));
    set(0x1E, Entry(kEntryDisketteTable));

    // The BIOS data area.
    for (uint32_t a = kBda; a < kBda + 0x100; ++a) cpu_.Write8(a, 0);
    int serial = 0, parallel = 0;
    for (int i = 0; i < 4; ++i) {
        cpu_.Write16(kBda + 2 * i, s.com_ports[i]);
        if (s.com_ports[i]) ++serial;
    }
    for (int i = 0; i < 3; ++i) {
        cpu_.Write16(kBda + 8 + 2 * i, s.lpt_ports[i]);
        if (s.lpt_ports[i]) ++parallel;
    }
    // Equipment: no diskette drive, no coprocessor; bits 4-5 the initial
    // video mode (00 adapter with its own BIOS, 10 colour 80x25, 11
    // monochrome), serial ports in bits 9-11, printers in bits 14-15.
    uint16_t video = s.adapter == Adapter::Monochrome ? 3 : s.adapter == Adapter::Cga ? 2 : 0;
    uint16_t equipment = static_cast<uint16_t>(video << 4 | serial << 9 | parallel << 14);
    cpu_.Write16(kBda + 0x10, equipment);
    cpu_.Write16(kBda + 0x13, 640);
    for (int i = 0; i < 3; ++i) cpu_.Write8(kBda + 0x78 + i, 20);   // printer time-outs
    for (int i = 0; i < 4; ++i) cpu_.Write8(kBda + 0x7C + i, 1);    // serial time-outs
    cpu_.Write8(kBda + 0x75, 0);                                    // fixed disks

    // The real-time clock and the tick count from its time of day.
    const auto& t = s.power_on_time;
    int64_t days = DaysFromCivil(t.year, t.month, t.day) - kRtcEpochDays;
    uint64_t second_of_day = t.hour * 3600u + t.minute * 60u + t.second;
    rtc_offset_ = days * 86400 + static_cast<int64_t>(second_of_day);
    uint32_t ticks = static_cast<uint32_t>(second_of_day * kTimerInputHz / 65536);
    cpu_.Write16(kBda + 0x6C, static_cast<uint16_t>(ticks));
    cpu_.Write16(kBda + 0x6E, static_cast<uint16_t>(ticks >> 16));

    // The interrupt controllers: edge triggered, 8086 mode, the first on
    // vectors 08h-0Fh with the second cascaded into its IRQ 2 and on
    // vectors 70h-77h.  The timer, keyboard and cascade levels unmasked.
    cpu_.PortOut(0x20, 0x11);
    cpu_.PortOut(0x21, 0x08);
    cpu_.PortOut(0x21, 0x04);
    cpu_.PortOut(0x21, 0x01);
    cpu_.PortOut(0xA0, 0x11);
    cpu_.PortOut(0xA1, 0x70);
    cpu_.PortOut(0xA1, 0x02);
    cpu_.PortOut(0xA1, 0x01);
    cpu_.PortOut(0xA1, 0xFF);
    cpu_.PortOut(0x21, 0xF8);
    // The timer: channel 0 square wave with the full count (18.2 Hz),
    // channel 1 the memory refresh.
    cpu_.PortOut(0x43, 0x36);
    cpu_.PortOut(0x40, 0x00);
    cpu_.PortOut(0x40, 0x00);
    cpu_.PortOut(0x43, 0x54);
    cpu_.PortOut(0x41, 18);

    // Until someone loads a program, the processor idles in the ROM's wait
    // loop on the boot stack.
    cpu_.Set(Reg::SS, 0);
    cpu_.Set32(Reg::SP, 0x7C00);
    cpu_.Set(Reg::DS, 0);
    cpu_.Set(Reg::ES, 0);
    cpu_.Set(Reg::CS, rom::kSegment);
    cpu_.Set32(Reg::IP, Entry(kEntryIdle));
    cpu_.Set32(Reg::FLAGS, 0x0202);
}

void CoreBios::InstallTraps()
{
    cpu_.SetTrap(TRAP_CORE_DISK, [this] { Disk(); });
    cpu_.SetTrap(TRAP_CORE_SERIAL, [this] { Serial(); });
    cpu_.SetTrap(TRAP_CORE_SERIAL_RETRY, [this] { SerialRetry(); });
    cpu_.SetTrap(TRAP_CORE_SYSTEM, [this] { System(); });
    cpu_.SetTrap(TRAP_CORE_PRINTER, [this] { Printer(); });
    cpu_.SetTrap(TRAP_CORE_TIME_OF_DAY, [this] { TimeOfDay(); });
    cpu_.SetTrap(TRAP_CORE_WAIT_CHECK, [this] { WaitCheck(); });
    cpu_.SetTrap(TRAP_CORE_BOOTSTRAP, [this] {
        fail_(RunResult::Kind::Reset, "the program restarted the machine (int 19h, bootstrap)");
    });
    cpu_.SetTrap(TRAP_CORE_BOOT_FAILURE, [this] {
        fail_(RunResult::Kind::Reset, "int 18h: no bootable disk");
    });
    cpu_.SetTrap(TRAP_CORE_RESET, [this] {
        fail_(RunResult::Kind::Reset, "the program jumped to the reset vector (FFFF:0000)");
    });
    auto exception = [this](const char* what) {
        uint16_t sp = cpu_.Get(Reg::SP), ss = cpu_.Get(Reg::SS);
        uint16_t ip = cpu_.Read16(Linear(ss, sp)), cs = cpu_.Read16(Linear(ss, static_cast<uint16_t>(sp + 2)));
        fail_(RunResult::Kind::Fault, std::string(what) + " at " + Where(cs, ip));
    };
    cpu_.SetTrap(TRAP_CORE_DIVIDE_ERROR, [exception] { exception("divide error (interrupt 0)"); });
    cpu_.SetTrap(TRAP_CORE_INVALID_OPCODE, [exception] { exception("invalid opcode (interrupt 6)"); });
    cpu_.SetTrap(TRAP_CORE_NO_COPROCESSOR, [exception] { exception("coprocessor not available (interrupt 7)"); });
}

// The interrupt frame of the service being run: IP, CS, FLAGS at SS:SP.
void CoreBios::SetReturnCarry(bool on)
{
    uint32_t at = Linear(cpu_.Get(Reg::SS), static_cast<uint16_t>(cpu_.Get(Reg::SP) + 4));
    uint16_t flags = cpu_.Read16(at);
    cpu_.Write16(at, static_cast<uint16_t>(on ? flags | flag::CF : flags & ~flag::CF));
}

// Four words of machine clock pushed on the caller's stack, the highest
// first.  Their bytes run round within the stack segment, a word at FFFFh
// too.
void CoreBios::PushDeadline(uint64_t clock)
{
    uint16_t ss = cpu_.Get(Reg::SS), sp = static_cast<uint16_t>(cpu_.Get(Reg::SP) - 8);
    for (int i = 0; i < 8; ++i) cpu_.Write8(Linear(ss, static_cast<uint16_t>(sp + i)), static_cast<uint8_t>(clock >> (8 * i)));
    cpu_.Set(Reg::SP, sp);
}

// The deadline PushDeadline left at SS:SP.
uint64_t CoreBios::PushedDeadline() const
{
    uint16_t ss = cpu_.Get(Reg::SS), sp = cpu_.Get(Reg::SP);
    uint64_t deadline = 0;
    for (int i = 7; i >= 0; --i) deadline = deadline << 8 | cpu_.Read8(Linear(ss, static_cast<uint16_t>(sp + i)));
    return deadline;
}

void CoreBios::WaitCheck()
{
    uint64_t deadline = PushedDeadline();
    if (cpu_.Clock() < deadline) {
        cpu_.Set32(Reg::IP, Entry(kEntryWaitHalt));
        return;
    }
    cpu_.Set(Reg::SP, static_cast<uint16_t>(cpu_.Get(Reg::SP) + 8));
}

// int 13h.  The machine has no disk the BIOS can reach (drive C: is served
// by DOS from a host directory), so it answers as a BIOS with no drives.
void CoreBios::Disk()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    uint8_t drive = cpu_.GetLow(Reg::DX);
    bool fixed = (drive & 0x80) != 0;
    uint32_t status_byte = kBda + (fixed ? 0x74 : 0x41);
    uint8_t status = 0;
    bool takes_time = true;
    switch (function) {
    case 0x00:  // reset
        status = 0;
        break;
    case 0x01:  // status of the last operation
        status = cpu_.Read8(status_byte);
        cpu_.SetHigh(Reg::AX, status);
        SetReturnCarry(status != 0);
        PushDeadline(0);
        return;
    case 0x08:  // drive parameters: none
        takes_time = false;
        if (fixed) {
            status = 0x01;
            cpu_.SetLow(Reg::DX, 0);
        } else {
            status = 0;
            cpu_.Set(Reg::BX, 0);
            cpu_.Set(Reg::CX, 0);
            cpu_.Set(Reg::DX, 0);
        }
        break;
    case 0x15:  // drive type: no such drive
        takes_time = false;
        cpu_.Set(Reg::AX, 0);
        cpu_.Write8(status_byte, 0);
        SetReturnCarry(false);
        PushDeadline(0);
        return;
    default:
        // Reads, writes, verifies, formats, seeks...: a diskette drive that
        // is not there times out; a fixed disk that is not there is a bad
        // request.
        status = fixed ? 0x01 : 0x80;
        cpu_.SetLow(Reg::AX, 0);
        break;
    }
    cpu_.SetHigh(Reg::AX, status);
    cpu_.Write8(status_byte, status);
    SetReturnCarry(status != 0);
    uint32_t busy = board_.settings().disk_busy_ticks;
    PushDeadline(takes_time && busy ? cpu_.Clock() + static_cast<uint64_t>(busy) * board_.InstructionsPerTick() : 0);
}

// int 14h.  A port listed in the BIOS data area with no UART behind it
// answers with a time-out at once.  With a UART there, initialisation and
// status are immediate; sending waits for DSR, CTS and an empty transmitter,
// receiving for DSR and a character, each at most the port's time-out from
// 0040:007C (in seconds), with interrupts enabled.
void CoreBios::Serial()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    uint16_t index = cpu_.Get(Reg::DX);
    uint16_t base = index < 4 ? cpu_.Read16(kBda + 2 * index) : 0;
    if (function > 3) {
        PushDeadline(0);
        return;
    }
    if (base == 0 || !cpu_.PortMapped(static_cast<uint16_t>(base + 5))) {
        cpu_.Set(Reg::AX, function == 1 ? static_cast<uint16_t>(0x8000 | cpu_.GetLow(Reg::AX)) : 0x8000);
        PushDeadline(0);
        return;
    }
    auto in = [&](int reg) { return cpu_.PortIn(static_cast<uint16_t>(base + reg), true); };
    auto out = [&](int reg, uint8_t v) { cpu_.PortOut(static_cast<uint16_t>(base + reg), v, true); };
    uint8_t al = cpu_.GetLow(Reg::AX);
    switch (function) {
    case 0: {
        static const uint16_t divisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
        uint16_t divisor = divisors[al >> 5];
        out(3, 0x80);
        out(0, static_cast<uint8_t>(divisor));
        out(1, static_cast<uint8_t>(divisor >> 8));
        out(3, static_cast<uint8_t>(al & 0x1F));
        out(1, 0);
        cpu_.SetHigh(Reg::AX, in(5));
        cpu_.SetLow(Reg::AX, in(6));
        PushDeadline(0);
        return;
    }
    case 3:
        cpu_.SetHigh(Reg::AX, in(5));
        cpu_.SetLow(Reg::AX, in(6));
        PushDeadline(0);
        return;
    default: {
        out(4, function == 1 ? 0x03 : 0x01);  // DTR, and RTS to send
        uint8_t seconds = cpu_.Read8(kBda + 0x7C + index);
        double ticks = seconds * TicksPerSecond();
        uint64_t deadline = cpu_.Clock() + static_cast<uint64_t>(ticks * board_.InstructionsPerTick());
        if (SerialTry()) {
            PushDeadline(0);
        } else if (deadline <= cpu_.Clock()) {
            cpu_.SetHigh(Reg::AX, static_cast<uint8_t>(in(5) | 0x80));
            PushDeadline(0);
        } else {
            PushDeadline(deadline);  // tried again from the firmware's loop
        }
        return;
    }
    }
}

// One attempt at a send (AH = 1) or receive (AH = 2); true when done.
bool CoreBios::SerialTry()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    uint16_t index = cpu_.Get(Reg::DX);
    uint16_t base = cpu_.Read16(kBda + 2 * index);
    auto in = [&](int reg) { return cpu_.PortIn(static_cast<uint16_t>(base + reg), true); };
    uint8_t msr = in(6);
    uint8_t lsr = in(5);
    if (function == 1) {
        if ((msr & 0x30) != 0x30 || !(lsr & 0x20)) return false;
        cpu_.PortOut(base, cpu_.GetLow(Reg::AX), true);
        cpu_.SetHigh(Reg::AX, in(5));
        return true;
    }
    if (!(msr & 0x20) || !(lsr & 0x01)) return false;
    cpu_.SetLow(Reg::AX, in(0));
    cpu_.SetHigh(Reg::AX, static_cast<uint8_t>(lsr & 0x1E));
    return true;
}

void CoreBios::SerialRetry()
{
    uint64_t deadline = PushedDeadline();
    bool done = deadline == 0 || SerialTry();
    if (!done && cpu_.Clock() >= deadline) {
        // Time-out: bit 7 with the line status as it is.
        uint16_t base = cpu_.Read16(kBda + 2 * cpu_.Get(Reg::DX));
        cpu_.SetHigh(Reg::AX, static_cast<uint8_t>(cpu_.PortIn(static_cast<uint16_t>(base + 5), true) | 0x80));
        done = true;
    }
    if (!done) return;
    cpu_.Set(Reg::SP, static_cast<uint16_t>(cpu_.Get(Reg::SP) + 8));
    cpu_.Set32(Reg::IP, Entry(kEntrySerialDone));
}

// int 15h: the AT services a DOS program meets; everything else is
// "function not supported" (CF set, AH = 86h).
void CoreBios::System()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    uint64_t deadline = 0;
    switch (function) {
    case 0x4F:  // keyboard intercept: let the key through unchanged
        SetReturnCarry(true);
        break;
    case 0x85:  // SysReq key
    case 0x90:  // device busy
    case 0x91:  // interrupt complete
        cpu_.SetHigh(Reg::AX, 0);
        SetReturnCarry(false);
        break;
    case 0x86: {  // wait CX:DX microseconds, with interrupts enabled
        uint64_t microseconds = static_cast<uint64_t>(cpu_.Get(Reg::CX)) << 16 | cpu_.Get(Reg::DX);
        double ticks = microseconds * 1e-6 * TicksPerSecond();
        deadline = cpu_.Clock() + static_cast<uint64_t>(ticks * board_.InstructionsPerTick());
        cpu_.SetHigh(Reg::AX, 0);
        SetReturnCarry(false);
        break;
    }
    case 0x88:  // extended memory: none
        cpu_.Set(Reg::AX, 0);
        SetReturnCarry(false);
        break;
    default:
        cpu_.SetHigh(Reg::AX, 0x86);
        SetReturnCarry(true);
        break;
    }
    PushDeadline(deadline);
}

// int 17h.  No printer port answers: every request times out.
void CoreBios::Printer()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    if (function > 2) return;
    cpu_.SetHigh(Reg::AX, 0x01);
}

uint64_t CoreBios::RtcNow() const
{
    return static_cast<uint64_t>(rtc_offset_ + static_cast<int64_t>(Seconds()));
}

void CoreBios::RtcSet(uint64_t seconds)
{
    rtc_offset_ = static_cast<int64_t>(seconds) - static_cast<int64_t>(Seconds());
}

// int 1Ah: the BIOS tick count and the real-time clock.
void CoreBios::TimeOfDay()
{
    uint8_t function = cpu_.GetHigh(Reg::AX);
    switch (function) {
    case 0x00:
        cpu_.Set(Reg::DX, cpu_.Read16(kBda + 0x6C));
        cpu_.Set(Reg::CX, cpu_.Read16(kBda + 0x6E));
        cpu_.SetLow(Reg::AX, cpu_.Read8(kBda + 0x70));
        cpu_.Write8(kBda + 0x70, 0);
        return;
    case 0x01:
        cpu_.Write16(kBda + 0x6C, cpu_.Get(Reg::DX));
        cpu_.Write16(kBda + 0x6E, cpu_.Get(Reg::CX));
        cpu_.Write8(kBda + 0x70, 0);
        return;
    case 0x02: {
        uint64_t now = RtcNow() % 86400;
        cpu_.SetHigh(Reg::CX, ToBcd(static_cast<unsigned>(now / 3600)));
        cpu_.SetLow(Reg::CX, ToBcd(static_cast<unsigned>(now / 60 % 60)));
        cpu_.SetHigh(Reg::DX, ToBcd(static_cast<unsigned>(now % 60)));
        cpu_.SetLow(Reg::DX, 0);
        SetReturnCarry(false);
        return;
    }
    case 0x03: {
        uint64_t day = RtcNow() / 86400;
        uint64_t second = FromBcd(cpu_.GetHigh(Reg::CX)) * 3600u + FromBcd(cpu_.GetLow(Reg::CX)) * 60u +
                          FromBcd(cpu_.GetHigh(Reg::DX));
        RtcSet(day * 86400 + second % 86400);
        SetReturnCarry(false);
        return;
    }
    case 0x04: {
        int year;
        unsigned month, day;
        CivilFromDays(static_cast<int64_t>(RtcNow() / 86400) + kRtcEpochDays, year, month, day);
        cpu_.SetHigh(Reg::CX, ToBcd(static_cast<unsigned>(year / 100)));
        cpu_.SetLow(Reg::CX, ToBcd(static_cast<unsigned>(year % 100)));
        cpu_.SetHigh(Reg::DX, ToBcd(month));
        cpu_.SetLow(Reg::DX, ToBcd(day));
        SetReturnCarry(false);
        return;
    }
    case 0x05: {
        int year = static_cast<int>(FromBcd(cpu_.GetHigh(Reg::CX)) * 100 + FromBcd(cpu_.GetLow(Reg::CX)));
        unsigned month = FromBcd(cpu_.GetHigh(Reg::DX)), day = FromBcd(cpu_.GetLow(Reg::DX));
        if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31) {
            SetReturnCarry(true);
            return;
        }
        int64_t days = DaysFromCivil(year, month, day) - kRtcEpochDays;
        RtcSet(static_cast<uint64_t>(days) * 86400 + RtcNow() % 86400);
        SetReturnCarry(false);
        return;
    }
    case 0x06:  // set alarm: no alarm interrupt on this clock
        SetReturnCarry(true);
        return;
    case 0x07:  // reset alarm
        SetReturnCarry(false);
        return;
    default:
        SetReturnCarry(true);
        return;
    }
}

}  // namespace pcsim
