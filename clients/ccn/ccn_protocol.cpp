/* The CCN counter's status and count lines: fields split at ',', numbers read with
 * UTIL_atofv, integers with atoi. Field numbers are relative to the line's own first field,
 * which is not 0 for a line embedded in another. */
#include "ccn_protocol.h"

#include "util.h"

#include <cstdlib>

namespace {

// Turns a status or count line into a filled structure and hands it to the caller's sink.
// CCN_parse_report picks the parser by the first letter; each parser reads its own fields from
// offset o and only then looks for a line of the other kind behind them. The two can thus call
// each other, with o growing at each step, for as long as the expected letter follows.
BOOL parse_status(const char *line, int o, const CCN_report_sink *sink);
BOOL parse_counts(const char *line, int o, const CCN_report_sink *sink);

BOOL field(const char *line, int n, char *out)
{
    return UTIL_stringfield(line, n, ",", out, CCN_FIELD_SIZE);
}

BOOL number(const char *line, int n, double *v)
{
    char f[CCN_FIELD_SIZE];
    if (!field(line, n, f))
        return FALSE;
    *v = UTIL_atofv(f);
    return TRUE;
}

BOOL begins_with(const char *line, int n, char c)
{
    char f[CCN_FIELD_SIZE];
    return field(line, n, f) && f[0] == c;
}

BOOL parse_status(const char *line, int o, const CCN_report_sink *sink)
{
    CCN_status_line s = {};
    char f[CCN_FIELD_SIZE];
    if (!number(line, o + 2, &s.v[CCN_SS_SETTING]) || !field(line, o + 3, f))
        return FALSE;
    s.stable = atoi(f) != 0;
    // i starts at 1, so fields o + 4 to o + 17 fill v[1] to v[14].
    for (int i = CCN_T1; i < CCN_N_STATUS_VALUES; ++i)
        if (!number(line, o + 3 + i, &s.v[i]))
            return FALSE;
    if (!field(line, o + 18, f))
        return FALSE;
    if (f[0] == 'C') {
        s.alarm = 0;
        // 'C' in the alarm's place means no alarm field was sent. The result is ignored, so the
        // status still goes out when the counts are bad.
        parse_counts(line, o + 18, sink);
    } else {
        s.alarm = CCN_alarm_word(atoi(f));
        if (begins_with(line, o + 19, 'C'))
            parse_counts(line, o + 19, sink);
    }
    if (sink->status)
        sink->status(&s, sink->user);
    return TRUE;
}

BOOL parse_counts(const char *line, int o, const CCN_report_sink *sink)
{
    CCN_count_line c = {};
    char f[CCN_FIELD_SIZE];
    if (!field(line, o + 1, f))
        return FALSE;
    c.bin_number = atoi(f);
    // The last bin comes first: field o + 3 fills dN[20], then o + 4 to o + 23 fill dN[0] to
    // dN[19].
    if (!number(line, o + 2, &c.cnc) || !number(line, o + 3, &c.dN[CCN_N_BINS - 1]))
        return FALSE;
    for (int i = 0; i < CCN_N_BINS - 1; ++i)
        if (!number(line, o + 4 + i, &c.dN[i]))
            return FALSE;
    if (begins_with(line, o + 25, 'H'))
        parse_status(line, o + 25, sink);
    if (sink->counts)
        sink->counts(&c, sink->user);
    return TRUE;
}

} // namespace

WORD CCN_alarm_word(int a)
{
    // -3 has the low byte 0xFD and so gives 0x1FD, while 3 gives 0x003.
    return (WORD)((a & 0xFF) | (a < 0 ? 0x100 : 0));
}

BOOL CCN_parse_report(const char *line, const CCN_report_sink *sink)
{
    if (line[0] == 'C')
        return parse_counts(line, 0, sink);
    if (line[0] == 'H')
        return parse_status(line, 0, sink);
    return FALSE;
}
