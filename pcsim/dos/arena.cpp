// The memory arena's chain: how blocks are found, handed out, joined and
// split.  The functions 48h, 49h, 4Ah and 58h that use it are in
// memory.cpp.
#include "pcsim/dos/arena.h"

#include "pcsim/dos/kernel.h"

namespace pcsim::dos {

namespace {

// A walk gives up after this many blocks: a chain that programs have made
// into a loop ends there.
constexpr int kMaxBlocks = 4096;

// The block that shuts the adapters' memory out of the arena, the first
// upper block, and the end of upper memory.
constexpr uint16_t kUpperLink = 0x9FFF;
constexpr uint16_t kUpperFirst = 0xD000;
constexpr uint16_t kUpperEnd = 0xF000;

constexpr uint16_t kStrategyUpperOnly = 0x40, kStrategyUpperFirst = 0x80;

// A control block's fields: the type at 0, the owner at 1, the size at 3,
// the name at 8.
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
    void set_name(const std::string& name) const
    {
        uint8_t field[8] = {};
        for (size_t i = 0; i < name.size() && i < 8; ++i) field[i] = static_cast<uint8_t>(name[i]);
        cpu.WriteBlock(Linear(seg, 8), field, 8);
    }
};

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

}  // namespace

void Arena::Attach(Cpu& cpu, uint16_t first, uint8_t dos_major, bool upper_memory)
{
    cpu_ = &cpu;
    first_ = first;
    names_ = dos_major >= 4;
    upper_ = upper_memory && dos_major >= 5;
}

void Arena::Format(uint16_t end)
{
    if (upper_ && end == 0xA000) {
        end = kUpperLink;
        Mcb system{*cpu_, kUpperLink};
        system.set_type('M');
        system.set_owner(8);
        system.set_size(static_cast<uint16_t>(kUpperFirst - kUpperLink - 1));
        system.set_name("SC");
        Mcb upper{*cpu_, kUpperFirst};
        upper.set_type('Z');
        upper.set_owner(0);
        upper.set_size(static_cast<uint16_t>(kUpperEnd - kUpperFirst - 1));
        linked_ = false;
    }
    Mcb all{*cpu_, first_};
    all.set_type('Z');
    all.set_owner(0);
    all.set_size(static_cast<uint16_t>(end - first_ - 1));
}

bool Arena::BlockOk(uint16_t mcb) const
{
    uint8_t type = cpu_->Read8(Linear(mcb, 0));
    return type == 'M' || type == 'Z';
}

// Walks the chain from `first`; false when it is damaged before its 'Z'
// block.
bool Arena::ChainWhole(uint16_t first) const
{
    uint16_t seg = first;
    for (int i = 0; i < kMaxBlocks; ++i) {
        switch (Follow(*cpu_, seg, seg)) {
        case Step::Last: return true;
        case Step::Damaged: return false;
        case Step::Next: break;
        }
    }
    return false;
}

// The chain that the block at `mcb` belongs to is whole: the chain from the
// first block, and while upper memory is not linked, for an upper block,
// upper memory's own chain too.
bool Arena::WholeAround(uint16_t mcb) const
{
    if (!ChainWhole(first_)) return false;
    if (upper_ && !linked_ && mcb >= kUpperLink) return ChainWhole(kUpperLink);
    return true;
}

// Joins every free block with the free blocks that follow it (on a chain
// found whole).
void Arena::MergeFree()
{
    uint16_t seg = first_;
    for (int i = 0; i < kMaxBlocks; ++i) {
        Mcb m{*cpu_, seg};
        if (!BlockOk(seg) || m.type() == 'Z') return;
        Mcb n{*cpu_, m.next()};
        if (m.owner() == 0 && BlockOk(n.seg) && n.owner() == 0) {
            m.set_size(static_cast<uint16_t>(m.size() + n.size() + 1));
            m.set_type(n.type());
            continue;
        }
        seg = m.next();
    }
}

// Gives the block at `mcb` exactly `paragraphs` and makes the rest a free
// block after it.
void Arena::Split(uint16_t mcb, uint16_t paragraphs)
{
    Mcb m{*cpu_, mcb};
    if (m.size() <= paragraphs) return;
    Mcb rest{*cpu_, static_cast<uint16_t>(m.seg + paragraphs + 1)};
    rest.set_type(m.type());
    rest.set_owner(0);
    rest.set_size(static_cast<uint16_t>(m.size() - paragraphs - 1));
    m.set_type('M');
    m.set_size(paragraphs);
}

uint16_t Arena::Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest,
                         bool largest_block)
{
    largest = 0;
    if (!ChainWhole(first_)) return kArenaTrashed;
    MergeFree();
    // The free blocks of the chain as it stands (upper memory only while
    // it is linked).
    std::vector<uint16_t> free_blocks;
    uint16_t seg = first_;
    for (int i = 0; i < kMaxBlocks; ++i) {
        Mcb m{*cpu_, seg};
        if (m.owner() == 0) free_blocks.push_back(seg);
        if (m.type() == 'Z') break;
        seg = m.next();
    }
    // Where to look, in order: the whole chain, or with upper memory
    // linked and asked for, the upper blocks alone or before the
    // conventional ones.
    enum class Area { All, Upper, Low };
    std::vector<Area> areas = {Area::All};
    if (linked_ && (strategy_ & kStrategyUpperOnly)) areas = {Area::Upper};
    if (linked_ && (strategy_ & kStrategyUpperFirst)) areas = {Area::Upper, Area::Low};
    auto in_area = [](Area area, uint16_t block) {
        return area == Area::All || (area == Area::Upper) == (block >= kUpperLink);
    };
    uint16_t fit = strategy_ & 3;
    auto size_of = [this](uint16_t block) { return Mcb{*cpu_, block}.size(); };

    uint16_t chosen = 0;
    for (Area area : areas) {
        uint16_t first_fit = 0, best_fit = 0, last_fit = 0, biggest = 0;
        for (uint16_t block : free_blocks) {
            if (!in_area(area, block)) continue;
            uint16_t size = size_of(block);
            if (size > largest) largest = size;
            if (biggest == 0 || size > size_of(biggest)) biggest = block;
            if (size >= paragraphs) {
                if (first_fit == 0) first_fit = block;
                if (best_fit == 0 || size < size_of(best_fit)) best_fit = block;
                last_fit = block;
            }
        }
        // The strategy of 58h: first fit, best fit, or the top of the last
        // block that fits; a program started by 4Bh gets the largest block.
        chosen = largest_block ? (biggest != 0 && size_of(biggest) >= paragraphs ? biggest : 0)
                 : fit == 1    ? best_fit
                 : fit == 2    ? last_fit
                               : first_fit;
        if (chosen != 0) break;
    }
    if (chosen == 0) return kNotEnoughMemory;
    Mcb m{*cpu_, chosen};
    if (!largest_block && fit == 2 && m.size() > paragraphs) {
        Mcb top{*cpu_, static_cast<uint16_t>(chosen + m.size() - paragraphs)};
        top.set_type(m.type());
        top.set_size(paragraphs);
        m.set_type('M');
        m.set_size(static_cast<uint16_t>(m.size() - paragraphs - 1));
        chosen = top.seg;
    } else if (!largest_block) {
        Split(chosen, paragraphs);
    }
    Mcb block{*cpu_, chosen};
    block.set_owner(owner);
    if (names_) block.set_name("");
    segment = static_cast<uint16_t>(chosen + 1);
    return 0;
}

uint16_t Arena::Free(uint16_t segment)
{
    uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (!WholeAround(mcb)) return kArenaTrashed;
    // Only a block of the arena can be given back (an upper block too
    // while upper memory is not linked).
    if (!Holds(mcb)) return kInvalidBlock;
    Mcb{*cpu_, mcb}.set_owner(0);
    return 0;
}

uint16_t Arena::Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest)
{
    largest = 0;
    uint16_t mcb = static_cast<uint16_t>(segment - 1);
    if (!WholeAround(mcb)) return kArenaTrashed;
    if (!Holds(mcb)) return kInvalidBlock;
    Mcb m{*cpu_, mcb};
    // Take in the free blocks that follow.
    while (m.type() == 'M') {
        Mcb n{*cpu_, m.next()};
        if (!BlockOk(n.seg) || n.owner() != 0) break;
        m.set_size(static_cast<uint16_t>(m.size() + n.size() + 1));
        m.set_type(n.type());
    }
    if (paragraphs <= m.size()) {
        Split(mcb, paragraphs);
        return 0;
    }
    // As DOS does, a block that cannot grow as asked is left as large as
    // it can be.
    largest = m.size();
    return kNotEnoughMemory;
}

void Arena::FreeOwnedBy(uint16_t psp)
{
    // As far as the chain is whole, and in upper memory whether or not it
    // is linked.
    uint16_t seg = first_;
    for (int i = 0; i < kMaxBlocks && BlockOk(seg); ++i) {
        Mcb m{*cpu_, seg};
        if (m.owner() == psp) m.set_owner(0);
        if (Follow(*cpu_, seg, seg) != Step::Next) break;
    }
    if (linked_) return;
    for (const MemoryBlock& b : UpperBlocks())
        if (b.owner == psp) Mcb{*cpu_, b.segment}.set_owner(0);
}

void Arena::SetOwner(uint16_t segment, uint16_t owner)
{
    Mcb{*cpu_, static_cast<uint16_t>(segment - 1)}.set_owner(owner);
}

void Arena::SetName(uint16_t segment, const std::string& name)
{
    if (names_) Mcb{*cpu_, static_cast<uint16_t>(segment - 1)}.set_name(name);
}

uint16_t Arena::Size(uint16_t segment) const
{
    return Mcb{*cpu_, static_cast<uint16_t>(segment - 1)}.size();
}

std::vector<MemoryBlock> Arena::Walk(uint16_t first) const
{
    std::vector<MemoryBlock> blocks;
    uint16_t seg = first;
    for (int i = 0; i < kMaxBlocks && BlockOk(seg); ++i) {
        MemoryBlock b;
        b.segment = seg;
        b.type = static_cast<char>(cpu_->Read8(Linear(seg, 0)));
        b.owner = cpu_->Read16(Linear(seg, 1));
        b.size = cpu_->Read16(Linear(seg, 3));
        for (int k = 0; k < 8; ++k) {
            char ch = static_cast<char>(cpu_->Read8(Linear(seg, static_cast<uint16_t>(8 + k))));
            if (ch == 0) break;
            b.name.push_back(ch);
        }
        blocks.push_back(b);
        if (Follow(*cpu_, seg, seg) != Step::Next) break;
    }
    return blocks;
}

std::vector<MemoryBlock> Arena::Chain() const { return Walk(first_); }

std::vector<MemoryBlock> Arena::UpperBlocks() const
{
    if (!upper_ || !BlockOk(kUpperLink)) return {};
    return Walk(kUpperLink);
}

std::vector<MemoryBlock> Arena::Blocks() const
{
    std::vector<MemoryBlock> blocks = Chain();
    if (!linked_) {
        std::vector<MemoryBlock> upper = UpperBlocks();
        blocks.insert(blocks.end(), upper.begin(), upper.end());
    }
    return blocks;
}

bool Arena::Holds(uint16_t mcb) const
{
    for (const auto& b : Chain())
        if (b.segment == mcb) return true;
    for (const auto& b : UpperBlocks())
        if (b.segment == mcb) return true;
    return false;
}

uint16_t Arena::Link(bool link)
{
    if (!upper_) return kInvalidFunction;
    // The conventional block that ends where the block at 9FFFh begins,
    // whatever its type says now.
    uint16_t seg = first_;
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (!BlockOk(seg)) return kArenaTrashed;
        uint32_t after = static_cast<uint32_t>(seg) + Mcb{*cpu_, seg}.size() + 1;
        if (after == kUpperLink) {
            Mcb{*cpu_, seg}.set_type(link ? 'M' : 'Z');
            linked_ = link;
            return 0;
        }
        if (after > kUpperLink) return kArenaTrashed;
        seg = static_cast<uint16_t>(after);
    }
    return kArenaTrashed;
}

void Arena::BeginLoadHigh()
{
    if (!upper_ || load_high_) return;
    saved_link_ = linked_;
    saved_strategy_ = strategy_;
    Link(true);
    strategy_ = kStrategyUpperFirst;  // first fit, upper memory first
    load_high_ = true;
}

void Arena::EndLoadHigh()
{
    if (!load_high_) return;
    load_high_ = false;
    Link(saved_link_);
    strategy_ = saved_strategy_;
}

}  // namespace pcsim::dos
