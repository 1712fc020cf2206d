// The core of the BIOS: power-on (vector table, BIOS data area, the 8259 and
// 8253 set up as a PC BIOS leaves them) and the services of the ROM core
// that the host carries out (disk, serial, system, printer, time of day,
// bootstrap, unhandled processor exceptions).
#pragma once
#include <cstdint>

#include "pcsim/bios/rom_slice.h"
#include "pcsim/settings.h"

namespace pcsim {

class Machine;

// Entries of the core ROM image (its leading offset table).
enum CoreEntry : int {
    kEntryIret = 0,
    kEntryDefaultIrq,
    kEntryInt08,
    kEntryInt11,
    kEntryInt12,
    kEntryInt13,
    kEntryInt14,
    kEntryInt15,
    kEntryInt17,
    kEntryInt19,
    kEntryInt1A,
    kEntryInt05,
    kEntryDivideError,
    kEntryInvalidOpcode,
    kEntryNoCoprocessor,
    kEntryWaitHalt,
    kEntryReset,
    kEntryInt18,
    kEntryDisketteTable,
    kEntryWaitThenIret,
    kEntryIdle,
    kEntrySerialDone,
    kEntryDefaultIrqSlave,
};

// The core part of the BIOS: owns the core slice of the ROM (with the reset
// vector, the date and the model byte), the traps of its services, the
// vector table and the BIOS data area as POST leaves them.
class CoreBios {
public:
    explicit CoreBios(Machine& machine);

    // Offset within segment F000h of an entry of the core image.
    uint16_t Entry(int index) const;

    // Seconds since power-on of emulated time.
    double Seconds() const;

private:
    void PowerOnSelfTest();
    void InstallTraps();
    void Disk();
    void Serial();
    void SerialRetry();
    bool SerialTry();
    void System();
    void Printer();
    void TimeOfDay();
    void WaitCheck();
    void PushDeadline(uint64_t clock);
    void SetReturnCarry(bool on);
    // The real-time clock, as seconds since 1 January 1980 00:00.
    uint64_t RtcNow() const;
    void RtcSet(uint64_t seconds);

    Machine& machine_;
    Cpu& cpu_;
    RomSlice rom_;
    int64_t rtc_offset_ = 0;  // RTC seconds at power-on
};

}  // namespace pcsim
