// The resident test fixture.  One image, several roles: every copy is
// byte-for-byte the same program except the role byte, so the identifier
// lies at the same offset in all of them (patch_role.sh makes the copies).
//   I  install: nothing resident yet; hook all eleven vectors through the
//      hook table, stay resident
//   R  remove: find the resident copy, remove it, check what is left
//   N  nothing: no resident copy is found
//   P  plain: stay resident with the identifier left plain
//   H  later program: hook interrupt 21h over the resident copy, stay
//      resident (plain)
//   F  refused: removal stops at interrupt 21h
//   S  self: hook, then remove the running copy itself
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/strings.h"
#include "runtime/resident/hook_table.h"
#include "runtime/resident/kernel_services.h"
#include "runtime/resident/resident.h"
#include "tests/support/guest/dos_test.h"

DEFINE_STRING_SPACE(256);
const uint16_t MainModuleFrameSize = 0;

extern "C" const volatile char FixtureRole = 'I';

extern "C" void FixtureHandler08();
extern "C" void FixtureHandler09();
extern "C" void FixtureHandler10();
extern "C" void FixtureHandler13();
extern "C" void FixtureHandler14();
extern "C" void FixtureHandler16();
extern "C" void FixtureHandler17();
extern "C" void FixtureHandler21();
extern "C" void FixtureHandler25();
extern "C" void FixtureHandler26();
extern "C" void FixtureHandler28();
extern "C" void LaterHandler21();
extern "C" VectorAddress LaterPrevious21;
VectorAddress LaterPrevious21;

namespace {

StringDescriptor g_identifier;

void (*const kHandlers[kHookCount])() = {
    FixtureHandler08, FixtureHandler09, FixtureHandler10, FixtureHandler13,
    FixtureHandler14, FixtureHandler16, FixtureHandler17, FixtureHandler21,
    FixtureHandler25, FixtureHandler26, FixtureHandler28};

uint16_t Offset(void (*handler)())
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
}

VectorAddress Vector(uint8_t number)
{
    return VectorAddress{FarRead16(0, number * 4), FarRead16(0, number * 4 + 2)};
}

void HookAll()
{
    for (uint8_t i = 0; i < kHookCount; ++i) HookTableInstall(static_cast<HookTableIndex>(i), Offset(kHandlers[i]));
}

// Ends through function 31h like StayResident, but leaves the identifier
// plain and the resident flag clear.
[[noreturn]] void StayPlain()
{
    asm volatile("int $0x21" : : "a"(0x3100), "d"(Runtime.resident_paragraphs) : "memory");
    __builtin_unreachable();
}

// Blocks owned by the PSP, and whether the chain ended in a last block.
uint16_t BlocksOwnedBy(uint16_t psp)
{
    uint16_t owned = 0;
    for (uint16_t block = FirstBlock(); block != 0; block = NextBlock()) {
        if (FarRead16(block, kBlockOwnerOffset) == psp) ++owned;
    }
    return owned;
}

bool ChainEndsWithLastBlock()
{
    uint16_t last = 0;
    uint16_t visited = 0;
    for (uint16_t block = FirstBlock(); block != 0 && visited < 2000; block = NextBlock(), ++visited) last = block;
    return last != 0 && FarRead8(last, kBlockSignatureOffset) == kBlockLast;
}

uint16_t BlockOwner(uint16_t segment)
{
    return FarRead16(static_cast<uint16_t>(segment - 1), kBlockOwnerOffset);
}

// The copy's identifier text at its offset in segment, compared with the
// plain text of this copy.
bool PlainAt(uint16_t segment)
{
    for (uint16_t i = 0; i < g_identifier.length; ++i) {
        if (FarRead8(segment, static_cast<uint16_t>(g_identifier.offset + i)) != StrText(g_identifier)[i]) return false;
    }
    return true;
}

bool MarkedAt(uint16_t segment)
{
    const char* text = StrText(g_identifier);
    return FarRead8(segment, g_identifier.offset) == static_cast<uint8_t>(~text[0]) &&
           FarRead8(segment, static_cast<uint16_t>(g_identifier.offset + 1)) == static_cast<uint8_t>(~text[1]);
}

// The resident copy's table, read through its code-segment link.
VectorAddress TableEntry(uint16_t code_segment, uint8_t index)
{
    uint16_t entry = NearOffset(&KernelCodeState.hook_table[index]);
    return VectorAddress{FarRead16(code_segment, entry), FarRead16(code_segment, static_cast<uint16_t>(entry + 2))};
}

void CheckVectorIs(uint8_t index, VectorAddress expected)
{
    VectorAddress now = Vector(kHookVectors[index]);
    CHECK_EQ(expected.offset, now.offset);
    CHECK_EQ(expected.segment, now.segment);
}

void Install()
{
    CHECK_EQ(0, FindInstalled(g_identifier));
    HookAll();
    uint16_t own = DataSegment();
    for (uint8_t i = 0; i < kHookCount; ++i) CheckVectorIs(i, VectorAddress{Offset(kHandlers[i]), own});
    dostest::TestSummary();
    StayResident(g_identifier);
}

void Remove()
{
    uint16_t copy = FindInstalled(g_identifier);
    CHECK(copy != 0 && copy != DataSegment());
    if (copy == 0) return;
    CHECK(MarkedAt(copy));
    uint16_t code_segment = FarRead16(copy, NearOffset(&CodeSegmentLink));
    CHECK_EQ(copy, code_segment);  // a .COM: one segment
    uint16_t psp = FarRead16(copy, NearOffset(&Runtime.psp_segment));
    uint16_t environment = FarRead16(psp, 0x2C);
    CHECK(BlocksOwnedBy(psp) >= 2);  // its program block and its environment
    CHECK_EQ(psp, BlockOwner(environment));

    VectorAddress previous[kHookCount];
    for (uint8_t i = 0; i < kHookCount; ++i) {
        previous[i] = TableEntry(code_segment, i);
        CheckVectorIs(i, VectorAddress{Offset(kHandlers[i]), code_segment});
    }

    CHECK_EQ(-1, RemoveInstalled(copy, g_identifier));

    for (uint8_t i = 0; i < kHookCount; ++i) {
        CheckVectorIs(i, previous[i]);
        CHECK_EQ(kNotHooked, TableEntry(code_segment, i).offset);
        CHECK_EQ(kNotHooked, TableEntry(code_segment, i).segment);
    }
    CHECK_EQ(0, BlocksOwnedBy(psp));
    CHECK_EQ(0, BlockOwner(psp));
    CHECK_EQ(0, BlockOwner(environment));
    CHECK(PlainAt(copy));
    CHECK_EQ(Runtime.psp_segment, GetCurrentPsp());
    CHECK_EQ(0, FindInstalled(g_identifier));
}

void Nothing()
{
    CHECK_EQ(0, FindInstalled(g_identifier));
    // The scan left this copy's own text plain.
    CHECK(PlainAt(DataSegment()));

    // The kernel's own services.
    CHECK_EQ(Runtime.psp_segment, GetCurrentPsp());
    uint16_t other = static_cast<uint16_t>(Runtime.psp_segment - 1);
    SetCurrentPsp(other);
    uint16_t seen = GetCurrentPsp();
    SetCurrentPsp(Runtime.psp_segment);
    CHECK_EQ(other, seen);
    CHECK_EQ(Runtime.psp_segment, GetCurrentPsp());
    CHECK(ChainEndsWithLastBlock());
    CHECK_EQ(1, BlocksOwnedBy(Runtime.psp_segment) >= 1);
}

void LaterProgram()
{
    // The fixture copy below is resident with interrupt 21h hooked.
    uint16_t copy = FindInstalled(g_identifier);
    CHECK(copy != 0);
    LaterPrevious21 = Vector(0x21);
    CHECK_EQ(copy, LaterPrevious21.segment);
    uint16_t function = 0x2521;
    asm volatile("int $0x21" : "+a"(function) : "d"(Offset(LaterHandler21)) : "memory", "cc");
    dostest::TestSummary();
    StayPlain();
}

void Refused()
{
    uint16_t copy = FindInstalled(g_identifier);
    CHECK(copy != 0);
    if (copy == 0) return;
    uint16_t psp = FarRead16(copy, NearOffset(&Runtime.psp_segment));
    uint16_t blocks = BlocksOwnedBy(psp);
    VectorAddress previous[kHookCount];
    for (uint8_t i = 0; i < kHookCount; ++i) previous[i] = TableEntry(copy, i);
    VectorAddress later = Vector(0x21);
    CHECK(later.segment != copy);

    CHECK_EQ(0, RemoveInstalled(copy, g_identifier));

    // 09h, 08h, 10h, 13h, 14h, 16h and 17h came back before 21h stopped it.
    for (uint8_t i = kHook08; i <= kHook17; ++i) {
        CheckVectorIs(i, previous[i]);
        CHECK_EQ(kNotHooked, TableEntry(copy, i).segment);
    }
    CheckVectorIs(kHook21, later);
    for (uint8_t i = kHook21; i < kHookCount; ++i) {
        CHECK_EQ(previous[i].offset, TableEntry(copy, i).offset);
        CHECK_EQ(previous[i].segment, TableEntry(copy, i).segment);
        if (i != kHook21) CheckVectorIs(i, VectorAddress{Offset(kHandlers[i]), copy});
    }
    CHECK_EQ(blocks, BlocksOwnedBy(psp));
    CHECK(MarkedAt(copy));
    CHECK_EQ(copy, FindInstalled(g_identifier));
    CHECK_EQ(Runtime.psp_segment, GetCurrentPsp());
}

void Self()
{
    VectorAddress before[kHookCount];
    for (uint8_t i = 0; i < kHookCount; ++i) before[i] = Vector(kHookVectors[i]);
    HookAll();
    uint16_t environment = FarRead16(Runtime.psp_segment, 0x2C);
    uint16_t zero = 0;
    CHECK_EQ(-1, RemoveInstalled(zero, g_identifier));
    for (uint8_t i = 0; i < kHookCount; ++i) CheckVectorIs(i, before[i]);
    CHECK_EQ(0, BlocksOwnedBy(Runtime.psp_segment));
    CHECK_EQ(0, BlockOwner(environment));
    CHECK(PlainAt(DataSegment()));
    CHECK_EQ(Runtime.psp_segment, GetCurrentPsp());
}

}  // namespace

void MainModule()
{
    StrAssign(StrLiteral("Resident fixture 1"), g_identifier);
    switch (FixtureRole) {
    case 'I': Install(); break;
    case 'R': Remove(); break;
    case 'N': Nothing(); break;
    case 'P':
        CHECK_EQ(0, FindInstalled(g_identifier));
        dostest::TestSummary();
        StayPlain();
    case 'H': LaterProgram(); break;
    case 'F': Refused(); break;
    case 'S': Self(); break;
    default: CHECK(false);
    }
    dostest::TestSummary();
}
