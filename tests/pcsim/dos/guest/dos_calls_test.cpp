// DOS calls and their error codes, checked from inside: the same program
// runs in pcsim and in DOSBox and must pass in both.
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"

const uint16_t MainModuleFrameSize = 0;

namespace {

struct Regs {
    uint16_t ax, bx, cx, dx, si, di;
    uint16_t flags;
    bool carry() const { return (flags & 1) != 0; }
};

Regs Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t si = 0, uint16_t di = 0)
{
    Regs r{ax, bx, cx, dx, si, di, 0};
    asm volatile("int $0x21\n\t"
                 "pushfw\n\t"
                 "popw %[flags]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), [flags] "=r"(r.flags)
                 :
                 : "memory", "cc");
    return r;
}

uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

char g_buffer[80];

}  // namespace

void MainModule()
{
    static const char missing[] = "NOSUCH.TXT";
    static const char nodir[] = "NODIR\\X.TXT";
    static const char name[] = "DCALLS.TMP";
    static const char pattern[] = "*.QQQ";

    Regs r = Dos(0x1900);
    CHECK_EQ(2, r.ax & 0xFF);                      // C:

    r = Dos(0x3D00, 0, 0, Offset(missing));
    CHECK(r.carry());
    CHECK_EQ(2, r.ax);
    r = Dos(0x5900, 0);
    CHECK_EQ(2, r.ax);                             // the extended error says the same
    r = Dos(0x3D00, 0, 0, Offset(nodir));
    CHECK(r.carry());
    CHECK_EQ(3, r.ax);
    r = Dos(0x3E00, 99);
    CHECK(r.carry());
    CHECK_EQ(6, r.ax);

    // A file: create, write, truncate with a write of nothing, attributes.
    r = Dos(0x3C00, 0, 0, Offset(name));
    CHECK(!r.carry());
    uint16_t handle = r.ax;
    r = Dos(0x4000, handle, 10, Offset("0123456789"));
    CHECK(!r.carry());
    CHECK_EQ(10, r.ax);
    r = Dos(0x4203, handle, 0, 0);
    CHECK(r.carry());                              // a bad origin
    r = Dos(0x4200, handle, 0, 4);
    CHECK_EQ(4, r.ax);
    r = Dos(0x4000, handle, 0, Offset(g_buffer));
    CHECK(!r.carry());
    CHECK_EQ(0, r.ax);
    r = Dos(0x4202, handle, 0, 0);
    CHECK_EQ(4, r.ax);                             // the file ends where the write of nothing was
    CHECK_EQ(0, r.dx);
    r = Dos(0x4400, handle);
    CHECK_EQ(0x02, r.dx & 0x3F);                   // a file on drive C:
    CHECK_EQ(0, r.dx & 0x80);
    r = Dos(0x3E00, handle);
    CHECK(!r.carry());
    r = Dos(0x4300, 0, 0, Offset(name));
    CHECK(!r.carry());
    CHECK_EQ(0x20, r.cx & 0x3F);                   // archive

    // Read it back.
    r = Dos(0x3D00, 0, 0, Offset(name));
    CHECK(!r.carry());
    handle = r.ax;
    r = Dos(0x3F00, handle, 80, Offset(g_buffer));
    CHECK_EQ(4, r.ax);
    CHECK_TEXT("0123", g_buffer, 4);
    r = Dos(0x3F00, handle, 80, Offset(g_buffer));
    CHECK(!r.carry());
    CHECK_EQ(0, r.ax);                             // end of file
    Dos(0x3E00, handle);
    r = Dos(0x4100, 0, 0, Offset(name));
    CHECK(!r.carry());
    r = Dos(0x4100, 0, 0, Offset(name));
    CHECK(r.carry());
    CHECK_EQ(2, r.ax);

    // Memory: far too much, and a segment that is no block.
    r = Dos(0x4800, 0xFFFF);
    CHECK(r.carry());
    CHECK_EQ(8, r.ax);
    uint16_t largest = r.bx;
    r = Dos(0x4800, largest);
    CHECK(!r.carry());
    uint16_t block = r.ax;
    uint16_t ax = 0x4900;
    uint16_t flags = 0;
    asm volatile("pushw %%es\n\tmovw %2, %%es\n\tint $0x21\n\tpushfw\n\tpopw %1\n\tpopw %%es"
                 : "+a"(ax), "=r"(flags) : "r"(block) : "cc", "memory");
    CHECK_EQ(0, flags & 1);
    ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %2, %%es\n\tint $0x21\n\tpushfw\n\tpopw %1\n\tpopw %%es"
                 : "+a"(ax), "=r"(flags) : "r"(static_cast<uint16_t>(0x0200)) : "cc", "memory");
    CHECK_EQ(1, flags & 1);
    CHECK_EQ(9, ax);

    // Find: nothing matches.
    r = Dos(0x4E00, 0, 0, Offset(pattern));
    CHECK(r.carry());
    CHECK_EQ(18, r.ax);

    // The current directory of the root is empty.
    g_buffer[0] = 'x';
    r = Dos(0x4700, 0, 0, 0, Offset(g_buffer));
    CHECK(!r.carry());
    CHECK_EQ(0, g_buffer[0]);

    dostest::TestSummary();
}
