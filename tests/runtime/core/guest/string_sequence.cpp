// The pseudo-random string sequence and the exhaustion cases, run by both
// string test programs (one per string-space size).
#include "tests/runtime/core/guest/string_checks.h"
#include "runtime/core/error_word.h"
#include "runtime/core/far_memory.h"
#include "runtime/core/runtime_state.h"

namespace stringtest {
namespace {

constexpr uint16_t kMaxVariables = 10;
constexpr uint16_t kMaxLength = 140;

StringDescriptor g_variables[kMaxVariables];
char g_expected[kMaxVariables][kMaxLength];
uint16_t g_expected_length[kMaxVariables];

// Text material: bytes that differ from each other, so that a text moved by
// the wrong distance reads differently.
char g_material[256];

uint32_t g_seed;

uint16_t Random(uint16_t below)
{
    g_seed = g_seed * 1103515245u + 12345u;
    return static_cast<uint16_t>((g_seed >> 16) % below);
}

uint16_t Smaller(uint16_t a, uint16_t b) { return a < b ? a : b; }

// The model's own copy of a part of a text.
void SetExpected(uint16_t target, const char* text, uint16_t length)
{
    char copy[2 * kMaxLength];
    for (uint16_t i = 0; i < length; ++i) copy[i] = text[i];
    for (uint16_t i = 0; i < length; ++i) g_expected[target][i] = copy[i];
    g_expected_length[target] = length;
}

bool Matches(uint16_t v)
{
    const StringDescriptor& s = g_variables[v];
    if (s.length != g_expected_length[v]) return false;
    const char* text = StrText(s);
    for (uint16_t i = 0; i < s.length; ++i) {
        if (text[i] != g_expected[v][i]) return false;
    }
    return true;
}

void ReportMismatch(uint16_t step, uint16_t operation, uint16_t v)
{
    dostest::Write("sequence step ");
    dostest::WriteNumber(step);
    dostest::Write(" (operation ");
    dostest::WriteNumber(operation);
    dostest::Write("): variable ");
    dostest::WriteNumber(v);
    dostest::Write(" has length ");
    dostest::WriteNumber(g_variables[v].length);
    dostest::Write(", expected ");
    dostest::WriteNumber(g_expected_length[v]);
    dostest::WriteLine("");
}

}  // namespace

void FlushTemporaries()
{
    for (int i = 0; i < 20; ++i) StrLiteral("", 0);
}

void RunSequence(const SequenceSizes& sizes)
{
    g_seed = sizes.seed;
    for (uint16_t i = 0; i < 256; ++i) g_material[i] = static_cast<char>(Random(256));
    for (uint16_t v = 0; v < kMaxVariables; ++v) {
        StrRelease(g_variables[v]);
        g_expected_length[v] = 0;
    }
    FlushTemporaries();
    Runtime.error_word = 0;

    const uint16_t n = sizes.variables;
    const uint16_t longest = sizes.longest;
    uint32_t made = 0;  // characters of text made, to show how often the space turned over
    bool all_good = true;
    for (uint16_t step = 0; step < sizes.steps && all_good; ++step) {
        uint16_t operation = Random(11);
        uint16_t i = Random(n), j = Random(n), k = Random(n);
        const char* ej = g_expected[j];
        const char* ek = g_expected[k];
        uint16_t lj = g_expected_length[j], lk = g_expected_length[k];
        switch (operation) {
        case 0: {  // new text from memory
            uint16_t from = Random(256 - longest), count = Random(longest + 1);
            StrAssign(StrFromMemory(DataSegment(), NearOffset(g_material + from), count), g_variables[i]);
            SetExpected(i, g_material + from, count);
            made += count;
            break;
        }
        case 1:  // copy of another variable (a copy, not a hand-over)
            StrAssign(g_variables[j], g_variables[i]);
            SetExpected(i, ej, lj);
            made += lj;
            break;
        case 2: {  // concatenation of two variables, cut to the longest
            StrAssign(StrLeft(StrConcat(g_variables[j], g_variables[k]), longest), g_variables[i]);
            char both[2 * kMaxLength];
            for (uint16_t c = 0; c < lj; ++c) both[c] = ej[c];
            for (uint16_t c = 0; c < lk; ++c) both[lj + c] = ek[c];
            SetExpected(i, both, Smaller(static_cast<uint16_t>(lj + lk), longest));
            made += lj + lk;
            break;
        }
        case 3: {  // a middle part
            uint16_t start = Random(lj + 2), count = Random(lj + 2);
            StrAssign(StrMid(g_variables[j], start, count), g_variables[i]);
            if (start == 0 || start > lj) SetExpected(i, "", 0);
            else SetExpected(i, ej + start - 1, Smaller(count, static_cast<uint16_t>(lj - start + 1)));
            made += g_expected_length[i];
            break;
        }
        case 4:  // release
            StrRelease(g_variables[i]);
            g_expected_length[i] = 0;
            break;
        case 5: {  // a right part
            uint16_t count = Random(lj + 3);
            StrAssign(StrRight(g_variables[j], count), g_variables[i]);
            uint16_t taken = Smaller(count, lj);
            SetExpected(i, ej + lj - taken, taken);
            made += taken;
            break;
        }
        case 6: {  // left part of one joined to the upper-cased middle of another
            uint16_t left = Random(longest / 2 + 1);
            uint16_t start = Random(lk + 1) + 1, count = Random(longest / 2 + 1);
            StrAssign(StrConcat(StrLeft(g_variables[j], left), StrUpper(StrMid(g_variables[k], start, count))),
                      g_variables[i]);
            char both[2 * kMaxLength];
            uint16_t a = Smaller(left, lj);
            for (uint16_t c = 0; c < a; ++c) both[c] = ej[c];
            uint16_t b = 0;
            if (start <= lk) b = Smaller(count, static_cast<uint16_t>(lk - start + 1));
            for (uint16_t c = 0; c < b; ++c) {
                char ch = ek[start - 1 + c];
                both[a + c] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
            }
            SetExpected(i, both, static_cast<uint16_t>(a + b));
            made += a + 2 * b;
            break;
        }
        case 7: {  // overwrite in place, keeping the length
            StrAssignFixed(g_variables[j], g_variables[i]);
            uint16_t li = g_expected_length[i];
            char copy[kMaxLength];
            for (uint16_t c = 0; c < li; ++c) copy[c] = c < lj ? ej[c] : ' ';
            SetExpected(i, copy, li);
            break;
        }
        case 8: {  // a short result left unconsumed: its temporary is reused later
            uint16_t count = Smaller(Random(sizes.leaked + 1), lj);
            StrLeft(g_variables[j], count);
            made += count;
            break;
        }
        case 9: {  // a variable joined to a one-character temporary, cut
            uint16_t code = static_cast<uint16_t>('a' + Random(26));
            StrAssign(StrLeft(StrConcat(g_variables[j], StrChar(static_cast<int16_t>(code))), longest),
                      g_variables[i]);
            char both[kMaxLength + 1];
            for (uint16_t c = 0; c < lj; ++c) both[c] = ej[c];
            both[lj] = static_cast<char>(code);
            SetExpected(i, both, Smaller(static_cast<uint16_t>(lj + 1), longest));
            made += lj + 1;
            break;
        }
        default:  // trimmed copy of a text with blanks around it
            StrAssign(StrTrimRight(StrTrimLeft(StrConcat(StrSpaces(2), StrConcat(g_variables[j], StrSpaces(3))))),
                      g_variables[i]);
            {
                uint16_t from = 0, to = lj;
                while (from < to && (ej[from] == ' ' || ej[from] == 0)) ++from;
                while (to > from && (ej[to - 1] == ' ' || ej[to - 1] == 0)) --to;
                SetExpected(i, ej + from, static_cast<uint16_t>(to - from));
            }
            made += 3 * lj + 10;
            break;
        }
        for (uint16_t v = 0; v < n; ++v) {
            if (!Matches(v)) {
                ReportMismatch(step, operation, v);
                all_good = false;
                break;
            }
        }
        if (Runtime.error_word != 0) {
            dostest::Write("sequence step ");
            dostest::WriteNumber(step);
            dostest::WriteLine(": the space ran out");
            all_good = false;
        }
    }
    CHECK(all_good);
    dostest::Write("sequence: ");
    dostest::WriteNumber(sizes.steps);
    dostest::Write(" steps, ");
    dostest::WriteNumber(static_cast<int32_t>(made));
    dostest::Write(" characters made in a space of ");
    dostest::WriteNumber(StringSpaceSize);
    dostest::WriteLine(" bytes");

    // Everything released and every temporary reused: the whole space can be
    // taken again by one text.
    for (uint16_t v = 0; v < n; ++v) StrRelease(g_variables[v]);
    FlushTemporaries();
    CHECK_EQ(StringSpaceSize - 2, StrLength(StrSpaces(0xFFFF)));
    CHECK_EQ(14, ErrorNumber());
    Runtime.error_word = 0;
    FlushTemporaries();
    StringDescriptor& whole = StrRepeat(static_cast<uint16_t>(StringSpaceSize - 2), 'w');
    CHECK_EQ(StringSpaceSize - 2, whole.length);
    CHECK_EQ(0, ErrorNumber());
    CHECK_EQ(0, StrLength(StrChar('x')));
    CHECK_EQ(14, ErrorNumber());
    Runtime.error_word = 0;
    FlushTemporaries();
}

void RunExhaustion(uint16_t held)
{
    static StringDescriptor variable;
    static StringDescriptor result;
    static StringDescriptor kept;
    for (uint16_t v = 0; v < kMaxVariables; ++v) StrRelease(g_variables[v]);
    StrRelease(result);
    StrRelease(kept);
    FlushTemporaries();

    StrAssign(StrRepeat(held, 'v'), variable);
    // Make the text differ along its length.
    char* text = StrText(variable);
    for (uint16_t i = 0; i < held; ++i) text[i] = static_cast<char>('A' + i % 23);
    FlushTemporaries();

    Runtime.error_word = 53;  // an earlier error is overwritten
    StrAssign(StrConcat(variable, variable), result);
    uint16_t expected = static_cast<uint16_t>(StringSpaceSize - (held + 2) - 2);
    CHECK_EQ(expected, result.length);
    CHECK_EQ(14, ErrorNumber());
    bool same = variable.length == held;
    const char* a = StrText(variable);
    const char* r = StrText(result);
    for (uint16_t i = 0; same && i < result.length; ++i) same = r[i] == a[i % held];
    CHECK(same);

    // The space is full now: an assignment for which not one character fits
    // leaves the destination as it was.
    Runtime.error_word = 0;
    StrAssign(StrLiteral("kept"), kept);  // no room: stays empty
    CHECK_EQ(0, kept.length);
    CHECK_EQ(14, ErrorNumber());
    StrRelease(result);
    Runtime.error_word = 0;
    StrAssign(StrLiteral("old"), kept);
    StrAssign(StrRepeat(0xFFFF, 'f'), result);  // takes all that is left
    CHECK_EQ(14, ErrorNumber());
    CHECK_EQ(StringSpaceSize - (held + 2) - 5 - 2, result.length);
    Runtime.error_word = 0;
    StrAssign(StrLiteral("new"), kept);
    CHECK_STRING("old", kept);
    CHECK_EQ(14, ErrorNumber());
    // A released text comes back only through a compaction, which the next
    // request that does not fit makes.
    StrRelease(result);
    Runtime.error_word = 0;
    StrAssign(StrLiteral("new"), kept);
    CHECK_STRING("new", kept);
    CHECK_EQ(0, ErrorNumber());
    bool intact = variable.length == held;
    a = StrText(variable);
    for (uint16_t i = 0; intact && i < held; ++i) intact = a[i] == static_cast<char>('A' + i % 23);
    CHECK(intact);

    StrRelease(variable);
    StrRelease(kept);
    FlushTemporaries();
    Runtime.error_word = 0;
}

}  // namespace stringtest
