// The directory search (4Eh, 4Fh).  The DTA keeps where a search stands:
// byte 0 the drive (3 = C:), 1-11 the pattern in FCB form, 12 the
// attributes asked for, 13-14 the next entry's index, 15-16 the search's
// number (a host directory, in `searches`); then the entry found.
#include <algorithm>
#include <cstring>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

uint16_t Dos::Kernel::NextMatch(uint32_t dta)
{
    std::string pattern(11, ' ');
    for (int i = 0; i < 11; ++i) pattern[i] = static_cast<char>(cpu.Read8(dta + 1 + i));
    uint8_t attr = cpu.Read8(dta + 12);
    uint16_t index = cpu.Read16(dta + 13);
    uint16_t id = cpu.Read16(dta + 15);
    if (cpu.Read8(dta) != 3 || id >= searches.size()) return kNoMoreFiles;
    const Search& search = searches[id];
    bool root = search.host_dir == settings.drive_c || search.root;
    std::vector<Entry> entries = List(search.host_dir, !root);
    // A search for the volume label alone finds nothing: C: has none.
    if (attr == 0x08) return kNoMoreFiles;
    for (size_t i = index; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!MatchFcb(pattern, FcbForm(e.name))) continue;
        if ((e.attribute & 0x16) & ~attr) continue;
        cpu.Write16(dta + 13, static_cast<uint16_t>(i + 1));
        cpu.Write8(dta + 0x15, e.attribute);
        cpu.Write16(dta + 0x16, e.time);
        cpu.Write16(dta + 0x18, e.date);
        cpu.Write32(dta + 0x1A, e.size);
        uint8_t name[13] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
        cpu.WriteBlock(dta + 0x1E, name, 13);
        return 0;
    }
    cpu.Write16(dta + 13, static_cast<uint16_t>(entries.size()));
    return kNoMoreFiles;
}

Task<End> Dos::Kernel::FindFirst(Frame f, Call&)
{
    Resolved r = Resolve(ReadDosString(f.Get(kDS), f.Get(kDX)));
    if (r.error) co_return Fail(f, r.error == kFileNotFound ? uint16_t(kPathNotFound) : r.error);
    uint32_t dta = Linear(dta_seg, dta_off);
    std::vector<uint8_t> zero(0x2B, 0);
    cpu.WriteBlock(dta, zero.data(), 0x2B);
    if (r.device != Device::None) {
        // A device name finds the device itself.
        cpu.Write8(dta + 0x15, 0x40);
        uint8_t text[13] = {};
        std::memcpy(text, r.name.data(), std::min<size_t>(r.name.size(), 8));
        cpu.WriteBlock(dta + 0x1E, text, 13);
        co_return Succeed(f);
    }
    if (r.dos == "C:\\") co_return Fail(f, kNoMoreFiles);
    const std::string& dir = r.host_dir;
    if (dir.empty()) co_return Fail(f, kPathNotFound);
    bool root = r.dos.find('\\', 3) == std::string::npos;
    uint16_t id = 0;
    for (; id < searches.size(); ++id)
        if (searches[id].host_dir == dir) break;
    if (id == searches.size()) searches.push_back({dir, root});
    cpu.Write8(dta, 3);
    std::string fcb = FcbForm(r.name);
    cpu.WriteBlock(dta + 1, fcb.data(), 11);
    cpu.Write8(dta + 12, static_cast<uint8_t>(f.Get(kCX)));
    cpu.Write16(dta + 13, 0);
    cpu.Write16(dta + 15, id);
    uint16_t error = NextMatch(dta);
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FindNext(Frame f, Call&)
{
    uint16_t error = NextMatch(Linear(dta_seg, dta_off));
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

}  // namespace pcsim
