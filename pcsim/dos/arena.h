// The memory arena: the chain of memory control blocks in emulated memory
// ('M' for every block but the last, 'Z'), each with its owner PSP (0 =
// free, 8 = DOS), its size in paragraphs and, from DOS 4 on, a name.
//
// The arena is the one owner of the chain.  Every control block DOS
// writes, it writes: when it lays memory out, hands a block out, gives one
// back, resizes one, names one or gives it to a new owner; nothing else in
// the kernel knows where a block's fields lie.  It alone holds the
// allocation strategy (5800h/5801h) and the upper-memory link (5802h/
// 5803h), and it changes the link only together with the type of the last
// conventional block, so the state it reports is the chain's.  Programs
// may read and even change the chain themselves, and damage it, so the
// arena caches nothing of it: each operation walks it afresh, answers
// error 7 for a damaged chain before it writes anything, and never follows
// a size that runs past FFFFh round to low memory.
//
// Upper memory (Settings::upper_memory, DOS 5 and later) is laid out as
// DOS 5 lays it out with DOS=UMB: conventional memory's last block ends
// one paragraph short of A000h, and at 9FFFh stands a block DOS owns
// (owner 8, "SC") that spans the adapters' memory up to the first upper
// block at D000h, free up to EFFFh.  The upper blocks are linked into the
// chain by making the last conventional block 'M' instead of 'Z'; unlinked,
// a walk of the chain ends below 640 KB, yet blocks up there are still
// freed, resized and given back at a program's end.  The strategy's 40h
// (upper only) and 80h (upper first) look there first while the blocks are
// linked, and EXEC then takes the largest upper block that holds the
// program, as LOADHIGH's programs go into upper memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/cpu.h"
#include "pcsim/dos/dos.h"

namespace pcsim::dos {

class Arena {
public:
    // The chain starts at paragraph `first`; names in the control blocks
    // from DOS 4 on, upper memory with `upper_memory` from DOS 5 on.
    void Attach(Cpu& cpu, uint16_t first, uint8_t dos_major, bool upper_memory);
    uint16_t First() const { return first_; }
    bool HasUpperMemory() const { return upper_; }

    // Lays memory out afresh: one free block from the first paragraph up to
    // `end`, the first paragraph past conventional memory (with upper
    // memory, below the block at 9FFFh and the upper block after it, not
    // linked).
    void Format(uint16_t end);

    // The block services.  Each returns 0 or the DOS error; `segment` is a
    // block's first paragraph past its control block, as 48h returns it.
    // Allocate follows the strategy, or with `largest_block` gives the
    // largest free block whole (4Bh); `largest` is the largest free block
    // it saw, for the error.
    uint16_t Allocate(uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest,
                      bool largest_block = false);
    uint16_t Free(uint16_t segment);
    // A block that cannot grow as asked is left as large as it can be, and
    // `largest` says how large that is.
    uint16_t Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
    // A program's end: every block it owns, as far as the chain is whole,
    // in upper memory too whether or not it is linked.
    void FreeOwnedBy(uint16_t psp);
    // The block at `segment` (a block of the arena) changes hands, or is
    // named (DOS 4 and later keep the program's name there).
    void SetOwner(uint16_t segment, uint16_t owner);
    void SetName(uint16_t segment, const std::string& name);
    // The paragraphs of the block at `segment`.
    uint16_t Size(uint16_t segment) const;

    // The chain as a walk from the first block sees it, as far as it is
    // whole; upper memory's part of the arena on its own (from the block at
    // 9FFFh); and every block of the arena, upper memory's last whether or
    // not it is linked (what MEM lists).
    std::vector<MemoryBlock> Chain() const;
    std::vector<MemoryBlock> UpperBlocks() const;
    std::vector<MemoryBlock> Blocks() const;

    // 5800h/5801h: the strategy as given (0-2 the fit, DOS 5's 40h upper
    // only and 80h upper first); whether it is one is 5801h's to say.
    uint16_t Strategy() const { return strategy_; }
    void SetStrategy(uint16_t strategy) { strategy_ = strategy; }
    // 5802h/5803h.
    bool UpperLinked() const { return linked_; }
    uint16_t Link(bool link);

    // LOADHIGH: upper memory linked and looked at first while its program
    // loads and runs, then the user's link and strategy again.  Without
    // upper memory, or while LOADHIGH's program runs, it changes nothing.
    void BeginLoadHigh();
    void EndLoadHigh();
    bool LoadingHigh() const { return load_high_; }

private:
    bool BlockOk(uint16_t mcb) const;
    bool ChainWhole(uint16_t first) const;
    bool Holds(uint16_t mcb) const;
    bool WholeAround(uint16_t mcb) const;
    void MergeFree();
    void Split(uint16_t mcb, uint16_t paragraphs);
    std::vector<MemoryBlock> Walk(uint16_t first) const;

    Cpu* cpu_ = nullptr;
    uint16_t first_ = 0;
    bool names_ = false;
    bool upper_ = false;
    uint16_t strategy_ = 0;
    bool linked_ = false;
    bool load_high_ = false;
    bool saved_link_ = false;
    uint16_t saved_strategy_ = 0;
};

}  // namespace pcsim::dos
