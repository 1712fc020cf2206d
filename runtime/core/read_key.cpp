// ReadKey: one key from the BIOS keyboard buffer, never waiting.
#include "runtime/core/keyboard.h"
#include "runtime/core/system_calls.h"

KeyCode ReadKey()
{
    if (BiosNoKeyWaiting()) return kKeyNone;
    uint16_t key = BiosReadKey();
    uint8_t character = static_cast<uint8_t>(key);
    if (character != 0) return character;
    return static_cast<KeyCode>(-static_cast<int16_t>(key >> 8));
}
