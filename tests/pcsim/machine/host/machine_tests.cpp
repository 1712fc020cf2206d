// The machine as a whole: every instruction counted, runs measured in
// BIOS ticks, HLT, faults and restarts, the run limits, port handlers,
// scheduled events, code the host patches or rewrites between runs, and
// far jumps and calls through a register, which the emulator library
// cannot translate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/pcsim/machine/host/machine_fixture.h"

namespace pcsim {
namespace {

TEST_F(MachineTest, CountsEveryInstructionExactly)
{
    Start(kCountSequence);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    // CLI, MOV, ten LOOPs, MOV, OUT.
    EXPECT_EQ(MarkAt(1), 14u);
    EXPECT_EQ(MarkAt(2) - MarkAt(1), 4u);
    EXPECT_EQ(machine->Clock(), machine->Instructions());
}

TEST_F(MachineTest, RunTicksCountsBiosTicks)
{
    PowerOn();
    StartBytes({0xFB, 0xEB, 0xFE});  // STI; JMP $
    uint32_t before = TickCount();
    RunResult r = machine->RunTicks(1);
    ASSERT_TRUE(r.ok()) << r.message;
    uint32_t after_one = TickCount();
    r = machine->RunTicks(50);
    ASSERT_EQ(r.kind, RunResult::Kind::Elapsed);
    EXPECT_EQ(TickCount() - after_one, 50u);
    EXPECT_EQ(machine->Ticks(), 51u);
    EXPECT_LE(after_one - before, 1u);
}

TEST_F(MachineTest, HltIdlesUntilTheNextInterrupt)
{
    Start(kHltIdle);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_LT(MarkAt(2) - MarkAt(1), 40u);  // HLT, the tick handler, MOV, OUT
    EXPECT_GE(machine->Clock(), settings.instructions_per_tick);
    EXPECT_EQ(machine->Ticks(), 1u);
}

TEST_F(MachineTest, HltWithInterruptsDisabledEndsTheRun)
{
    Start(kHltCli);
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::Halted);
    EXPECT_NE(r.message.find("interrupts disabled"), std::string::npos) << r.message;
}

TEST_F(MachineTest, FaultsAndRestartsEndTheRunWithAMessage)
{
    struct Case {
        std::vector<uint8_t> code;
        RunResult::Kind kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0x31, 0xC0, 0xF6, 0xF0}, RunResult::Kind::Fault, "divide error (interrupt 0) at 5000:0002"},
        {{0x90, 0x0F, 0x0B}, RunResult::Kind::Fault, "invalid opcode (interrupt 6) at 5000:0001"},
        {{0xCD, 0x19}, RunResult::Kind::Reset, "int 19h"},
        {{0xEA, 0x00, 0x00, 0xFF, 0xFF}, RunResult::Kind::Reset, "reset vector"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        machine.reset();
        StartBytes(c.code);
        RunResult r = machine->Run();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
    }
}

TEST_F(MachineTest, LimitsEndARunThatGoesOnForever)
{
    settings.instruction_limit = 50000;
    StartBytes({0xFB, 0xEB, 0xFE});
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::InstructionLimit);
    EXPECT_EQ(machine->Instructions(), 50000u);
    EXPECT_NE(r.message.find("instruction limit"), std::string::npos);

    settings.instruction_limit = 0;
    settings.tick_limit = 3;
    machine.reset();
    StartBytes({0xFB, 0xF4, 0xEB, 0xFD});  // STI; HLT; JMP back
    r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::TickLimit);
    EXPECT_EQ(machine->Ticks(), 3u);
    EXPECT_LT(machine->Instructions(), 200u);  // idle, not executing
}

TEST_F(MachineTest, PortHandlersSeeTheAddressOfTheirInstruction)
{
    PowerOn();
    std::vector<std::pair<uint16_t, uint16_t>> seen;
    auto record = [&] { seen.emplace_back(cpu().Get(Reg::CS), cpu().Get(Reg::IP)); };
    cpu().MapPort(0xE4, [&](uint16_t) { record(); return uint8_t{0}; }, [&](uint16_t, uint8_t) { record(); });
    // NOP, OUT E4h,AL at 0101h, NOP, IN AL,E4h at 0104h, stop.
    const uint8_t code[] = {0x90, 0xE6, 0xE4, 0x90, 0xE4, 0xE4, 0xE6, 0xE1};
    for (uint16_t segment : {uint16_t{0x0500}, uint16_t{0x5000}}) {
        cpu().WriteBlock(Linear(segment, 0x100), code, sizeof code);
        StartAt(segment, 0x100);
        ASSERT_TRUE(machine->Run().ok());
    }
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(seen, (std::vector<P>{{0x0500, 0x0101}, {0x0500, 0x0104}, {0x5000, 0x0101}, {0x5000, 0x0104}}));
}

TEST_F(MachineTest, ScheduledEventsRunAtTheirClock)
{
    PowerOn();
    StartBytes({0xFB, 0xEB, 0xFE});
    uint64_t seen = 0;
    machine->At(12345, [&] { seen = machine->Clock(); });
    ASSERT_TRUE(machine->RunTicks(1).ok());
    EXPECT_EQ(seen, 12345u);
}

// Code the host patches between runs: the new bytes run, also where the
// patch lands in a later 64-byte stretch than the start of the block that
// holds it, and where it lands in the block's first bytes.
TEST_F(MachineTest, CodeTheHostPatchesBetweenRunsRunsAsPatched)
{
    PowerOn();
    // 100 NOPs, MOV AL,imm at 64h, MOV BL,imm at 66h, OUT E1h: one block.
    std::vector<uint8_t> code(100, 0x90);
    for (uint8_t byte : {0xB0, 0x05, 0xB3, 0x06, 0xE6, 0xE1}) code.push_back(byte);
    StartBytes(code);
    struct Patch { uint16_t offset; std::vector<uint8_t> bytes; uint8_t al, bl; };
    const Patch patches[] = {
        {0x00, {}, 5, 6},
        {0x65, {7}, 7, 6},
        {0x67, {9}, 7, 9},
        {0x00, {0xEB, 0x64}, 0, 9},  // JMP SHORT over MOV AL
    };
    for (const Patch& p : patches) {
        if (!p.bytes.empty()) cpu().WriteBlock(Linear(kCodeSegment, p.offset), p.bytes.data(), p.bytes.size());
        StartAt(kCodeSegment, 0);
        cpu().Set(Reg::AX, 0);
        cpu().Set(Reg::BX, 0);
        ASSERT_TRUE(machine->Run().ok());
        EXPECT_EQ(cpu().GetLow(Reg::AX), p.al) << "patch at " << p.offset;
        EXPECT_EQ(cpu().GetLow(Reg::BX), p.bl) << "patch at " << p.offset;
    }
}

// Code the host rewrites before every run is translated again each time:
// some 1.5 GB of translated code over the runs here, more than the
// emulator's own buffer holds.  Left to empty that buffer by itself in the
// middle of a run, the emulator chains a block it has just thrown away and
// the host crashes; the machine must go on and run the code as written.
TEST_F(MachineTest, CodeRewrittenBeforeEveryRunRunsAsWritten)
{
    PowerOn();
    // 200 blocks of INC DX; JMP SHORT to the next, then OUT E1h.
    std::vector<uint8_t> code;
    for (int block = 0; block < 200; ++block)
        for (uint8_t byte : {0x42, 0xEB, 0x00}) code.push_back(byte);
    code.push_back(0xE6);
    code.push_back(0xE1);
    constexpr int kRuns = 12000;
    for (int run = 0; run < kRuns; ++run) {
        StartBytes(code);
        cpu().Set(Reg::DX, static_cast<uint16_t>(run));
        RunResult r = machine->Run();
        ASSERT_TRUE(r.ok()) << r.message << " in run " << run;
        ASSERT_EQ(cpu().Get(Reg::DX), static_cast<uint16_t>(run + 200)) << "in run " << run;
    }
}

// The run ended with a fault that says `what` at 5000:`at`.
void ExpectFaultAt(const RunResult& r, const char* what, uint16_t at)
{
    EXPECT_EQ(r.kind, RunResult::Kind::Fault);
    char where[16];
    std::snprintf(where, sizeof where, " at 5000:%04X", at);
    EXPECT_NE(r.message.find(std::string(what) + where), std::string::npos) << r.message;
}

// The instructions the emulator library aborts the host process on when
// it translates them, all invalid opcodes on a 386: far JMP and CALL
// through a register (FF /5, FF /3 with mod 3) and LOCK before CMP, CMPS
// and BT and its kin with a register operand.  The library translates a
// whole block ahead of execution; the machine must raise interrupt 6 at
// the instruction however it came into memory: loaded with the program,
// behind prefixes, stored by the program just before it runs (in the same
// block, too), pushed onto the stack by a CALL that then goes there, or a
// byte at a time into code that already ran.
TEST_F(MachineTest, InstructionsTheEmulatorCannotTranslateAreInvalidOpcodes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t at;                        // where interrupt 6 is raised
        std::vector<uint8_t> at_e8fc = {};  // code placed at 5000:E8FC
    };
    const std::vector<Case> cases = {
        {"loaded: JMP FAR AX", {0xFF, 0xE8}, 0x0000},
        {"behind prefixes: CS: o32 CALL FAR BP", {0x90, 0x2E, 0x66, 0xFF, 0xDD}, 0x0001},
        {"LOCK CMP [BX+SI],AL", {0xF0, 0x38, 0x00}, 0x0000},
        {"ES: LOCK o32 CMPSD", {0x26, 0xF0, 0x66, 0xA7}, 0x0000},
        {"LOCK BTS AX,CX", {0x90, 0x90, 0xF0, 0x0F, 0xAB, 0xC8}, 0x0002},
        {"LOCK BTC AX,1", {0xF0, 0x0F, 0xBA, 0xF8, 0x01}, 0x0000},
        {"stored as a word, then jumped to",
         {0xC7, 0x06, 0x20, 0x00, 0xFF, 0xD8, 0xEB, 0x18}, 0x0020},
        {"stored over the next instruction of the same block",
         {0xC7, 0x06, 0x06, 0x00, 0xFF, 0xE8, 0x90, 0x90, 0xE6, 0xE1}, 0x0006},
        // MOV SP,0102h; JMP E8FCh, where CALL 0100h pushes E8FFh -- the
        // bytes FF E8 -- at 0100h and goes there.
        {"pushed by a CALL at its own target", {0xBC, 0x02, 0x01, 0xE9, 0xF6, 0xE8}, 0x0100, {0xE8, 0x01, 0x18}},
        // JMP 20h; 20h: INC AX; JMP 02h; 02h: MOV BYTE [21h],E8h; JMP 20h.
        {"a byte written into code that already ran",
         {0xEB, 0x1E, 0xC6, 0x06, 0x21, 0x00, 0xE8, 0xEB, 0x17}, 0x0020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine.reset();
        std::vector<uint8_t> code = c.code;
        if (c.what == cases.back().what) {
            code.resize(0x20, 0x90);
            for (uint8_t byte : {0xFF, 0xC0, 0xEB, 0xDE}) code.push_back(byte);
        }
        StartBytes(code);
        if (!c.at_e8fc.empty()) cpu().WriteBlock(Linear(kCodeSegment, 0xE8FC), c.at_e8fc.data(), static_cast<uint32_t>(c.at_e8fc.size()));
        ExpectFaultAt(machine->Run(), "invalid opcode (interrupt 6)", c.at);
    }
}

// Data that happens to look like one of them never changes how the code
// that wrote it runs.  Each program keeps its stack at 0F00h with a stale
// FFh at 0EFDh, just below the word its push writes: pushing D8h there
// makes FF D8, CALL FAR AX, out of data.  The program goes on after the
// push as the processor does, whether the push ends the block (a CALL, a
// jump after it) or not, in low memory or high, once or a thousand times;
// then BX counts what it did and SP is back where it was.
TEST_F(MachineTest, DataThatLooksLikeAnUntranslatableInstructionLeavesTheCodeAlone)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> code;  // at 00h, ending at E0h
        uint16_t bx;
    };
    const std::vector<Case> cases = {
        // JMP D5h; D5h: CALL 100h, which pushes D8h
        {"CALL", {0xE9, 0xD2, 0x00}, 1},
        // MOV AX,D8h; PUSH AX; INC BX; POP AX; JMP E0h
        {"PUSH in the middle of a block", {0xB8, 0xD8, 0x00, 0x50, 0x43, 0x58, 0xE9, 0xD7, 0x00}, 1},
        // MOV AX,D8h; PUSH AX; JMP 07h; 07h: INC BX; POP AX; JMP E0h
        {"PUSH before a jump", {0xB8, 0xD8, 0x00, 0x50, 0xEB, 0x01, 0x90, 0x43, 0x58, 0xE9, 0xD4, 0x00}, 1},
        // MOV CX,1000; 03h: MOV AX,D8h; PUSH AX; POP AX; PUSH AX; INC BX; POP AX; LOOP 03h; JMP E0h
        {"a thousand times", {0xB9, 0xE8, 0x03, 0xB8, 0xD8, 0x00, 0x50, 0x58, 0x50, 0x43, 0x58, 0xE2, 0xF6,
                              0xE9, 0xD0, 0x00}, 1000},
    };
    for (uint16_t segment : {kCodeSegment, uint16_t{0x0200}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (segment == kCodeSegment ? ", high" : ", low"));
            machine.reset();
            PowerOn();
            std::vector<uint8_t> code = c.code;
            code.resize(0xD5, 0x90);
            for (uint8_t byte : {0xE8, 0x28, 0x00, 0xEB, 0x06}) code.push_back(byte);  // D5h: CALL 100h; JMP E0h
            code.resize(0xE0, 0x90);
            for (uint8_t byte : {0xE6, 0xE1}) code.push_back(byte);  // E0h: OUT E1h
            code.resize(0x100, 0x90);
            for (uint8_t byte : {0x43, 0xC3}) code.push_back(byte);  // 100h: INC BX; RET
            code.resize(0xEFD, 0x90);
            code.push_back(0xFF);
            cpu().WriteBlock(Linear(segment, 0), code.data(), static_cast<uint32_t>(code.size()));
            StartAt(segment, 0);
            cpu().Set32(Reg::SP, 0x0F00);
            cpu().Set(Reg::BX, 0);
            RunResult r = machine->Run();
            EXPECT_TRUE(r.ok()) << r.message;
            EXPECT_EQ(cpu().Get(Reg::BX), c.bx);
            EXPECT_EQ(cpu().Get(Reg::SP), 0x0F00);
            EXPECT_EQ(cpu().Get(Reg::IP), 0xE2);
        }
    }
}

// The fault goes through the vector with IP at the instruction, as on the
// processor: a handler that steps over it lets the program go on.  Bytes
// that no longer form one run as what they now are once the program has
// written over them, and bytes the host writes form one again.
TEST_F(MachineTest, ProgramsGoOnPastFarJumpsThroughARegister)
{
    std::vector<uint8_t> code = {
        0xB9, 0x03, 0x00,                    // 00: MOV CX,3
        0xFF, 0xE8,                          // 03: JMP FAR AX
        0xE2, 0xFC,                          // 05: LOOP 03h
        0xC7, 0x06, 0x0F, 0x00, 0x90, 0x90,  // 07: MOV WORD [0Fh],9090h
        0xEB, 0x00,                          // 0D: JMP 0Fh
        0xFF, 0xE8,                          // 0F: JMP FAR AX, now NOP NOP
        0xE6, 0xE1,                          // 11: OUT E1h
    };
    // 80h: INC BX; PUSH BP; MOV BP,SP; ADD WORD [BP+2],2; POP BP; IRET
    code.resize(0x80, 0x90);
    for (uint8_t byte : {0x43, 0x55, 0x89, 0xE5, 0x83, 0x46, 0x02, 0x02, 0x5D, 0xCF}) code.push_back(byte);
    StartBytes(code);
    cpu().Write16(6 * 4, 0x0080);
    cpu().Write16(6 * 4 + 2, kCodeSegment);
    cpu().Set(Reg::BX, 0);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(cpu().Get(Reg::BX), 3);

    cpu().Write16(Linear(kCodeSegment, 0x0F), 0xE8FF);
    StartAt(kCodeSegment, 0x0F);
    cpu().Set(Reg::BX, 0);
    r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(cpu().Get(Reg::BX), 1);
}

// pcsim is a real-mode PC: the writes to CR0 are carried out as the
// processor does them, and one that would switch to protected mode ends
// the run with a fault (the emulator library, left to it, loops on faults
// without end).
TEST_F(MachineTest, ProtectedModeEndsTheRunWithAFault)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t at;
    };
    const std::vector<Case> cases = {
        {"MOV EAX,CR0; OR AL,1; MOV CR0,EAX", {0x0F, 0x20, 0xC0, 0x0C, 0x01, 0x0F, 0x22, 0xC0}, 0x0005},
        {"SMSW AX; OR AL,1; LMSW AX", {0x0F, 0x01, 0xE0, 0x0C, 0x01, 0x0F, 0x01, 0xF0}, 0x0005},
        {"LMSW [0040h], which holds 1", {0x0F, 0x01, 0x36, 0x40, 0x00}, 0x0000},
        {"MOV EBX,40h; LMSW [EBX]", {0x66, 0xBB, 0x40, 0x00, 0x00, 0x00, 0x67, 0x0F, 0x01, 0x33}, 0x0006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine.reset();
        std::vector<uint8_t> code = c.code;
        code.resize(0x40, 0x90);
        code.push_back(0x01);
        code.push_back(0x00);
        StartBytes(code);
        ExpectFaultAt(machine->Run(), "switched to protected mode, which pcsim does not model", c.at);
    }
}

TEST_F(MachineTest, WritesToCr0ThatStayInRealModeTakeEffect)
{
    StartBytes({
        0x0F, 0x20, 0xC0,                          // 00: MOV EAX,CR0
        0x0C, 0x08,                                // 03: OR AL,8 (TS)
        0x0F, 0x22, 0xC0,                          // 05: MOV CR0,EAX
        0x0F, 0x20, 0xC3,                          // 08: MOV EBX,CR0
        0x0F, 0x01, 0x36, 0x40, 0x00,              // 0B: LMSW [0040h] (0: clears TS)
        0x0F, 0x20, 0xC1,                          // 10: MOV ECX,CR0
        0x66, 0x0D, 0x00, 0x00, 0x00, 0x80,        // 13: OR EAX,80000000h (PG)
        0x0F, 0x22, 0xC0,                          // 19: MOV CR0,EAX: interrupt 13
        0x0F, 0x20, 0xC2,                          // 1C: MOV EDX,CR0
        0xE6, 0xE1,                                // 1F: OUT E1h
    });
    // 0Dh's handler at 80h: INC SI; PUSH BP; MOV BP,SP; ADD WORD [BP+2],3; POP BP; IRET
    const uint8_t handler[] = {0x46, 0x55, 0x89, 0xE5, 0x83, 0x46, 0x02, 0x03, 0x5D, 0xCF};
    cpu().WriteBlock(Linear(kCodeSegment, 0x80), handler, sizeof handler);
    cpu().Write16(Linear(kCodeSegment, 0x40), 0x0000);
    cpu().Write16(13 * 4, 0x0080);
    cpu().Write16(13 * 4 + 2, kCodeSegment);
    cpu().Set(Reg::SI, 0);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_NE(cpu().Get32(Reg::BX) & 8, 0u) << "MOV CR0 set TS";
    EXPECT_EQ(cpu().Get32(Reg::CX) & 8, 0u) << "LMSW cleared TS";
    EXPECT_EQ(cpu().Get(Reg::SI), 1) << "PG without PE is a general-protection fault";
    EXPECT_EQ(cpu().Get32(Reg::DX) & 0x80000001u, 0u);
}

// The debug registers keep what is written to them (DR4 and DR5 are DR6
// and DR7), but breakpoints are not modelled: DR7 turning them on made the
// emulator library crash the host.
TEST_F(MachineTest, DebugRegistersKeepTheirValuesWithoutBreakpoints)
{
    StartBytes({
        0x66, 0xBA, 0xFF, 0x00, 0x00, 0x00,  // 00: MOV EDX,FFh (L0-G3)
        0x0F, 0x23, 0xC2,                    // 06: MOV DR0,EDX
        0x0F, 0x23, 0xFA,                    // 09: MOV DR7,EDX
        0x0F, 0x21, 0xE8,                    // 0C: MOV EAX,DR5 (DR7)
        0x0F, 0x21, 0xE3,                    // 0F: MOV EBX,DR4 (DR6)
        0x0F, 0x21, 0xC1,                    // 12: MOV ECX,DR0
        0x90, 0x90, 0xE6, 0xE1,              // 15: NOP NOP OUT E1h
    });
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(cpu().Get32(Reg::AX), 0xFFu);
    EXPECT_EQ(cpu().Get32(Reg::BX), 0xFFFF0FF0u);
    EXPECT_EQ(cpu().Get32(Reg::CX), 0xFFu);
}

// A program that fills memory with them is stopped with a fault rather
// than slowed to a crawl: REP STOSW of E8FFh (JMP FAR AX) over 16 KB.
TEST_F(MachineTest, MemoryFullOfFarJumpsThroughARegisterEndsTheRun)
{
    StartBytes({0xB8, 0xFF, 0xE8, 0xB9, 0x00, 0x20, 0xBF, 0x00, 0x10, 0xF3, 0xAB, 0xE6, 0xE1});
    RunResult r = machine->Run();
    EXPECT_EQ(r.kind, RunResult::Kind::Fault);
    EXPECT_NE(r.message.find("that pcsim must keep from the emulator library"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace pcsim
