// The memory arena: a chain of memory control blocks in emulated memory
// ('M' for every block but the last, 'Z'), each with its owner PSP (0 =
// free) and its size in paragraphs.  Programs may read and even change the
// chain themselves, so every service walks it afresh.  The functions 48h,
// 49h, 4Ah and 58h are at the end.
//
// Upper memory (Settings::upper_memory, DOS 5 and later) is laid out as
// DOS 5 lays it out with DOS=UMB: conventional memory's last block ends
// one paragraph short of A000h, and at 9FFFh stands a block DOS owns
// (owner 8, "SC") that spans the adapters' memory up to the first upper
// block at D000h, free up to EFFFh.  The upper blocks are linked into the
// chain by making the last conventional block 'M' instead of 'Z' (5803h);
// unlinked, a walk of the chain ends below 640 KB.  The allocation
// strategy's 40h (upper only) and 80h (upper first) look there first
// while the blocks are linked, and EXEC then takes the largest upper block
// that holds the program, as LOADHIGH's programs go into upper memory.
#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

namespace {

constexpr int kMaxBlocks = 4096;

// The block that shuts the adapters' memory out of the arena, the first
// upper block, and the end of upper memory.
constexpr uint16_t kUpperLink = 0x9FFF;
constexpr uint16_t kUpperFirst = 0xD000;
constexpr uint16_t kUpperEnd = 0xF000;

constexpr uint16_t kStrategyUpperOnly = 0x40, kStrategyUpperFirst = 0x80;

}  // namespace

namespace {

struct Mcb {
    Cpu& cpu;
    uint16_t seg;
    uint32_t at() const { return Linear(seg, 0); }
    char type() const { return static_cast<char>(cpu.Read8(at())); }
    void set_type(char t) const { cpu.Write8(at(), static_cast<uint8_t>(t)); }
    uint16_t owner() const { return cpu.Read16(at() + 1); }
    void set_owner(uint16_t o) const { cpu.Write16(at() + 1, o); }
    uint16_t size() const { return cpu.Read16(at() + 3); }
    void set_size(uint16_t s) const { cpu.Write16(at() + 3, s); }
    uint16_t next() const { return static_cast<uint16_t>(seg + size() + 1); }
};

}  // namespace

bool Dos::Kernel::McbOk(uint16_t mcb) const
{
    uint8_t type = cpu.Read8(Linear(mcb, 0));
    return type == 'M' || type == 'Z';
}

// Joins every free block with the free blocks that follow it.  False when
// the chain is damaged.
void Dos::Kernel::MergeFree()
{
    uint16_t seg = first_mcb;
    for (int i = 0; i < kMaxBlocks; ++i) {
        Mcb m{cpu, seg};
        if (!McbOk(seg)) return;
        if (m.type() == 'Z') return;
        Mcb n{cpu, m.next()};
        if (m.owner() == 0 && McbOk(n.seg) && n.owner() == 0) {
            m.set_size(static_cast<uint16_t>(m.size() + n.size() + 1));
            m.set_type(n.type());
            continue;
        }
        seg = m.next();
    }
}

namespace {

// One step along the chain from the block at `seg`: the next block's
// segment, or the end ('Z'), or a damaged chain: no 'M' or 'Z' there, or a
// size that runs past the top of the address space (the next segment would
// wrap round to low memory and the walk could go round for ever).
enum class Step { Next, Last, Damaged };

Step Follow(const Cpu& cpu, uint16_t seg, uint16_t& next)
{
    uint8_t type = cpu.Read8(Linear(seg, 0));
    if (type == 'Z') return Step::Last;
    if (type != 'M') return Step::Damaged;
    uint32_t after = static_cast<uint32_t>(seg) + cpu.Read16(Linear(seg, 3)) + 1;
    if (after > 0xFFFF) return Step::Damaged;
    next = static_cast<uint16_t>(after);
    return Step::Next;
}

// Walks the chain; false when it is damaged before its 'Z' block.
bool ChainOk(const Cpu& cpu, uint16_t first)
{
    uint16_t seg = first;
    for (int i = 0; i < kMaxBlocks; ++i) {
        switch (Follow(cpu, seg, seg)) {
        case Step::Last: return true;
        case Step::Damaged: return false;
        case Step::Next: break;
        }
    }
    return false;
}

// Gives `m` exactly `paragraphs` and makes the rest a free block after it.
void Split(Cpu& cpu, const Mcb& m, uint16_t paragraphs)
{
    if (m.size() <= paragraphs) return;
    Mcb rest{cpu, static_cast<uint16_t>(m.seg + paragraphs + 1)};
    rest.set_type(m.type());
    rest.set_owner(0);
    rest.set_size(static_cast<uint16_t>(m.size() - paragraphs - 1));
    m.set_type('M');
    m.set_size(paragraphs);
}

}  // namespace

void Dos::Kernel::SetMcbName(uint16_t mcb, const std::string& name)
{
    if (Version() < 4) return;
    uint8_t field[8] = {};
    for (size_t i = 0; i < name.size() && i < 8; ++i) field[i] = static_cast<uint8_t>(name[i]);
    cpu.WriteBlock(Linear(mcb, 8), field, 8);
}

uint16_t Dos::Kernel::Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest,
                               bool largest_block)
{
    largest = 0;
    if (!ChainOk(cpu, first_mcb)) return kArenaTrashed;
    MergeFree();
    // The free blocks of the chain as it stands (upper memory only while
    // it is linked).
    std::vector<uint16_t> free_blocks;
    uint16_t seg = first_mcb;
    for (int i = 0; i < kMaxBlocks; ++i) {
        Mcb m{cpu, seg};
        if (m.owner() == 0) free_blocks.push_back(seg);
        if (m.type() == 'Z') break;
        seg = m.next();
    }
    // Where to look, in order: the whole chain, or with upper memory
    // linked and asked for, the upper blocks alone or before the
    // conventional ones.
    enum class Area { All, Upper, Low };
    std::vector<Area> areas = {Area::All};
    if (umb_linked && (strategy & kStrategyUpperOnly)) areas = {Area::Upper};
    if (umb_linked && (strategy & kStrategyUpperFirst)) areas = {Area::Upper, Area::Low};
    auto in_area = [](Area area, uint16_t block) {
        return area == Area::All || (area == Area::Upper) == (block >= kUpperLink);
    };
    uint16_t fit = strategy & 3;

    uint16_t chosen = 0;
    for (Area area : areas) {
        uint16_t first_fit = 0, best_fit = 0, last_fit = 0, biggest = 0;
        for (uint16_t block : free_blocks) {
            if (!in_area(area, block)) continue;
            uint16_t size = Mcb{cpu, block}.size();
            if (size > largest) largest = size;
            if (biggest == 0 || size > Mcb{cpu, biggest}.size()) biggest = block;
            if (size >= paragraphs) {
                if (first_fit == 0) first_fit = block;
                if (best_fit == 0 || size < Mcb{cpu, best_fit}.size()) best_fit = block;
                last_fit = block;
            }
        }
        // The strategy of 58h: first fit, best fit, or the top of the last
        // block that fits; a program started by 4Bh gets the largest block.
        chosen = largest_block ? (biggest != 0 && Mcb{cpu, biggest}.size() >= paragraphs ? biggest : 0)
                 : fit == 1    ? best_fit
                 : fit == 2    ? last_fit
                               : first_fit;
        if (chosen != 0) break;
    }
    if (chosen == 0) return kNotEnoughMemory;
    Mcb m{cpu, chosen};
    if (!largest_block && fit == 2 && m.size() > paragraphs) {
        Mcb top{cpu, static_cast<uint16_t>(chosen + m.size() - paragraphs)};
        top.set_type(m.type());
        top.set_size(paragraphs);
        m.set_type('M');
        m.set_size(static_cast<uint16_t>(m.size() - paragraphs - 1));
        chosen = top.seg;
    } else if (!largest_block) {
        Split(cpu, m, paragraphs);
    }
    Mcb{cpu, chosen}.set_owner(owner);
    if (Version() >= 4) {
        uint8_t zero[8] = {};
        cpu.WriteBlock(Linear(chosen, 8), zero, 8);
    }
    segment = static_cast<uint16_t>(chosen + 1);
    return 0;
}

uint16_t Dos::Kernel::FreeBlock(uint16_t segment)
{
    if (!ChainOk(cpu, first_mcb)) return kArenaTrashed;
    uint16_t mcb = static_cast<uint16_t>(segment - 1);
    // Only a block of the arena can be given back (an upper block too
    // while upper memory is not linked).
    if (!InArena(mcb)) return kInvalidBlock;
    Mcb{cpu, mcb}.set_owner(0);
    return 0;
}

uint16_t Dos::Kernel::Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest)
{
    largest = 0;
    if (!ChainOk(cpu, first_mcb)) return kArenaTrashed;
    uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (!InArena(mcb)) return kInvalidBlock;
    Mcb m{cpu, mcb};
    // Take in the free blocks that follow.
    while (m.type() == 'M') {
        Mcb n{cpu, m.next()};
        if (!McbOk(n.seg) || n.owner() != 0) break;
        m.set_size(static_cast<uint16_t>(m.size() + n.size() + 1));
        m.set_type(n.type());
    }
    if (paragraphs <= m.size()) {
        Split(cpu, m, paragraphs);
        return 0;
    }
    // As DOS does, a block that cannot grow as asked is left as large as
    // it can be.
    largest = m.size();
    return kNotEnoughMemory;
}

void Dos::Kernel::FreeOwnedBy(uint16_t psp)
{
    // As far as the chain is whole, and in upper memory whether or not it
    // is linked.
    uint16_t seg = first_mcb;
    for (int i = 0; i < kMaxBlocks && McbOk(seg); ++i) {
        Mcb m{cpu, seg};
        if (m.owner() == psp) m.set_owner(0);
        if (Follow(cpu, seg, seg) != Step::Next) break;
    }
    if (umb_linked) return;
    for (const MemoryBlock& b : UpperBlocks())
        if (b.owner == psp) Mcb{cpu, b.segment}.set_owner(0);
}

namespace {

std::vector<MemoryBlock> Walk(const Cpu& cpu, uint16_t first)
{
    std::vector<MemoryBlock> blocks;
    uint16_t seg = first;
    for (int i = 0; i < kMaxBlocks; ++i) {
        uint8_t type = cpu.Read8(Linear(seg, 0));
        if (type != 'M' && type != 'Z') break;
        MemoryBlock b;
        b.segment = seg;
        b.type = static_cast<char>(cpu.Read8(Linear(seg, 0)));
        b.owner = cpu.Read16(Linear(seg, 1));
        b.size = cpu.Read16(Linear(seg, 3));
        for (int k = 0; k < 8; ++k) {
            char ch = static_cast<char>(cpu.Read8(Linear(seg, static_cast<uint16_t>(8 + k))));
            if (ch == 0) break;
            b.name.push_back(ch);
        }
        blocks.push_back(b);
        if (Follow(cpu, seg, seg) != Step::Next) break;
    }
    return blocks;
}

}  // namespace

std::vector<MemoryBlock> Dos::Kernel::Blocks() const { return Walk(cpu, first_mcb); }

bool Dos::Kernel::UpperMemory() const { return settings.upper_memory && Version() >= 5; }

std::vector<MemoryBlock> Dos::Kernel::UpperBlocks() const
{
    if (!UpperMemory() || !McbOk(kUpperLink)) return {};
    return Walk(cpu, kUpperLink);
}

bool Dos::Kernel::InArena(uint16_t mcb) const
{
    for (const auto& b : Blocks())
        if (b.segment == mcb) return true;
    for (const auto& b : UpperBlocks())
        if (b.segment == mcb) return true;
    return false;
}

void Dos::Kernel::BuildUpperArena()
{
    Mcb system{cpu, kUpperLink};
    system.set_type('M');
    system.set_owner(8);
    system.set_size(static_cast<uint16_t>(kUpperFirst - kUpperLink - 1));
    const uint8_t name[8] = {'S', 'C', 0, 0, 0, 0, 0, 0};
    cpu.WriteBlock(Linear(kUpperLink, 8), name, 8);
    Mcb upper{cpu, kUpperFirst};
    upper.set_type('Z');
    upper.set_owner(0);
    upper.set_size(static_cast<uint16_t>(kUpperEnd - kUpperFirst - 1));
    umb_linked = false;
}

uint16_t Dos::Kernel::LinkUpperMemory(bool link)
{
    if (!UpperMemory()) return kInvalidFunction;
    // The conventional block that ends where the block at 9FFFh begins,
    // whatever its type says now.
    uint16_t seg = first_mcb;
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (!McbOk(seg)) return kArenaTrashed;
        uint32_t after = static_cast<uint32_t>(seg) + Mcb{cpu, seg}.size() + 1;
        if (after == kUpperLink) {
            Mcb{cpu, seg}.set_type(link ? 'M' : 'Z');
            umb_linked = link;
            return 0;
        }
        if (after > kUpperLink) return kArenaTrashed;
        seg = static_cast<uint16_t>(after);
    }
    return kArenaTrashed;
}

Task<End> Dos::Kernel::AllocateMemory(Frame f, Call&)
{
    uint16_t segment = 0, largest = 0;
    uint16_t error = Allocate(f.Get(kBX), current_psp, segment, largest);
    if (error) {
        if (error == kNotEnoughMemory) f.Set(kBX, largest);
        co_return Fail(f, error);
    }
    f.Set(kAX, segment);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FreeMemory(Frame f, Call&)
{
    uint16_t error = FreeBlock(f.Get(kES));
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::ResizeMemory(Frame f, Call&)
{
    uint16_t largest = 0;
    uint16_t error = Resize(f.Get(kES), f.Get(kBX), largest);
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
        f.Set(kAX, strategy);
        co_return Succeed(f);
    }
    if (how == 0x01) {
        // DOS 5 takes a fit (0-2) with upper only (40h) or upper first
        // (80h); they mean something only while upper memory is linked.
        bool valid = Version() >= 5 ? bx <= 0xFF && (bx & 3) != 3 && (bx & 0x3C) == 0 && (bx & 0xC0) != 0xC0
                                    : bx <= 2;
        if (!valid) co_return Fail(f, kInvalidFunction);
        strategy = bx;
        co_return Succeed(f);
    }
    if (Version() >= 5 && how == 0x02) {
        f.SetLow(kAX, umb_linked ? 1 : 0);
        co_return Succeed(f);
    }
    if (Version() >= 5 && how == 0x03) {
        uint16_t error = bx > 1 ? uint16_t{kInvalidFunction} : LinkUpperMemory(bx == 1);
        if (error) co_return Fail(f, error);
        co_return Succeed(f);
    }
    co_return Fail(f, kInvalidFunction);
}

}  // namespace pcsim
