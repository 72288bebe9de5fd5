/* The dew-point hygrometer's report line (see hygrometer_reply.h). */
#include "hygrometer_reply.h"

#include "util.h"

#include <cstring>

namespace {

constexpr size_t FIELD_SIZE = 256;

BOOL number_field(const char *text, int n, double *value)
{
    char field[FIELD_SIZE];
    if (!UTIL_stringfield_consec(text, n, " \t", field, sizeof field))
        return FALSE;
    *value = UTIL_atofv(field);
    return TRUE;
}

} // namespace

BOOL HYG_parse_report(const char *line, HYG_report *out)
{
    // Fields are counted from behind the word, so an alarm in front of the data does not shift the
    // numbers 2, 4 and 6.
    const char *alarm = strstr(line, "ALARM");
    const char *text = alarm ? alarm + strlen("ALARM") : line;
    out->alarm = alarm != nullptr;
    out->abc_cycle = strstr(text, "ABC CYCLE") != nullptr;
    // Set ahead of both returns, so a cycle line hands back missing values, not what the caller's
    // struct held before.
    out->Td = out->T = out->rh = MISSING_VALUE;
    if (out->abc_cycle)
        return TRUE;
    return number_field(text, 2, &out->Td) && number_field(text, 4, &out->T) &&
           number_field(text, 6, &out->rh);
}
