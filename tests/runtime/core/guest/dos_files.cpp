#include "tests/runtime/core/guest/dos_files.h"

#include "runtime/core/far_memory.h"

namespace testdos {
namespace {

struct Result {
    bool failed;
    uint16_t ax;
};

Result Call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    Result r;
    r.ax = ax;
    asm volatile("int $0x21" : "=@ccc"(r.failed), "+a"(r.ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    return r;
}

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

int16_t ReadFile(const char* name, uint8_t* out, uint16_t max)
{
    Result open = Call(0x3D00, 0, 0, Near(name));
    if (open.failed) return -1;
    Result read = Call(0x3F00, open.ax, max, Near(out));
    Call(0x3E00, open.ax, 0, 0);
    return read.failed ? -1 : static_cast<int16_t>(read.ax);
}

bool WriteFile(const char* name, const char* bytes, uint16_t count)
{
    Result create = Call(0x3C00, 0, 0, Near(name));
    if (create.failed) return false;
    Result write = Call(0x4000, create.ax, count, Near(bytes));
    Call(0x3E00, create.ax, 0, 0);
    return !write.failed && write.ax == count;
}

void DeleteFile(const char* name) { Call(0x4100, 0, 0, Near(name)); }
bool MakeDirectory(const char* name) { return !Call(0x3900, 0, 0, Near(name)).failed; }
void RemoveDirectory(const char* name) { Call(0x3A00, 0, 0, Near(name)); }

bool SetAttributes(const char* name, uint8_t attributes)
{
    return !Call(0x4301, 0, attributes, Near(name)).failed;
}

int16_t GetAttributes(const char* name)
{
    uint16_t cx = 0;
    bool failed;
    uint16_t ax = 0x4300;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax), "+c"(cx) : "d"(Near(name)) : "memory");
    return failed ? -1 : static_cast<int16_t>(cx & 0xFF);
}

uint32_t TransferArea()
{
    uint16_t es, bx;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(es), "=b"(bx) : "a"(0x2F00) : "memory", "cc");
    return (static_cast<uint32_t>(es) << 16) | bx;
}

}  // namespace testdos
