// String and number operations in a program with a 2048-byte string space:
// case tables per operation family, the arguments each operation consumes,
// fixed fields, the token scanner, the 32-bit operations, compaction under
// views, the exhaustion of the space and a long pseudo-random sequence.
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/numbers.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/startup.h"
#include "tests/runtime/core/guest/string_checks.h"

DEFINE_STRING_SPACE(2048);
const uint16_t MainModuleFrameSize = 4;

namespace {

using stringtest::FlushTemporaries;

StringDescriptor g_a, g_b, g_c, g_d;

// Temporaries of texts that may hold NUL bytes.
StringDescriptor& T(const char* text) { return StrLiteral(text); }
StringDescriptor& T(const char* text, uint16_t length) { return StrLiteral(text, length); }

// A text that lives in the string space: a temporary copy.
StringDescriptor& Made(const char* text) { return StrConcat(T(text), T("")); }

void PartCases()
{
    struct { const char* text; uint16_t start, count; const char* mid; } mids[] = {
        {"ABCDE", 0, 2, ""},     {"ABCDE", 4, 9, "DE"},    {"ABCDE", 6, 1, ""},
        {"ABCDE", 1, 5, "ABCDE"}, {"ABCDE", 2, 0, ""},     {"ABCDE", 5, 1, "E"},
        {"ABCDE", 2, 0xFFFF, "BCDE"}, {"", 1, 1, ""},     {"ABCDE", 0xFFFF, 2, ""},
    };
    for (auto& c : mids) CHECK_STRING(c.mid, StrMid(Made(c.text), c.start, c.count));

    struct { const char* text; uint16_t count; const char* left; const char* right; } sides[] = {
        {"ABCDE", 2, "AB", "DE"},     {"ABCDE", 9, "ABCDE", "ABCDE"},
        {"ABCDE", 0xFFFF, "ABCDE", "ABCDE"}, {"ABCDE", 0, "", ""},
        {"", 3, "", ""},              {"ABCDE", 5, "ABCDE", "ABCDE"},
    };
    for (auto& c : sides) {
        CHECK_STRING(c.left, StrLeft(Made(c.text), c.count));
        CHECK_STRING(c.right, StrRight(Made(c.text), c.count));
    }

    CHECK_STRING("ABCDEF", StrConcat(T("ABC"), T("DEF")));
    CHECK_STRING("ABC", StrConcat(T("ABC"), T("")));
    CHECK_STRING("DEF", StrConcat(T(""), Made("DEF")));
    CHECK_EQ(0, StrConcat(T(""), T("")).length);
    CHECK_STRING("x", StrChar('x'));
    CHECK_STRING("A", StrChar(0x1241));  // the low byte
    CHECK_STRING("***", StrRepeat(3, '*'));
    CHECK_STRING("AA", StrRepeat(2, 0x7F41));
    CHECK_EQ(0, StrRepeat(0, '*').length);
    CHECK_STRING("    ", StrSpaces(4));
    CHECK_EQ(0, StrSpaces(0).length);
}

void CompareAndSearchCases()
{
    struct { const char* a; const char* b; int16_t order; } compares[] = {
        {"AB", "ABC", -1}, {"ABC", "AB", 1}, {"a", "B", 1}, {"", "", 0},
        {"", "A", -1},     {"ABC", "ABC", 0}, {"ABD", "ABC", 1}, {"\x80", "\x7F", 1},
        {"B", "AZZZ", 1},
    };
    for (auto& c : compares) CHECK_EQ(c.order, StrCompare(Made(c.a), T(c.b)));

    struct { const char* searched; const char* sought; uint16_t at; } finds[] = {
        {"AB", "", 1},     {"", "", 0},       {"ABCBC", "BC", 2}, {"ABC", "CD", 0},
        {"ABC", "ABC", 1}, {"ABC", "ABCD", 0}, {"AAB", "AB", 2},  {"XYZ", "Z", 3},
        {"", "A", 0},      {"ABABAC", "ABAC", 3}, {"CABC", "C", 1},
    };
    for (auto& c : finds) CHECK_EQ(c.at, StrFind(Made(c.searched), Made(c.sought)));
    CHECK_EQ(3, StrFind(T("AB\0CD", 5), T("\0", 1)));

    CHECK_EQ(-1, StrCode(T("")));
    CHECK_EQ(65, StrCode(Made("A")));
    CHECK_EQ(255, StrCode(T("\xFF")));
    CHECK_EQ(0, StrCode(T("\0", 1)));
    CHECK_EQ(5, StrLength(Made("ABCDE")));
    CHECK_EQ(0, StrLength(T("")));
}

void CaseAndBlankCases()
{
    CHECK_STRING("A1Z{", StrUpper(Made("a1z{")));
    CHECK_STRING("`AZ\x80\xE1@[", StrUpper(T("`az\x80\xE1@[")));
    CHECK_EQ(0, StrUpper(T("")).length);

    // The parts that stay: from `from` on for the left trim, the first
    // `keep` bytes for the right trim.
    struct { const char* text; uint16_t length, from, keep; } trims[] = {
        {"\0  X", 4, 3, 4},   {"X \t", 3, 0, 3},  {" A B \0 ", 7, 1, 4},
        {"   ", 3, 3, 0},     {"\tA", 2, 0, 2},   {"", 0, 0, 0},
        {"\0\0", 2, 2, 0},    {"A", 1, 0, 1},
    };
    for (auto& c : trims) {
        StringDescriptor& left = StrTrimLeft(T(c.text, c.length));
        CHECK_EQ(c.length - c.from, left.length);
        CHECK(left.length == 0 || StrCompare(left, T(c.text + c.from, static_cast<uint16_t>(c.length - c.from))) == 0);
        StringDescriptor& right = StrTrimRight(T(c.text, c.length));
        CHECK_EQ(c.keep, right.length);
        CHECK(right.length == 0 || StrCompare(right, T(c.text, c.keep)) == 0);
    }
}

void NumberCases()
{
    struct { int32_t value; const char* text; } decimals[] = {
        {0, "0"}, {-5, "-5"}, {1200, "1200"}, {-2147483647 - 1, "-2147483648"},
        {2147483647, "2147483647"}, {65536, "65536"}, {-1, "-1"}, {10, "10"},
    };
    for (auto& c : decimals) CHECK_STRING(c.text, NumToStr(c.value));
    CHECK_STRING("-32768", NumToStr(static_cast<int16_t>(-32768)));
    CHECK_STRING("32767", NumToStr(static_cast<int16_t>(32767)));
    CHECK_STRING("-1", NumToStr(static_cast<int16_t>(-1)));

    struct { uint32_t value; const char* text; } hexes[] = {
        {0, "0"}, {255, "FF"}, {4096, "1000"}, {0xFFFFFFFFu, "FFFFFFFF"}, {0x3D, "3D"},
        {0xABCDEF01u, "ABCDEF01"},
    };
    for (auto& c : hexes) CHECK_STRING(c.text, NumToHex(c.value));

    struct { const char* text; int32_t value; } parses[] = {
        {"  1200", 1200},  {"-12x", -12},     {"&H1f", 31},       {"+5", 0},
        {"4294967296", 0}, {"", 0},           {"-", 0},           {"- 5", 0},
        {"\t5", 0},        {"12.5", 12},      {"12 3", 12},       {"-2147483648", -2147483647 - 1},
        {"4294967295", -1}, {"&HFFFFFFFF", -1}, {"&hA0", 160},     {"&", 0},
        {"&H", 0},         {"&H12G4", 0x12},  {"&X7", 7},         {"  -0", 0},
        {"007", 7},        {"abc", 0},        {"&H123456789", 0x23456789},
    };
    for (auto& c : parses) CHECK_EQ(c.value, StrToNum(Made(c.text)));

    struct { int32_t a, b; int16_t order; int32_t product, quotient; } longs[] = {
        {-7, 2, -1, -14, -3},              {7, -2, 1, -14, -3},
        {-7, -2, -1, 14, 3},               {65536, 65536, 0, 0, 1},
        {-2147483647 - 1, -1, -1, -2147483647 - 1, -2147483647 - 1},
        {115200, 1200, 1, 138240000, 96},  {5, 0, 1, 0, 0},
        {0, 5, -1, 0, 0},                  {2147483647, -2147483647 - 1, 1, -2147483647 - 1, 0},
        {3, 3, 0, 9, 1},                   {-1, 1, -1, -1, -1},
    };
    for (auto& c : longs) {
        CHECK_EQ(c.order, LongCompare(c.a, c.b));
        CHECK_EQ(c.product, LongMultiply(c.a, c.b));
        CHECK_EQ(c.quotient, LongDivide(c.a, c.b));
    }
    CHECK_EQ(0, Runtime.error_word);
}

void TokenCases()
{
    static StringDescriptor setting;
    StrAssign(T("1200,N,,8"), setting);
    SetTokenDelimiter(T(","));
    ResetTokens();
    const char* fields[] = {"1200", "N", "", "8", "", ""};
    for (const char* f : fields) CHECK_STRING(f, NextToken(setting));

    // The open string: the device field ends at ":", the rest at ",";
    // leading blanks go, trailing blanks stay, the delimiter may be changed
    // between fields.
    StrAssign(T("COM1: 1200,\t N  ,8 , 1,RB512,XON"), setting);
    ResetTokens();
    SetTokenDelimiter(T(":"));
    CHECK_STRING("COM1", NextToken(setting));
    SetTokenDelimiter(StrLiteral(",;"));
    const char* rest[] = {"1200", "N  ", "8 ", "1", "RB512", "XON", ""};
    for (const char* f : rest) CHECK_STRING(f, NextToken(setting));

    // The delimiter stays what it was for an empty string; ResetTokens goes
    // back to the start.
    SetTokenDelimiter(T(""));
    ResetTokens();
    CHECK_STRING("COM1: 1200", NextToken(setting));
    // A field met at once by the delimiter, and blanks only.
    StrAssign(T(",  ,"), setting);
    ResetTokens();
    CHECK_STRING("", NextToken(setting));
    CHECK_STRING("", NextToken(setting));
    CHECK_STRING("", NextToken(setting));
    // The view is into the variable's own text, and not a temporary.
    StrAssign(T("AB,CD"), setting);
    ResetTokens();
    const StringDescriptor& token = NextToken(setting);
    CHECK_EQ(setting.offset, token.offset);
    CHECK(!StrIsTemporary(token));
    CHECK_STRING("CD", NextToken(setting));
    StrRelease(setting);
    SetTokenDelimiter(T(";"));
    ResetTokens();
}

void ConsumptionCases()
{
    // Temporaries passed where an operation consumes them come back
    // released; variables passed there are left alone.
    StrAssign(T("variable"), g_a);
    uint16_t text_at = g_a.offset;
    StringDescriptor* t1 = &Made("one");
    StringDescriptor* t2 = &Made("two");
    StrConcat(*t1, g_a);
    CHECK_EQ(0, t1->length);
    CHECK_STRING("variable", g_a);
    StrConcat(g_a, *t2);
    CHECK_EQ(0, t2->length);

    struct Case { const char* name; int kind; } kinds[] = {
        {"Compare", 0}, {"Length", 1}, {"Code", 2}, {"Left", 3}, {"Right", 4}, {"Mid", 5},
        {"Find", 6}, {"Upper", 7}, {"TrimLeft", 8}, {"TrimRight", 9}, {"ToNum", 10},
        {"Assign", 11}, {"AssignFixed", 12},
    };
    for (auto& c : kinds) {
        StringDescriptor& t = Made("12");
        switch (c.kind) {
        case 0: StrCompare(t, g_a); break;
        case 1: StrLength(t); break;
        case 2: StrCode(t); break;
        case 3: StrLeft(t, 1); break;
        case 4: StrRight(t, 1); break;
        case 5: StrMid(t, 1, 1); break;
        case 6: StrFind(g_a, t); break;
        case 7: StrUpper(t); break;
        case 8: StrTrimLeft(t); break;
        case 9: StrTrimRight(t); break;
        case 10: StrToNum(t); break;
        case 11: StrAssign(t, g_b); break;
        case 12: StrAssignFixed(t, g_a); break;
        }
        if (t.length != 0) dostest::WriteLine(c.name);
        CHECK_EQ(0, t.length);
    }
    // StrAssignFixed kept the variable's length and its place.
    CHECK_STRING("12      ", g_a);
    CHECK_EQ(text_at, g_a.offset);
    CHECK_STRING("12", g_b);
    // Operations that do not consume: the delimiter and the scanned string.
    StringDescriptor& delimiter = Made(",");
    SetTokenDelimiter(delimiter);
    CHECK_EQ(1, delimiter.length);
    StringDescriptor& scanned = Made("a,b");
    ResetTokens();
    NextToken(scanned);
    CHECK_EQ(3, scanned.length);
    SetTokenDelimiter(T(";"));
    ResetTokens();

    // A temporary handed to a variable moves without a copy; a variable
    // assigned from another is a copy.
    StringDescriptor& handed = Made("handed");
    uint16_t handed_at = handed.offset;
    StrAssign(handed, g_c);
    CHECK_EQ(handed_at, g_c.offset);
    CHECK_EQ(0, handed.length);
    StrAssign(g_c, g_d);
    CHECK(g_d.offset != g_c.offset);
    CHECK_STRING("handed", g_d);
    StrAssign(g_d, g_d);
    CHECK_STRING("handed", g_d);
    StrAssign(T(""), g_d);
    CHECK_EQ(0, g_d.length);
    StrRelease(g_d);
    CHECK_EQ(0, g_d.length);
    CHECK(!StrIsTemporary(g_a));
    CHECK(StrIsTemporary(StrChar('x')));

    StrRelease(g_a);
    StrRelease(g_b);
    StrRelease(g_c);
    FlushTemporaries();
}

void FixedFieldCases()
{
    static char field[8];
    static char other[5];
    uint16_t ds = DataSegment();
    FixedField f8 = {ds, NearOffset(field), 8};
    FixedField f5 = {ds, NearOffset(other), 5};

    StrAssignFixed(T("ABC"), f8);
    CHECK_TEXT("ABC     ", field, 8);
    StrAssignFixed(T("0123456789"), f8);
    CHECK_TEXT("01234567", field, 8);
    StrAssignFixed(T(""), f5);
    CHECK_TEXT("     ", other, 5);

    // Field to field, in both directions of size; the field reached through
    // another segment value that names the same memory.
    FixedField f8_far = {static_cast<uint16_t>(ds + 1), static_cast<uint16_t>(NearOffset(field) - 16), 8};
    StrAssignFixed(T("xy"), f5);
    StrAssignFixed(f5, f8_far);
    CHECK_TEXT("xy      ", field, 8);
    StrAssignFixed(T("QRSTUVWX"), f8);
    StrAssignFixed(f8_far, f5);
    CHECK_TEXT("QRSTU", other, 5);

    // Field to variable, through another segment; and StrFromMemory.
    StrAssignFixed(f8_far, g_a);
    CHECK_STRING("QRSTUVWX", g_a);
    CHECK_STRING("RST", StrFromMemory(static_cast<uint16_t>(ds + 1), static_cast<uint16_t>(NearOffset(field) - 15), 3));
    CHECK_EQ(0, StrFromMemory(ds, NearOffset(field), 0).length);

    // String to variable: the length stays.
    StrAssign(T("abcdef"), g_b);
    StrAssignFixed(T("XY"), g_b);
    CHECK_STRING("XY    ", g_b);
    StrAssignFixed(T("123456789"), g_b);
    CHECK_STRING("123456", g_b);
    // The source a view of the destination's own text.
    StrAssign(T("ab,cdef"), g_c);
    SetTokenDelimiter(T(","));
    ResetTokens();
    NextToken(g_c);
    StrAssignFixed(NextToken(g_c), g_c);
    CHECK_STRING("cdef   ", g_c);
    SetTokenDelimiter(T(";"));
    ResetTokens();

    StrRelease(g_a);
    StrRelease(g_b);
    StrRelease(g_c);
    FlushTemporaries();
}

// A compaction while an operation runs moves the texts of its arguments:
// their descriptors, and a token view into a moved text, follow.
void CompactionCases()
{
    static StringDescriptor filler[4];
    static StringDescriptor scanned;
    static StringDescriptor copied;
    FlushTemporaries();
    Runtime.error_word = 0;
    StrAssign(StrRepeat(300, '1'), filler[0]);
    StrAssign(T("first,second field,third"), scanned);
    StrAssign(StrRepeat(300, '2'), filler[1]);
    StrAssign(T("LEFT"), g_a);
    StrAssign(T("RIGHT"), g_b);
    // Fill the rest of the space, then release the bottom text: the next
    // request compacts and moves everything above it down.
    uint16_t rest = static_cast<uint16_t>(StringSpaceSize - 302 - 26 - 302 - 6 - 7 - 2);
    StrAssign(StrRepeat(rest, '3'), filler[2]);
    CHECK_EQ(rest, filler[2].length);
    CHECK_EQ(0, Runtime.error_word);
    uint16_t scanned_at = scanned.offset;
    StrRelease(filler[0]);

    SetTokenDelimiter(T(","));
    ResetTokens();
    NextToken(scanned);
    StrAssign(NextToken(scanned), copied);
    CHECK(scanned.offset != scanned_at);
    CHECK_STRING("second field", copied);
    CHECK_STRING("first,second field,third", scanned);
    CHECK_STRING("third", NextToken(scanned));
    CHECK_EQ(0, Runtime.error_word);

    // Full again, then the text below the two arguments released: making
    // the result compacts, and the arguments' texts move under the
    // operation.
    StrAssign(StrSpaces(0xFFFF), filler[3]);
    CHECK_EQ(14, ErrorNumber());
    Runtime.error_word = 0;
    StrRelease(filler[1]);
    uint16_t left_at = g_a.offset;
    StringDescriptor& joined = StrConcat(g_a, StrConcat(T("-"), g_b));
    CHECK(g_a.offset != left_at);
    CHECK_STRING("LEFT-RIGHT", joined);
    CHECK_STRING("LEFT", g_a);
    CHECK_STRING("RIGHT", g_b);
    bool threes = filler[2].length == rest;
    for (uint16_t i = 0; threes && i < rest; ++i) threes = StrText(filler[2])[i] == '3';
    CHECK(threes);
    CHECK_EQ(0, Runtime.error_word);

    // A view that is not a token (a copy of a variable's descriptor) passed
    // to an operation whose result compacts the space.
    StrAssign(StrSpaces(0xFFFF), filler[1]);
    Runtime.error_word = 0;
    StringDescriptor view = g_b;
    uint16_t right_at = g_b.offset;
    StrRelease(scanned);
    StringDescriptor& part = StrLeft(view, 3);
    CHECK(g_b.offset != right_at);
    CHECK_EQ(g_b.offset, view.offset);
    CHECK_STRING("RIG", part);
    CHECK_STRING("RIGHT", g_b);
    CHECK_EQ(0, Runtime.error_word);

    SetTokenDelimiter(T(";"));
    ResetTokens();
    for (auto& f : filler) StrRelease(f);
    StrRelease(scanned);
    StrRelease(copied);
    StrRelease(g_a);
    StrRelease(g_b);
    FlushTemporaries();
}

}  // namespace

void MainModule()
{
    PartCases();
    CompareAndSearchCases();
    CaseAndBlankCases();
    NumberCases();
    TokenCases();
    ConsumptionCases();
    FixedFieldCases();
    CompactionCases();
    stringtest::RunExhaustion(1000);
    stringtest::RunSequence({10, 120, 8, 3000, 12345});
    stringtest::RunSequence({10, 140, 0, 1500, 777});
    dostest::TestSummary();
}
