// The board the chips plug into: an interrupt request level is the wired OR
// of every output on it, on either 8259, and two UARTs sharing IRQ 4 each
// drive their own output.
#include <gtest/gtest.h>

#include "pcsim/board.h"
#include "pcsim/chips/pic.h"
#include "pcsim/chips/uart.h"
#include "pcsim/machine.h"

namespace pcsim {
namespace {

TEST(Board, AnInterruptLevelIsTheWiredOrOfItsOutputs)
{
    struct Case {
        int irq;
        bool slave;
        uint8_t bit;
    };
    const Case cases[] = {{5, false, 0x20}, {7, false, 0x80}, {10, true, 0x04}, {15, true, 0x80}};
    for (const Case& c : cases) {
        Machine machine;
        Pic& pic = c.slave ? machine.slave_pic() : machine.pic();
        auto requested = [&] { return (pic.Irr() & c.bit) != 0; };
        InterruptLine a = machine.board().Connect(c.irq);
        InterruptLine b = machine.board().Connect(c.irq);
        ASSERT_FALSE(requested()) << c.irq;
        a.Set(true);
        EXPECT_TRUE(requested()) << c.irq;
        b.Set(true);
        a.Set(false);
        EXPECT_TRUE(requested()) << "IRQ " << c.irq << " fell while one output still held it";
        a.Set(false);  // driving an output low twice changes nothing
        EXPECT_TRUE(requested()) << c.irq;
        b.Set(false);
        EXPECT_FALSE(requested()) << "IRQ " << c.irq << " still requested with every output low";
        // A pulse latches a request although the level is low again at once.
        b.Pulse();
        EXPECT_TRUE(requested()) << c.irq;
        EXPECT_FALSE(b.High());
    }
}

TEST(Board, TwoUartsOnIrq4EachDriveTheirOwnOutput)
{
    Settings settings;
    settings.com_ports = {0x3F8, 0x2F8, 0x3E8, 0};
    Machine machine(settings);
    Uart& com1 = *machine.serial(0);
    Uart& com3 = *machine.serial(2);
    ASSERT_EQ(com1.Irq(), 4);
    ASSERT_EQ(com3.Irq(), 4);
    auto requested = [&] { return (machine.pic().Irr() & 0x10) != 0; };
    // Each port: OUT2 on and the transmitter-empty interrupt enabled, which
    // is pending at once with the transmitter empty.
    for (Uart* uart : {&com1, &com3}) {
        uart->Write(uart::kMcr, uart::kOut2);
        uart->Write(uart::kIer, 0x02);
        EXPECT_TRUE(uart->IrqLine());
    }
    EXPECT_TRUE(requested());
    com1.Write(uart::kIer, 0x00);
    EXPECT_FALSE(com1.IrqLine());
    EXPECT_TRUE(requested()) << "COM1 dropped IRQ 4 that COM3 still drives";
    com3.Write(uart::kMcr, 0x00);  // OUT2 off: the gate closes
    EXPECT_TRUE(com3.InterruptPending());
    EXPECT_FALSE(com3.IrqLine());
    EXPECT_FALSE(requested());
}

}  // namespace
}  // namespace pcsim
