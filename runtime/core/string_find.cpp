// StrFind: where one text first occurs in another.
#include "runtime/core/string_space.h"

using namespace string_space;

uint16_t StrFind(const StringDescriptor& searched, const StringDescriptor& sought)
{
    uint16_t found = 0;
    if (sought.length == 0) {
        found = searched.length != 0 ? 1 : 0;
    } else {
        const char* in = StrText(searched);
        const char* what = StrText(sought);
        for (uint16_t at = 0; at < searched.length; ++at) {
            if (in[at] != what[0]) continue;
            uint16_t after = static_cast<uint16_t>(searched.length - at - 1);
            if (after < sought.length - 1) break;
            uint16_t i = 1;
            while (i < sought.length && in[at + i] == what[i]) ++i;
            if (i == sought.length) {
                found = static_cast<uint16_t>(at + 1);
                break;
            }
        }
    }
    StrConsume(searched);
    StrConsume(sought);
    return found;
}
