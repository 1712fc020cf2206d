// The functions of the memory arena (arena.h): 48h, 49h, 4Ah and 58h.
#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

Task<End> Dos::Kernel::AllocateMemory(Frame f, Call&)
{
    uint16_t segment = 0, largest = 0;
    uint16_t error = arena.Allocate(f.Get(kBX), processes.Current(), segment, largest);
    if (error) {
        if (error == kNotEnoughMemory) f.Set(kBX, largest);
        co_return Fail(f, error);
    }
    f.Set(kAX, segment);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FreeMemory(Frame f, Call&)
{
    uint16_t error = arena.Free(f.Get(kES));
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ResizeMemory(Frame f, Call&)
{
    uint16_t largest = 0;
    uint16_t error = arena.Resize(f.Get(kES), f.Get(kBX), largest);
    if (error) {
        if (error == kNotEnoughMemory) f.Set(kBX, largest);
        co_return Fail(f, error);
    }
    co_return Succeed(f);
}

Task<End> Dos::Kernel::AllocationStrategy(Frame f, Call&)
{
    uint8_t how = f.Low(kAX);
    uint16_t bx = f.Get(kBX);
    if (how == 0x00) {
        f.Set(kAX, arena.Strategy());
        co_return Succeed(f);
    }
    if (how == 0x01) {
        // DOS 5 takes a fit (0-2) with upper only (40h) or upper first
        // (80h); they mean something only while upper memory is linked.
        bool valid = Version() >= 5 ? bx <= 0xFF && (bx & 3) != 3 && (bx & 0x3C) == 0 && (bx & 0xC0) != 0xC0
                                    : bx <= 2;
        if (!valid) co_return Fail(f, kInvalidFunction);
        arena.SetStrategy(bx);
        co_return Succeed(f);
    }
    if (Version() >= 5 && how == 0x02) {
        f.SetLow(kAX, arena.UpperLinked() ? 1 : 0);
        co_return Succeed(f);
    }
    if (Version() >= 5 && how == 0x03) {
        uint16_t error = bx > 1 ? uint16_t{kInvalidFunction} : arena.Link(bx == 1);
        if (error) co_return Fail(f, error);
        co_return Succeed(f);
    }
    co_return Fail(f, kInvalidFunction);
}

}  // namespace pcsim
