// The core of the BIOS: power-on (vector table, BIOS data area, the 8259 and
// 8253 set up as a PC BIOS leaves them) and the services of the ROM core
// that the host carries out (disk, serial, system, printer, time of day,
// bootstrap, unhandled processor exceptions).
#pragma once
#include <cstdint>

#include "pcsim/bios/rom_slice.h"
#include "pcsim/board.h"
#include "pcsim/run_result.h"
#include "pcsim/settings.h"

namespace pcsim {

// Entries of the core ROM image (its leading offset table).
enum CoreEntry : int {
    kEntryIret = CORE_ENTRY_IRET,
    kEntryDefaultIrq = CORE_ENTRY_DEFAULT_IRQ,
    kEntryInt08 = CORE_ENTRY_INT08,
    kEntryInt11 = CORE_ENTRY_INT11,
    kEntryInt12 = CORE_ENTRY_INT12,
    kEntryInt13 = CORE_ENTRY_INT13,
    kEntryInt14 = CORE_ENTRY_INT14,
    kEntryInt15 = CORE_ENTRY_INT15,
    kEntryInt17 = CORE_ENTRY_INT17,
    kEntryInt19 = CORE_ENTRY_INT19,
    kEntryInt1A = CORE_ENTRY_INT1A,
    kEntryInt05 = CORE_ENTRY_INT05,
    kEntryDivideError = CORE_ENTRY_DIVIDE_ERROR,
    kEntryInvalidOpcode = CORE_ENTRY_INVALID_OPCODE,
    kEntryNoCoprocessor = CORE_ENTRY_NO_COPROCESSOR,
    kEntryWaitHalt = CORE_ENTRY_WAIT_HALT,
    kEntryReset = CORE_ENTRY_RESET,
    kEntryInt18 = CORE_ENTRY_INT18,
    kEntryDisketteTable = CORE_ENTRY_DISKETTE_TABLE,
    kEntryWaitThenIret = CORE_ENTRY_WAIT_THEN_IRET,
    kEntryIdle = CORE_ENTRY_IDLE,
    kEntrySerialDone = CORE_ENTRY_SERIAL_DONE,
    kEntryDefaultIrqSlave = CORE_ENTRY_DEFAULT_IRQ_SLAVE,
};

// The core part of the BIOS: owns the core slice of the ROM (with the reset
// vector, the date and the model byte), the traps of its services, the
// vector table and the BIOS data area as POST leaves them.
class CoreBios {
public:
    // `fail` ends the run: a restart, a processor exception nobody handles.
    CoreBios(Cpu& cpu, Board& board, FailHandler fail);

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
    uint64_t PushedDeadline() const;
    void SetReturnCarry(bool on);
    // The real-time clock, as seconds since 1 January 1980 00:00.
    uint64_t RtcNow() const;
    void RtcSet(uint64_t seconds);

    Cpu& cpu_;
    Board& board_;
    FailHandler fail_;
    RomSlice rom_;
    int64_t rtc_offset_ = 0;  // RTC seconds at power-on
};

}  // namespace pcsim
