// ReadKey: one key from the BIOS keyboard buffer, never waiting.
#include "runtime/core/keyboard.h"

KeyCode ReadKey()
{
    bool none_waiting;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16"
                 : "=@ccz"(none_waiting), "+a"(ax) : : "memory");
    if (none_waiting) return kKeyNone;
    uint16_t key;
    asm volatile("int $0x16" : "=a"(key) : "a"(0x0000) : "memory", "cc");
    uint8_t character = static_cast<uint8_t>(key);
    if (character != 0) return character;
    return static_cast<KeyCode>(-static_cast<int16_t>(key >> 8));
}
