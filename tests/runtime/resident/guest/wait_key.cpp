// WAITKEY.COM: waits for a key through the BIOS (int 16h function 00h), with
// a port E0h mark before, and prints the key word it got.
#include "runtime/core/startup.h"
#include "tests/support/guest/dos_test.h"
#include "tests/runtime/resident/guest/popup_log.h"

const uint16_t MainModuleFrameSize = 0;

void MainModule()
{
    asm volatile("outb %0, $0xE0" : : "a"(kMarkKeyWait));
    uint16_t key;
    asm volatile("int $0x16" : "=a"(key) : "a"(0x0000) : "memory", "cc");
    dostest::Write("key ");
    dostest::WriteHex(key, 4);
    dostest::WriteLine("");
}
