// The processor's translated code: what the library keeps of the code it
// has run, dropped where the host writes over code, and the guard that
// keeps the library's buffer of it from ever filling.  The library does not
// see the host's writes (the memory is the host's own buffer), so code the
// host writes (a program loaded, a patch) would run as it was translated
// before; and a buffer that fills in the middle of a run kills the host.
// Both are kept here, apart from the processor's one job of running the
// program, because they are about the library's insides, not the PC's.
#include "pcsim/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>

namespace pcsim {

// The emulator keeps its translated code in one buffer (1 GB in Unicorn
// 2.0).  When the buffer fills up in the middle of a run, the library
// empties it and then chains the block it ran last -- gone with the rest --
// to the new one, writing through a stale pointer: the host dies with
// SIGSEGV (or the translator aborts).  So the buffer is never allowed to
// fill.  Translations are counted two ways, each at a size well above what
// one takes, and the estimate is their sum:
//   - an instruction runs from translated code the first time after it was
//     translated: the code hook counts it then, in a bitmap of the bytes
//     run since the code there was last translated (cleared where the
//     host's or the program's writes make the library translate anew);
//   - the library reports each block it chains to another when it
//     translates it, which counts the blocks a program's writes just ahead
//     of itself make the library translate again and again.
// Either alone misses some: blocks that are never chained, blocks the
// library translates anew for a write into code that has not run yet.
// Once the estimate passes kTranslationAllowance the run stops before its
// next instruction and Run() empties the whole cache, a safe place, before
// it goes on.  Code that is translated again and again (a program that
// rewrites its own code, the host patching code between runs) gets there;
// ordinary programs translate their code once.
namespace {
constexpr uint64_t kBytesPerTranslatedInstruction = 512;  // measured: 100-350 with our hooks
constexpr uint64_t kTranslationAllowance = uint64_t{128} << 20;
}  // namespace

// The emulator keeps translated code and does not see the host's writes;
// code written by the host (a program loaded, a patch) must be translated
// anew before it runs.  Only the blocks that overlap the written lines are
// dropped: the kernel's code shares its page with the vector table and its
// own data, which the host writes on every call.  And only lines that may
// hold translated code are dropped at all: the host writes the program's
// stack, the BIOS data area and the screen on nearly every call, and asking
// the library to drop code there costs more than the call itself.
void Cpu::MarkWritten(uint32_t first, uint32_t last)
{
    for (uint32_t line = first >> kLineShift; line <= (last >> kLineShift) && line < kLines; ++line)
        dirty_lines_[line / 64] |= uint64_t{1} << (line % 64);
    uint32_t first_word = (first >> kLineShift) / 64, last_word = std::min(last >> kLineShift, kLines - 1) / 64;
    if (!any_dirty_ || first_word < dirty_first_word_) dirty_first_word_ = first_word;
    if (!any_dirty_ || last_word > dirty_last_word_) dirty_last_word_ = last_word;
    any_dirty_ = true;
    Recheck(first, last, nullptr);
}

// Translated code lies only where code ran: a block is translated when
// execution reaches its start and runs on to its end unless something
// stops it in the middle (a stop of the code hook's, a processor
// exception).  So the lines of each instruction that runs for the first
// time since it was translated are marked, and where a block is left in
// the middle, the longest block from there (the library ends a block
// within a page of its start).  The marks stay until the cache is emptied.
void Cpu::MarkCode(uint32_t first, uint32_t last)
{
    last = std::min(last, kMemorySize - 1);
    for (uint32_t line = first >> kLineShift; line <= (last >> kLineShift); ++line)
        code_lines_[line / 64] |= uint64_t{1} << (line % 64);
}

void Cpu::FlushWrittenCode()
{
    if (!any_dirty_) return;
    any_dirty_ = false;
    for (uint32_t word = dirty_first_word_; word <= dirty_last_word_; ++word) {
        uint64_t code = dirty_lines_[word] & code_lines_[word];
        dirty_lines_[word] = 0;
        while (code) {
            // Each run of lines with code in them, in one request.
            uint32_t low = static_cast<uint32_t>(__builtin_ctzll(code));
            uint64_t run = code >> low;
            uint32_t length = ~run == 0 ? 64 - low : static_cast<uint32_t>(__builtin_ctzll(~run));
            uint32_t first = word * 64 + low, end = first + length;
            uc_ctl_remove_cache(uc_, static_cast<uint64_t>(first) << kLineShift, static_cast<uint64_t>(end) << kLineShift);
            ForgetRan(first << kLineShift, (end << kLineShift) - 1);
            code = length == 64 ? 0 : code & ~(((uint64_t{1} << length) - 1) << low);
        }
    }
}

void Cpu::OnChained(uc_struct*, uc_tb* block, uc_tb*, void* opaque)
{
    auto* self = static_cast<Cpu*>(opaque);
    self->translated_bytes_ += (1 + uint64_t{block->icount}) * kBytesPerTranslatedInstruction;
    if (self->translated_bytes_ >= kTranslationAllowance) self->cache_full_ = true;
}

void Cpu::CountTranslated(uint32_t address, uint32_t size)
{
    if (address >= kMemorySize || Ran(address)) return;
    for (uint32_t at = address; at < address + size && at < kMemorySize; ++at) ran_[at / 64] |= uint64_t{1} << (at % 64);
    MarkCode(address, address + size - 1);
    translated_bytes_ += kBytesPerTranslatedInstruction;
    if (translated_bytes_ >= kTranslationAllowance) cache_full_ = true;
}

// The library translates anew the blocks that take in a byte of
// [first, last]; a block reaches further than that, and the code around is
// counted again too.
void Cpu::ForgetRan(uint32_t first, uint32_t last)
{
    constexpr uint32_t kBlockReach = 128;
    first = first >= kBlockReach ? first - kBlockReach : 0;
    last = std::min(last + kBlockReach, kMemorySize - 1);
    for (uint32_t word = first / 64; word <= last / 64; ++word) ran_[word] = 0;
}

void Cpu::EmptyCodeCache()
{
    uc_ctl_flush_tlb(uc_);  // in Unicorn 2.0 this control empties the translation cache
    translated_bytes_ = 0;
    cache_full_ = false;
    std::fill(ran_.begin(), ran_.end(), 0);
    any_dirty_ = false;
    std::fill(dirty_lines_.begin(), dirty_lines_.end(), 0);
    std::fill(code_lines_.begin(), code_lines_.end(), 0);
}

}  // namespace pcsim
