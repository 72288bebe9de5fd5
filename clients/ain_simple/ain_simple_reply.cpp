/* The analog-input parser's pure parts (see ain_simple_reply.h). */
#include "ain_simple_reply.h"

#include "util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

/* The character an escape "\c" stands for (not 'x'). */
char escaped(char c)
{
    // A semicolon escape yields a comma. Characters not listed stand for themselves, so a doubled
    // backslash gives one backslash.
    switch (c) {
    case ';': return ',';
    case 'n': return '\n';
    case 'r': return '\r';
    case 's': return ' ';
    case 't': return '\t';
    default: return c;
    }
}

// An empty field is blank, and so is one holding just quotes and white space, such as `" "`.
BOOL blank_field(const char *f)
{
    for (; *f; ++f)
        if (*f != '"' && !isspace((unsigned char)*f))
            return FALSE;
    return TRUE;
}

constexpr size_t FIELD_SIZE = 64;

} // namespace

std::string AIN_process_escapes(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        // A backslash at the very end has nothing to escape and is kept.
        if (*p != '\\' || p[1] == '\0') {
            out += *p;
            continue;
        }
        char c = *++p;
        if (c == 'x' || c == 'X') {
            int hi = UTIL_hex_digit(p[1]);
            // The second digit is read only if the first is valid, which keeps the scan inside the
            // text. "\x0D" gives 0 * 16 + 13 = 13, while "\xZ1" gives "xZ1".
            int lo = hi >= 0 ? UTIL_hex_digit(p[2]) : -1;
            if (hi < 0 || lo < 0) {
                out += c;
                continue;
            }
            p += 2;
            char byte = char(hi * 16 + lo);
            // A zero byte ends the result, which callers use as a C string.
            if (byte == '\0')
                break;
            out += byte;
            continue;
        }
        out += escaped(c);
    }
    return out;
}

// "true" and "2" are true; "yes" and "on" are false, as atoi() gives 0.
BOOL AIN_conf_bool(const char *text)
{
    return text && (text[0] == 't' || text[0] == 'T' || atoi(text) != 0);
}

BOOL AIN_channel_number(const char *text, int *channel)
{
    if (!text)
        return FALSE;
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    // Refuses text without digits and values outside int. "12 " passes below, "12a" does not.
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return FALSE;
    while (isspace((unsigned char)*end))
        ++end;
    if (*end != '\0')
        return FALSE;
    *channel = int(v);
    return TRUE;
}

BOOL AIN_parse_line(const AIN_parser *p, const char *line, double *values)
{
    size_t len = strlen(line);
    // Also rejects an empty line when nothing is to be skipped.
    if (size_t(p->skip_chars) >= len)
        return FALSE;
    const char *rest = line + p->skip_chars;
    const char *delims = p->delims.c_str();
    if (p->skip_leading) {
        rest += strspn(rest, delims);
        if (*rest == '\0')
            return FALSE;
    }
    // Values collect here first, so a line that lacks a field leaves `values` untouched.
    // n_channels must not exceed AIN_MAX_CHANNELS.
    double scratch[AIN_MAX_CHANNELS];
    char field[FIELD_SIZE];
    for (int i = 0; i < p->n_channels; ++i) {
        int n = p->start_field + i;
        BOOL ok = p->consecutive ? UTIL_stringfield_consec(rest, n, delims, field, sizeof field)
                                 : UTIL_stringfield(rest, n, delims, field, sizeof field);
        if (!ok)
            return FALSE;
        // A blank field is accepted as missing, whereas an absent one fails the line.
        scratch[i] = blank_field(field) ? MISSING_VALUE : UTIL_atofv(field);
    }
    memcpy(values, scratch, sizeof(double) * size_t(p->n_channels));
    return TRUE;
}
