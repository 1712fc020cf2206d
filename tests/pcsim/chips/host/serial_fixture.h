// The fixture of the serial-port tests: a machine with the UART snippets
// (guest/snippets.S) loaded at 6000h, their variables, and the driver's steps
// (the line settings, sending, what arrived).  Shared by the UART tests here
// and the tests of what sits on the line (tests/pcsim/line).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pcsim/chips/uart.h"
#include "pcsim/line/serial_peer.h"
#include "pcsim/machine.h"
#include "tests/support/guest/test_ports.h"

extern "C" const unsigned char serial_snippets[], serial_snippets_end[];

namespace pcsim {

constexpr uint16_t kSegment = 0x6000;
enum Snippet { kIrqDriver, kPollSend, kIdle };
// The snippets' variables (see snippets.S).
constexpr uint16_t kBase = 0x3000, kIerValue = 0x3002, kRxCount = 0x3004, kThreCount = 0x3006, kIrqCount = 0x3008,
                   kTxPos = 0x300A, kTxLen = 0x300C, kTxReq = 0x300E, kLsrCount = 0x3010, kLastLsr = 0x3012,
                   kMsrCount = 0x3014, kMsrLog = 0x3020, kRxBuf = 0x3100, kTxBuf = 0x3800;

using namespace uart;

class SerialTest : public ::testing::Test {
protected:
    Settings settings;
    std::unique_ptr<Machine> machine;

    // Powers on with the processor waiting in HLT (a snippet started later
    // takes over).
    void PowerOn()
    {
        machine = std::make_unique<Machine>(settings);
        Cpu& c = machine->cpu();
        c.MapPort(TEST_PORT_STOP, nullptr, [&c](uint16_t, uint8_t) { c.RequestStop(); });
        Start(kIdle, 0);
    }
    Cpu& cpu() { return machine->cpu(); }
    Uart& com(int index = 0) { return *machine->serial(index); }
    SerialPeer& peer(int index = 0) { return *machine->serial_peer(index); }

    // Programs the divisor and the line control as a driver does.
    void Line(Uart& u, uint16_t divisor, uint8_t lcr)
    {
        u.Write(kLcr, static_cast<uint8_t>(0x80 | lcr));
        u.Write(kData, static_cast<uint8_t>(divisor));
        u.Write(kIer, static_cast<uint8_t>(divisor >> 8));
        u.Write(kLcr, lcr);
    }

    uint16_t Var(uint16_t offset) { return cpu().Read16(Linear(kSegment, offset)); }
    void SetVar(uint16_t offset, uint16_t value) { cpu().Write16(Linear(kSegment, offset), value); }

    void Start(Snippet entry, int port, uint8_t ier = 0)
    {
        if (!machine) PowerOn();
        uint32_t size = static_cast<uint32_t>(serial_snippets_end - serial_snippets);
        cpu().WriteBlock(Linear(kSegment, 0), serial_snippets, size);
        SetVar(kBase, com(port).Base());
        cpu().Write8(Linear(kSegment, kIerValue), ier);
        for (Reg r : {Reg::CS, Reg::DS, Reg::ES, Reg::SS}) cpu().Set(r, kSegment);
        cpu().Set32(Reg::SP, 0xFFF0);
        cpu().Set32(Reg::IP, serial_snippets[2 * entry] | serial_snippets[2 * entry + 1] << 8);
        cpu().Set32(Reg::FLAGS, 0x0002);
    }

    // Adds text to what the driver sends and asks it to send.
    void Transmit(const std::string& text)
    {
        uint16_t length = Var(kTxLen);
        cpu().WriteBlock(Linear(kSegment, static_cast<uint16_t>(kTxBuf + length)), text.data(),
                         static_cast<uint32_t>(text.size()));
        SetVar(kTxLen, static_cast<uint16_t>(length + text.size()));
        SetVar(kTxReq, 1);
    }

    std::string Received(uint16_t from = 0)
    {
        std::string text;
        for (uint16_t i = from; i < Var(kRxCount); ++i)
            text.push_back(static_cast<char>(cpu().Read8(Linear(kSegment, static_cast<uint16_t>(kRxBuf + i)))));
        return text;
    }

    void Ticks(uint32_t n)
    {
        RunResult r = machine->RunTicks(n);
        ASSERT_TRUE(r.ok()) << r.message;
    }

    // The clock units of one character: half bits * divisor / 230400 s.
    double CharacterClocks(int half_bits, uint16_t divisor)
    {
        return half_bits * divisor / 230400.0 * (1193182.0 / 65536.0) * settings.instructions_per_tick;
    }

    uint64_t MarkAt(int value)
    {
        for (const auto& m : machine->Marks())
            if (m.value == value) return m.instruction;
        ADD_FAILURE() << "no mark " << value;
        return 0;
    }
};

}  // namespace pcsim
