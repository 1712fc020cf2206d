// The 8259s against what the PC's interrupt controllers do: priority and
// nesting, masking, the interrupt flag and the shadow of STI, the second
// controller on the cascade level, and the commands through the ports.
#include <gtest/gtest.h>

#include <vector>

#include "pcsim/chips/pic.h"
#include "tests/pcsim/machine/host/machine_fixture.h"

namespace pcsim {
namespace {

TEST_F(MachineTest, HigherPriorityNestsAndLowerWaitsForEndOfInterrupt)
{
    PowerOn();
    host_action = [this](uint8_t v) {
        if (v == 1) machine->pic().Raise(4);
        if (v == 2) {
            machine->pic().Raise(5);
            machine->pic().Raise(3);
        }
    };
    Start(kIrqPriority);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    // IRQ 3 interrupts the IRQ 4 handler at once; IRQ 5 comes right after
    // IRQ 4's end of interrupt, not before.
    EXPECT_EQ(MarkValues(), (std::vector<int>{0x41, 0x31, 0x42, 0x51, 0x43}));
    EXPECT_EQ(machine->pic().Isr(), 0);
}

TEST_F(MachineTest, MaskedRequestWaitsAndUnmaskedOneWaitsForInterruptFlagAndShadow)
{
    PowerOn();
    host_action = [this](uint8_t) { machine->pic().Raise(3); };
    Start(kIrqMask);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(MarkValues(), (std::vector<int>{1, 2, 0x33, 3}));
    // After MARK 2: STI, NOP (the shadow of STI), then the handler's PUSH,
    // MOV and OUT.
    EXPECT_EQ(MarkAt(0x33) - MarkAt(2), 5u);
}

TEST_F(MachineTest, SecondControllerComesInAtTheCascadeLevel)
{
    PowerOn();
    host_action = [this](uint8_t) {
        machine->pic().Raise(3);
        machine->slave_pic().Raise(2);
    };
    Start(kSlavePriority);
    RunResult r = machine->Run();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(MarkValues(), (std::vector<int>{0x72, 0x33}));
    EXPECT_EQ(machine->pic().Isr(), 0);
    EXPECT_EQ(machine->slave_pic().Isr(), 0);
}

TEST_F(MachineTest, PicCommandsThroughPorts)
{
    PowerOn();
    Pic& pic = machine->pic();
    Cpu& c = cpu();
    c.PortOut(0x21, 0x00);
    pic.Raise(3);
    pic.Raise(4);
    c.PortOut(0x20, 0x0A);  // OCW3: read IRR
    EXPECT_EQ(c.PortIn(0x20), 0x18);
    EXPECT_EQ(pic.Acknowledge(), 0x0B);
    EXPECT_FALSE(pic.Deliverable());  // IRQ 4 is below the level in service
    c.PortOut(0x20, 0x0B);            // OCW3: read ISR
    EXPECT_EQ(c.PortIn(0x20), 0x08);
    c.PortOut(0x20, 0x63);  // specific EOI, level 3
    EXPECT_TRUE(pic.Deliverable());
    EXPECT_EQ(pic.Acknowledge(), 0x0C);
    c.PortOut(0x20, 0x20);  // non-specific EOI
    EXPECT_EQ(c.PortIn(0x20), 0x00);
    // Masked levels stay in the IRR.
    c.PortOut(0x21, 0x04);
    EXPECT_EQ(c.PortIn(0x21), 0x04);
    pic.Raise(2);
    EXPECT_FALSE(pic.Deliverable());
    c.PortOut(0x20, 0x0A);
    EXPECT_EQ(c.PortIn(0x20), 0x04);
    // A new initialisation sequence moves the vectors and clears the mask.
    c.PortOut(0x20, 0x11);
    c.PortOut(0x21, 0x50);
    c.PortOut(0x21, 0x04);
    c.PortOut(0x21, 0x01);
    EXPECT_EQ(c.PortIn(0x21), 0x00);
    EXPECT_EQ(pic.Acknowledge(), 0x52);
}

}  // namespace
}  // namespace pcsim
