#include "runtime/core/dos_file_name.h"

char DosFileName[kDosFileNameArea];

bool CopyDosFileName(const StringDescriptor& name)
{
    DosFileName[0] = 0;
    if (name.length >= kDosFileNameArea) return false;
    const char* text = reinterpret_cast<const char*>(name.offset);
    for (uint16_t i = 0; i < name.length; ++i) {
        if (text[i] == 0) {
            DosFileName[0] = 0;
            return false;
        }
        DosFileName[i] = text[i];
    }
    DosFileName[name.length] = 0;
    return true;
}
