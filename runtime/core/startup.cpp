#include "runtime/core/startup.h"

extern "C" char __stack_top[];

namespace {

uint16_t g_psp_segment;
uint16_t g_dos_version;

}  // namespace

extern "C" [[noreturn]] void RuntimeStartup(uint16_t psp_segment)
{
    g_psp_segment = psp_segment;
    uint16_t version;
    asm volatile("int $0x21" : "=a"(version) : "a"(0x3000) : "bx", "cx", "memory", "cc");
    g_dos_version = version;

    // Keep the PSP, the image and the stack; give the rest back to DOS.
    uint16_t paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__stack_top) + 15) >> 4);
    asm volatile("pushw %%es\n\tmov %1, %%es\n\tint $0x21\n\tpopw %%es"
                 : : "a"(0x4A00), "r"(psp_segment), "b"(paragraphs) : "memory", "cc");

    MainModule();
    EndProgram();
}

[[noreturn]] void EndProgram()
{
    asm volatile("int $0x21" : : "a"(0x4C00));
    __builtin_unreachable();
}
