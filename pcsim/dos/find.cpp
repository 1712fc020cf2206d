// The directory search (4Eh, 4Fh).  The DTA keeps where a search stands:
// byte 0 the drive (3 = C:), 1-11 the pattern in FCB form, 12 the
// attributes asked for, 13-14 the next entry's index, 15-16 the search's
// number (a host directory, in `searches`); then the entry found.
#include <algorithm>
#include <cstring>

#include "pcsim/dos/kernel.h"

namespace pcsim {

using namespace dos;

uint16_t Dos::Kernel::NextMatch(const GuestArea& dta)
{
    std::string pattern(11, ' ');
    for (int i = 0; i < 11; ++i) pattern[i] = static_cast<char>(dta.Read8(1u + i));
    uint8_t attr = dta.Read8(12);
    uint16_t index = dta.Read16(13);
    uint16_t id = dta.Read16(15);
    if (dta.Read8(0) != 3 || id >= searches.size()) return kNoMoreFiles;
    const Search& search = searches[id];
    bool root = search.host_dir == drive.Root() || search.root;
    std::vector<Entry> entries = drive.List(search.host_dir, !root);
    // A search for the volume label alone finds nothing: C: has none.
    if (attr == 0x08) return kNoMoreFiles;
    for (size_t i = index; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!MatchFcb(pattern, FcbForm(e.name))) continue;
        if ((e.attribute & 0x16) & ~attr) continue;
        dta.Write16(13, static_cast<uint16_t>(i + 1));
        dta.Write8(0x15, e.attribute);
        dta.Write16(0x16, e.time);
        dta.Write16(0x18, e.date);
        dta.Write32(0x1A, e.size);
        uint8_t name[13] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
        dta.Write(0x1E, name, 13);
        return 0;
    }
    dta.Write16(13, static_cast<uint16_t>(entries.size()));
    return kNoMoreFiles;
}

Task<End> Dos::Kernel::FindFirst(Frame f, Call&)
{
    Resolved r = ResolveAt(f.Get(kDS), f.Get(kDX));
    if (r.error) co_return Fail(f, r.error == kFileNotFound ? uint16_t(kPathNotFound) : r.error);
    GuestArea dta{&cpu, dta_seg, dta_off};
    std::vector<uint8_t> zero(0x2B, 0);
    dta.Write(0, zero.data(), 0x2B);
    if (r.device != Device::None) {
        // A device name finds the device itself.
        dta.Write8(0x15, 0x40);
        uint8_t text[13] = {};
        std::memcpy(text, r.name.data(), std::min<size_t>(r.name.size(), 8));
        dta.Write(0x1E, text, 13);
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
    dta.Write8(0, 3);
    std::string fcb = FcbForm(r.name);
    dta.Write(1, fcb.data(), 11);
    dta.Write8(12, static_cast<uint8_t>(f.Get(kCX)));
    dta.Write16(13, 0);
    dta.Write16(15, id);
    uint16_t error = NextMatch(dta);
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

Task<End> Dos::Kernel::FindNext(Frame f, Call&)
{
    uint16_t error = NextMatch(GuestArea{&cpu, dta_seg, dta_off});
    if (error) co_return Fail(f, error);
    co_return Succeed(f);
}

}  // namespace pcsim
