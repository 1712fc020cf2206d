// TimeOfDay: "hh:mm:ss" from the BIOS tick count.
#include "runtime/core/timer_ticks.h"
#include "runtime/core/string_space.h"

using namespace string_space;

namespace {

// 86,400 seconds are 1,573,040 ticks; both divided by 80.
constexpr uint32_t kTicksPerDay = 1573040;
constexpr uint32_t kSecondsPart = 1080, kTicksPart = 19663;

}  // namespace

StringDescriptor& TimeOfDay(int32_t ticks)
{
    uint32_t count = static_cast<uint32_t>(ticks) % kTicksPerDay;
    uint32_t seconds = count * kSecondsPart / kTicksPart;
    // Seconds, minutes, hours: two digits each, from the right.
    char text[8];
    for (int16_t at = 6; at >= 0; at = static_cast<int16_t>(at - 3)) {
        uint16_t part = static_cast<uint16_t>(at == 0 ? seconds : seconds % 60);
        text[at] = static_cast<char>('0' + part / 10);
        text[at + 1] = static_cast<char>('0' + part % 10);
        if (at != 0) text[at - 1] = ':';
        seconds /= 60;
    }
    // Out of string space the result may be shorter.
    StringDescriptor& result = NewResult(sizeof text);
    char* to = StrText(result);
    for (uint16_t i = 0; i < result.length; ++i) to[i] = text[i];
    return result;
}
