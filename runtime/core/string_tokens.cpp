// The token scanner: fields of a setting such as "COM1:1200,N,8,1" one at a
// time, as views into the scanned string.
#include "runtime/core/strings.h"

namespace {

uint16_t g_position;
char g_delimiter = ';';
StringDescriptor g_token;

}  // namespace

void ResetTokens() { g_position = 0; }

void SetTokenDelimiter(const StringDescriptor& delimiter)
{
    if (delimiter.length != 0) g_delimiter = StrText(delimiter)[0];
}

const StringDescriptor& NextToken(const StringDescriptor& variable)
{
    const char* text = StrText(variable);
    uint16_t length = variable.length;
    uint16_t at = g_position;
    while (at < length && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= length) {
        g_position = at;
        g_token.length = 0;
        return g_token;
    }
    uint16_t start = at;
    while (at < length && text[at] != g_delimiter) ++at;
    g_token.length = static_cast<uint16_t>(at - start);
    g_token.offset = static_cast<uint16_t>(variable.offset + start);
    g_position = at < length ? static_cast<uint16_t>(at + 1) : length;
    return g_token;
}
