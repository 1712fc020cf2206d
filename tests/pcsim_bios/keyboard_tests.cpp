#include "bios_harness.h"
#include "pcsim/keyboard.h"
namespace pcsim::testing { namespace {
TEST(Smoke, TypeA) {
    Machine machine(QuietSettings());
    machine.keyboard().Type("a");
    Registers r; r.ax = 0x0000;
    ASSERT_TRUE(CallInt(machine, 0x16, r));
    EXPECT_EQ(machine.cpu().Get(Reg::AX), 0x1E61);
}
}}
