/* The pulse-counting interface's count lines (see cpc_pulse_reply.h). */
#include "cpc_pulse_reply.h"

#include "util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

/* Lines this short are the interface's own status lines, not counts. */
constexpr size_t SHORT_LINE = 14;
constexpr size_t FIELD_SIZE = 64;

} // namespace

CPCPULSE_line CPCPULSE_parse_line(const char *line, int channel, double *count)
{
    if (strlen(line) <= SHORT_LINE)
        return CPCPULSE_SHORT;
    for (const char *p = line; *p; ++p)
        if (!isdigit((unsigned char)*p) && !isspace((unsigned char)*p))
            return CPCPULSE_BAD;
    char copy[FIELD_SIZE];
    UTIL_strncpynt(copy, line, sizeof copy);
    UTIL_strip_lead_trail_space(copy);
    char field[FIELD_SIZE];
    if (channel < 1 || !UTIL_stringfield_consec(copy, channel - 1, " \t\n\r", field, sizeof field))
        return CPCPULSE_BAD;
    *count = UTIL_atofv(field);
    return CPCPULSE_COUNT;
}

int CPCPULSE_channel(const char *text, BOOL *junk)
{
    *junk = FALSE;
    if (!text)
        return 1;
    /* As atoi reads it: the number the text begins with, 0 when none. */
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    while (isspace((unsigned char)*end))
        ++end;
    *junk = end == text || *end != '\0';
    if (errno == ERANGE || v > INT_MAX)
        v = v < 0 ? 0 : INT_MAX;
    return v < 1 ? 1 : int(v);
}
