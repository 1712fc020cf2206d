// CRITWAIT.COM: a program whose critical-error handler asks the user, as a
// shell does: it reads the answer with DOS function 08h.  The program
// writes a character to the printer (with none attached DOS raises a
// critical error), then waits for keys through the BIOS until it gets a
// 'q'.  Marks for the host: 24h when the handler starts asking, 25h when it
// has its answer (it answers Fail).
#include "runtime/core/startup.h"
#include "runtime/core/system_calls.h"
#include "tests/support/guest/test_ports.h"

const uint16_t MainModuleFrameSize = 0;

#define CRITWAIT_STRING(x) #x
#define CRITWAIT_PORT(x) CRITWAIT_STRING(x)

extern "C" __attribute__((naked, used)) void AskingCriticalError()
{
    asm volatile("movb $0x24, %al\n\t"
                 "outb %al, $" CRITWAIT_PORT(TEST_PORT_MARK) "\n\t"
                 "movb $0x08, %ah\n\t"
                 "int $0x21\n\t"
                 "movb $0x25, %al\n\t"
                 "outb %al, $" CRITWAIT_PORT(TEST_PORT_MARK) "\n\t"
                 "movb $3, %al\n\t"
                 "iret");
}

void MainModule()
{
    SetDosVector(0x24, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(AskingCriticalError)));
    static const char kName[] = "PRN";
    uint16_t handle = 0x3D01;
    asm volatile("int $0x21" : "+a"(handle) : "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kName)))
                 : "memory", "cc");
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(1), "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(kName)))
                 : "memory", "cc");
    for (;;) {
        uint16_t key = 0;
        asm volatile("int $0x16" : "+a"(key) : : "memory", "cc");
        if ((key & 0xFF) == 'q') break;
    }
}
