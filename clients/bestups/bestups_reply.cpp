/* The UPS's status page (see bestups_reply.h). */
#include "bestups_reply.h"

#include "util.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the lines of a status page into fields of NET_BESTUPS_Parameters by way of the table
// g_params. BUPS_scan_line searches a line for the tags and hands the text after a match to the
// row's function, with the address of the field worked out from its offset. The to_ functions give
// converters of different result types one signature, so a row's function must fit the type of its
// field: double for to_double and to_runtime, BOOL for the other two.
const char *skip_space(const char *text)
{
    while (isspace((unsigned char)*text))
        ++text;
    return text;
}

void to_double(const char *text, void *target)
{
    *static_cast<double *>(target) = BUPS_convert_double(text);
}
void to_runtime(const char *text, void *target)
{
    *static_cast<double *>(target) = BUPS_convert_runtime(text);
}
void to_yesno(const char *text, void *target)
{
    *static_cast<BOOL *>(target) = BUPS_convert_yesno(text);
}
void to_onoff(const char *text, void *target)
{
    *static_cast<BOOL *>(target) = BUPS_convert_onoff(text);
}

struct ups_parameter {
    const char *tag;
    size_t target; /* offset in NET_BESTUPS_Parameters */
    void (*func)(const char *text, void *target);
};

#define UPS_FIELD(f) offsetof(NET_BESTUPS_Parameters, f)
// The position of a row is its bit in the found mask. With fewer rows than BUPS_N_PARAMS the rest
// would hold null tags, which strstr cannot take.
const ups_parameter g_params[BUPS_N_PARAMS] = {
    {"V In", UPS_FIELD(V_in), to_double},
    {"V Out", UPS_FIELD(V_out), to_double},
    {"I Out", UPS_FIELD(I_out), to_double},
    {"V Batt", UPS_FIELD(V_batt), to_double},
    {"I Batt", UPS_FIELD(I_batt), to_double},
    {"Freq", UPS_FIELD(freq), to_double},
    {"Watts", UPS_FIELD(watts), to_double},
    {"VA Out", UPS_FIELD(VA_out), to_double},
    {"FullLoad%", UPS_FIELD(load), to_double},
    {"RunTime", UPS_FIELD(runtime), to_runtime},
    {"Amb Temp", UPS_FIELD(temp), to_double},
    {"Ready:", UPS_FIELD(ready), to_yesno},
    {"Inverter:", UPS_FIELD(inverter), to_onoff},
    {"Charger:", UPS_FIELD(charger), to_onoff},
};
#undef UPS_FIELD

} // namespace

void BUPS_reset(NET_BESTUPS_Parameters *p, FTIME t)
{
    *p = {};
    p->start_time = t;
    // Zeros left by the clearing would pass for measurements, so the doubles are set to missing
    // one by one.
    for (double *v : {&p->V_in, &p->V_out, &p->I_out, &p->V_batt, &p->I_batt, &p->freq,
                      &p->watts, &p->VA_out, &p->load, &p->runtime, &p->temp})
        *v = MISSING_VALUE;
    p->ready = TRUE;
    p->inverter = FALSE;
    p->charger = FALSE;
}

int BUPS_scan_line(const char *line, NET_BESTUPS_Parameters *p, unsigned *found)
{
    int taken = 0;
    for (int i = 0; i < BUPS_N_PARAMS; ++i) {
        if (*found & (1u << i))
            continue;
        const char *at = strstr(line, g_params[i].tag);
        if (!at)
            continue;
        const char *after = at + strlen(g_params[i].tag);
        // A tag at the very end of a line stays unfound, so a later line can still supply its
        // value.
        if (*after == '\0')
            continue;
        g_params[i].func(after, reinterpret_cast<char *>(p) + g_params[i].target);
        *found |= 1u << i;
        ++taken;
    }
    return taken;
}

double BUPS_convert_double(const char *text)
{
    return UTIL_atofv(skip_space(text));
}

double BUPS_convert_runtime(const char *text)
{
    text = skip_space(text);
    // With a digit guaranteed here, signs are refused and strtoll consumes at least one character.
    if (!isdigit((unsigned char)*text))
        return MISSING_VALUE;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    char *end = nullptr;
    double v = double(strtoll(text, &end, 10));
    if (errno == ERANGE)
        return MISSING_VALUE;
    // The unit is the character directly after the digits: "12m" gives 720, "2h" gives 7200 and
    // "90" stays 90.
    if (*end == 'm')
        return v * 60;
    if (*end == 'h')
        return v * 3600;
    return v;
}

BOOL BUPS_convert_yesno(const char *text)
{
    text = skip_space(text);
    return strncmp(text, "Yes", 3) == 0 || strncmp(text, "Ready", 5) == 0;
}

BOOL BUPS_convert_onoff(const char *text)
{
    return strncmp(skip_space(text), "On", 2) == 0;
}

WORD BUPS_flags(const NET_BESTUPS_Parameters *p)
{
    // The ready bit is inverted: a UPS that is ready with the inverter on and the charger off
    // gives 0x0002.
    return WORD((p->ready ? 0 : BUPS_FLAG_NOT_READY) | (p->inverter ? BUPS_FLAG_INVERTER_ON : 0) |
                (p->charger ? BUPS_FLAG_CHARGER_ON : 0));
}
