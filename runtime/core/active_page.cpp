// ActivePage: the BIOS data area's view of the text screen.
#include "runtime/core/active_page.h"

#include "runtime/core/far_memory.h"
#include "runtime/core/video_adapter.h"

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kColumns = 0x004A;
constexpr uint16_t kPageStart = 0x004E;
constexpr uint16_t kActivePage = 0x0062;

}  // namespace

PageLocation ActivePage()
{
    PageLocation location;
    location.segment = MonochromeAdapter() ? 0xB000 : 0xB800;
    location.offset = FarRead16(kBiosData, kPageStart);
    location.columns = FarRead16(kBiosData, kColumns);
    location.page = FarRead8(kBiosData, kActivePage);
    return location;
}
