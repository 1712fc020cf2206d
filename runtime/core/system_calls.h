// The DOS and BIOS calls the run-time and the programs make, each a small
// typed wrapper around its INT, so that no other C++ file writes one (the
// test runtime_system_calls_only holds them to it).  Calls whose stack or
// registers must be exactly so stay in their own assembly (IssueInterrupt),
// and the keep-process call of StayResident, which never returns, in its
// own file.
//
// DOS calls take near addresses in DS, which is the program's segment while
// C++ runs; the calls that hand back a far pointer (ES:BX) keep ES.  The
// BIOS video calls keep EBP, which some BIOSes destroy in functions 06h and
// 07h.
#pragma once
#include <stdint.h>

// Each wrapper stands for its INT statement and is always expanded in place.
#define SYSTEM_CALL inline __attribute__((always_inline))

// What a DOS call that reports failure in the carry flag gives back: AX is
// the result, or the DOS error code when failed is true.
struct DosResult {
    bool failed;
    uint16_t ax;
};

// ---------------------------------------------------------------------------
// DOS: interrupt 21h.

// A function that answers with a far pointer in ES:BX (2Fh the DTA, 34h
// InDOS, 35h a vector, 52h the list of lists).
SYSTEM_CALL void DosFarPointer(uint16_t function, uint16_t& offset, uint16_t& segment)
{
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment), "+a"(function) : : "memory", "cc");
}

// 35h: the vector of interrupt `number`.
SYSTEM_CALL void GetDosVector(uint8_t number, uint16_t& offset, uint16_t& segment)
{
    DosFarPointer(static_cast<uint16_t>(0x3500 | number), offset, segment);
}

// 25h: interrupt `number` to DS:offset.
SYSTEM_CALL void SetDosVector(uint8_t number, uint16_t offset)
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("int $0x21" : "+a"(function) : "d"(offset) : "memory", "cc");
}

// 25h: interrupt `number` to segment:offset.
SYSTEM_CALL void SetDosVectorFar(uint8_t number, uint16_t offset, uint16_t segment)
{
    uint16_t function = static_cast<uint16_t>(0x2500 | number);
    asm volatile("pushw %%ds\n\t"
                 "mov %2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(function) : "d"(offset), "r"(segment) : "memory", "cc");
}

// 30h: major version in the low byte, minor in the high byte.
SYSTEM_CALL uint16_t DosGetVersion()
{
    uint16_t version;
    asm volatile("int $0x21" : "=a"(version) : "a"(0x3000) : "bx", "cx", "memory", "cc");
    return version;
}

// 1Ah: the disk transfer area at DS:offset.
SYSTEM_CALL void DosSetDta(uint16_t offset)
{
    asm volatile("movw $0x1A00, %%ax\n\t"
                 "movw %w[offset], %%dx\n\t"
                 "int $0x21"
                 : : [offset] "ri"(offset) : "ax", "dx", "memory");
}

// 1Ah: the disk transfer area at segment:offset.
SYSTEM_CALL void DosSetDtaFar(uint16_t offset, uint16_t segment)
{
    uint16_t function = 0x1A00;
    asm volatile("pushw %%ds\n\t"
                 "mov %2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(function) : "d"(offset), "r"(segment) : "memory", "cc");
}

// The file calls load AX inside their statement: the compiler would load
// it as a 32-bit constant.  Their function and constant arguments are
// immediates there.

// 3Ch: creates (or truncates) the file named at DS:name with `attributes`;
// the handle in ax.
SYSTEM_CALL DosResult DosCreateFile(uint16_t attributes, uint16_t name)
{
    DosResult result;
    asm volatile("movw $0x3C00, %%ax\n\t"
                 "movw %w[attributes], %%cx\n\t"
                 "int $0x21"
                 : "=@ccc"(result.failed), "=a"(result.ax)
                 : [attributes] "ri"(attributes), "d"(name)
                 : "cx", "memory");
    return result;
}

// 3Dh: opens the file named at DS:name with `access` (0 read, 1 write, 2
// both); the handle in ax.
SYSTEM_CALL DosResult DosOpenFile(uint8_t access, uint16_t name)
{
    DosResult result;
    asm volatile("movw %w[function], %%ax\n\t"
                 "int $0x21"
                 : "=@ccc"(result.failed), "=a"(result.ax)
                 : [function] "ri"(static_cast<uint16_t>(0x3D00 | access)), "d"(name)
                 : "memory");
    return result;
}

// 3Eh: closes a handle of the current PSP.
SYSTEM_CALL DosResult DosCloseHandle(uint16_t handle)
{
    DosResult result;
    asm volatile("movw $0x3E00, %%ax\n\t"
                 "int $0x21"
                 : "=@ccc"(result.failed), "=a"(result.ax)
                 : "b"(handle)
                 : "memory");
    return result;
}

// 40h: writes count bytes from DS:offset; the bytes written in ax.
SYSTEM_CALL DosResult DosWrite(uint16_t handle, uint16_t offset, uint16_t count)
{
    DosResult result;
    result.ax = 0x4000;
    asm volatile("int $0x21"
                 : "=@ccc"(result.failed), "+a"(result.ax)
                 : "b"(handle), "c"(count), "d"(offset)
                 : "memory");
    return result;
}

// What 42h gives back: the new position of the file pointer, or, when
// failed is true, the DOS error code in its low word.
struct DosPointer {
    bool failed;
    uint32_t position;
};

// 42h: moves the file pointer of `handle` by `offset` (method 0 from the
// start, 1 from the current position, 2 from the end).
SYSTEM_CALL DosPointer DosMovePointer(uint16_t handle, uint8_t method, uint32_t offset)
{
    DosPointer result;
    asm volatile("pushl %[offset]\n\t"
                 "popw %%dx\n\t"
                 "popw %%cx\n\t"
                 "movw %w[function], %%ax\n\t"
                 "int $0x21\n\t"
                 "pushw %%dx\n\t"
                 "pushw %%ax\n\t"
                 "popl %%eax"
                 : "=@ccc"(result.failed), "=a"(result.position)
                 : [function] "ri"(static_cast<uint16_t>(0x4200 | method)), "b"(handle), [offset] "ri"(offset)
                 : "cx", "dx", "memory");
    return result;
}

// 4400h: the device information word of `handle` (bit 7: a character
// device; then bit 0 the console input, bit 1 its output); true when DOS
// refuses (the handle names nothing).
SYSTEM_CALL bool DosDeviceInformation(uint16_t handle, uint16_t& info)
{
    uint16_t ax = 0x4400;
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(ax), "=d"(info)
                 : "b"(handle)
                 : "memory");
    return failed;
}

// 48h: the segment of a new block of `paragraphs`, 0 when DOS refuses.
SYSTEM_CALL uint16_t DosAllocate(uint16_t paragraphs)
{
    uint16_t result;
    uint8_t refused;
    asm volatile("int $0x21\n\t"
                 "setc %1"
                 : "=a"(result), "=qm"(refused) : "a"(0x4800), "b"(paragraphs) : "memory", "cc");
    return refused ? 0 : result;
}

// 49h: frees the block at `segment`; false when DOS refuses.
SYSTEM_CALL bool DosFreeBlock(uint16_t segment)
{
    uint16_t function = 0x4900;
    uint8_t failed;
    asm volatile("pushw %%es\n\t"
                 "mov %2, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es\n\t"
                 "setc %1"
                 : "+a"(function), "=q"(failed) : "r"(segment) : "bx", "memory", "cc");
    return !failed;
}

// 4Ah: resizes the block at `block` to `paragraphs` (a refusal leaves it,
// with the largest size possible in BX).
SYSTEM_CALL void DosResizeBlock(uint16_t block, uint16_t paragraphs)
{
    uint16_t function = 0x4A00;
    asm volatile("pushw %%es\n\t"
                 "mov %2, %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(function), "+b"(paragraphs) : "r"(block) : "memory", "cc");
}

// 4Ch: ends the program with `code`.
[[noreturn]] SYSTEM_CALL void DosExit(uint8_t code)
{
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
    __builtin_unreachable();
}

// 4Eh: looks for the first file named at DS:name with `attributes`; the
// DTA receives what was found.  True when nothing matches.
SYSTEM_CALL bool DosFindFirst(uint16_t attributes, uint16_t name)
{
    bool failed;
    asm volatile("movw $0x4E00, %%ax\n\t"
                 "movw %w[attributes], %%cx\n\t"
                 "int $0x21"
                 : "=@ccc"(failed)
                 : [attributes] "ri"(attributes), "d"(name)
                 : "ax", "cx", "memory");
    return failed;
}

// 50h and 51h: DOS's current PSP (kernel_services.h wraps them for DOS 2.x).
SYSTEM_CALL void DosSetPsp(uint16_t psp_segment)
{
    asm volatile("int $0x21" : : "a"(0x5000), "b"(psp_segment) : "memory", "cc");
}

SYSTEM_CALL uint16_t DosGetPsp()
{
    uint16_t segment;
    asm volatile("int $0x21" : "=b"(segment) : "a"(0x5100) : "memory", "cc");
    return segment;
}

// 5801h: how 48h picks a free block: 0 the lowest that fits, 1 the
// smallest that fits, 2 the top of the highest that fits (DOS 5 adds 40h,
// upper memory only, and 80h, upper memory first).
SYSTEM_CALL void DosSetAllocationStrategy(uint16_t strategy)
{
    asm volatile("int $0x21" : : "a"(0x5801), "b"(strategy) : "memory", "cc");
}

// 5802h (DOS 5): the upper memory link state in AL (1 linked, 0 not).
SYSTEM_CALL uint8_t DosUpperMemoryLink()
{
    uint16_t ax = 0x5802;
    asm volatile("int $0x21" : "+a"(ax) : : "memory", "cc");
    return static_cast<uint8_t>(ax);
}

// 5803h (DOS 5): links the upper memory blocks into the chain (1) or
// takes them out (0); true when DOS refuses (it has no upper memory).
SYSTEM_CALL bool DosSetUpperMemoryLink(uint16_t link)
{
    bool failed;
    uint16_t ax = 0x5803;
    asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "b"(link) : "memory");
    return failed;
}

// ---------------------------------------------------------------------------
// BIOS video: interrupt 10h.

// 0Fh: AH the columns, AL the mode; BH the active page.
SYSTEM_CALL void BiosVideoState(uint16_t& ax, uint16_t& bx)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(ax), "=b"(bx) : "a"(0x0F00) : "cx", "dx", "si", "di", "memory", "cc");
}

// 01h: the cursor's start and end lines.
SYSTEM_CALL void BiosSetCursorShape(uint8_t start_line, uint8_t end_line)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x0100), "c"(static_cast<uint16_t>((start_line << 8) | end_line))
                 : "bx", "dx", "si", "di", "memory", "cc");
}

// 02h: the cursor of `page` to row, column (from 0).
SYSTEM_CALL void BiosSetCursorPosition(uint8_t page, uint8_t row, uint8_t column)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(0x0200), "b"(static_cast<uint16_t>(page << 8)),
                     "d"(static_cast<uint16_t>((row << 8) | column))
                 : "cx", "si", "di", "memory", "cc");
}

// 03h: the cursor of `page`: CH, CL its start and end lines, DH, DL its row
// and column.  (Some BIOSes return AX = 0 from it.)
SYSTEM_CALL void BiosReadCursor(uint8_t page, uint16_t& cx, uint16_t& dx)
{
    uint16_t ax = 0x0300;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "=c"(cx), "=d"(dx)
                 : "b"(static_cast<uint16_t>(page << 8))
                 : "si", "di", "memory", "cc");
}

// 06h: scrolls the window CH,CL - DH,DL up by AL lines (0: blanks it),
// filling with attribute BH.
SYSTEM_CALL void BiosScrollUp(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
{
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : : "a"(ax), "b"(bx), "c"(cx), "d"(dx)
                 : "si", "di", "memory", "cc");
}

// 12h with BL = 10h: EGA information.  BL comes back changed from an EGA or
// VGA, as it went in from a CGA or monochrome adapter.
SYSTEM_CALL uint8_t BiosEgaInformation()
{
    uint16_t bx;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=b"(bx)
                 : "a"(0x1200), "b"(0x0010)
                 : "cx", "dx", "si", "di", "memory", "cc");
    return static_cast<uint8_t>(bx);
}

// ---------------------------------------------------------------------------
// BIOS keyboard: interrupt 16h.

// 01h: true when no key is waiting.
SYSTEM_CALL bool BiosNoKeyWaiting()
{
    bool none_waiting;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccz"(none_waiting), "+a"(ax) : : "memory");
    return none_waiting;
}

// 00h: the next key (scan code in the high byte, character in the low),
// waiting for one.
SYSTEM_CALL uint16_t BiosReadKey()
{
    uint16_t key;
    asm volatile("int $0x16" : "=a"(key) : "a"(0x0000) : "memory", "cc");
    return key;
}

// ---------------------------------------------------------------------------
// BIOS data: the timer tick count.

// Ticks since midnight at 0040:006C, read in one 32-bit load, so that the
// timer interrupt cannot fall between its bytes.  The BIOS sets it back to
// 0 at midnight.
SYSTEM_CALL uint32_t BiosTickCount()
{
    uint32_t ticks;
    asm volatile("movw $0x40, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "movl %%fs:0x6C, %%eax"
                 : "=a"(ticks) : : "memory");
    return ticks;
}
