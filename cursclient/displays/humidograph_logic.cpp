/*
 * Turns configuration, readings and setpoints into sensor definitions, text rows and message
 * values, without touching a window or the network. The sensor list is built once with every
 * reading missing; the display then fills in the readings and asks for a row per sensor.
 * Scattering and setpoint rows are formatted straight from the last network structures. The entry
 * functions convert between numbers and dialog text in both directions, with the empty text
 * standing for the missing value, and the range functions reduce any integer to three states
 * before using it. No state is kept between calls.
 */
#include "humidograph_logic.h"

#include "dewpoint.h"
#include "rowtext.h"
#include "daytime.h"
#include "util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace console {

namespace {

// The readings start as missing, so a sensor yields no row until one of them is filled in. The
// name field has room for 8 characters and the terminator, which fits the 8-column name in the
// row.
HUMIDOGRAPH_sens_defn sensor(const char *name, HUMIDOGRAPH_sens_types type, const char *rh,
                             const char *t, const char *td)
{
    HUMIDOGRAPH_sens_defn s = {};
    UTIL_strncpynt(s.name, name, sizeof s.name);
    s.type = type;
    UTIL_strncpynt(s.ident_RH, rh, sizeof s.ident_RH);
    UTIL_strncpynt(s.ident_T, t, sizeof s.ident_T);
    UTIL_strncpynt(s.ident_Td, td, sizeof s.ident_Td);
    s.RH = s.RH_avg = s.T = s.T_avg = s.Td = s.Td_avg = MISSING_VALUE;
    return s;
}

// Case is ignored, and an absent or unknown type counts as an IO sensor.
HUMIDOGRAPH_sens_types type_of(const char *text)
{
    if (text && UTIL_strcasecmp(text, "Neph") == 0)
        return HG_ST_NEPH;
    if (text && UTIL_strcasecmp(text, "NephInlet") == 0)
        return HG_ST_NEPH_INLET;
    return HG_ST_IO;
}

const char *or_default(const char *v, const char *dflt)
{
    return v ? v : dflt;
}

// Converts from 1/m to 1/Mm, so 2.5e-5 becomes 25. A missing value is passed on unscaled, as
// multiplying it would make it look like a number. The ratio needs no scaling: 5e-5 over 2.5e-5 is
// 2 either way.
std::string scatter_row(const char *fmt, char letter, double ref, double wet)
{
    auto scale = [](double v) { return UTIL_is_missing(v) ? v : v * 1e6; };
    return ROWTEXT_alt(fmt, letter, scale(ref), scale(wet), f_rh(ref, wet));
}

// Shared by the current and the next setpoint, so that their columns line up; the two leads must
// therefore have the same length.
std::string setpoint_row(const char *lead, FTIME t, const NET_HUMIDOGRAPH_Setpoint &sp)
{
    return lead + DAYTIME_hms_or_blanks(t) +
           ROWTEXT_alt(" *~3.1f  *~3.1f *~+3.1f    %c", double(sp.a), double(sp.b),
                       double(sp.pump), sp.range != 0 ? 'H' : 'L');
}

} // namespace

std::vector<HUMIDOGRAPH_sens_defn> HUMIDOGRAPH_sensors(const CONF_node *conf)
{
    std::vector<HUMIDOGRAPH_sens_defn> out;
    CONF_node *list = CONF_lookup_tree(conf, "DisplayVariables;Humidograph;Sensors");
    int n = CONF_num_children(list);
    if (n <= 0) {
        out.push_back(sensor("Sample", HG_ST_IO, "U_V11", "T_V11", "Td_V11"));
        out.push_back(sensor("refInlet", HG_ST_NEPH_INLET, "ref", "ref", "ref"));
        out.push_back(sensor("refNeph", HG_ST_NEPH, "ref", "ref", "ref"));
        out.push_back(sensor("Preheater", HG_ST_IO, "U_V12", "T_V12", "Td_V12"));
        out.push_back(sensor("HumContr", HG_ST_IO, "U_V13", "T_V13", "Td_V13"));
        out.push_back(sensor("wetInlet", HG_ST_NEPH_INLET, "wet", "wet", "wet"));
        out.push_back(sensor("wetNeph", HG_ST_NEPH, "wet", "wet", "wet"));
        return out;
    }
    for (int i = 0; i < n; i++) {
        const CONF_node *c = CONF_child(list, i);
        const char *name = CONF_lookup(c, "Name");
        if (!name)
            continue;
        // "Ident" is the common source for all three quantities, and an entry such as "RH;Ident"
        // overrides it for one of them. With neither, the identifier is empty.
        const char *ident = or_default(CONF_lookup(c, "Ident"), "");
        out.push_back(sensor(name, type_of(CONF_lookup(c, "Type")),
                             or_default(CONF_lookup(c, "RH;Ident"), ident),
                             or_default(CONF_lookup(c, "T;Ident"), ident),
                             or_default(CONF_lookup(c, "Td;Ident"), ident)));
    }
    return out;
}

double f_rh(double ref, double wet)
{
    // The test for 0 keeps a zero reference from producing an infinite ratio.
    if (UTIL_is_missing(ref) || UTIL_is_missing(wet) || ref == 0)
        return MISSING_VALUE;
    return wet / ref;
}

std::string HUMIDOGRAPH_sensor_row(const HUMIDOGRAPH_sens_defn &s)
{
    // T_avg is left out of the test because it is not shown itself; it serves to compute the
    // averaged dew point.
    if (UTIL_is_missing(s.RH) && UTIL_is_missing(s.T) && UTIL_is_missing(s.Td) &&
        UTIL_is_missing(s.RH_avg) && UTIL_is_missing(s.Td_avg))
        return "";
    // A measured dew point takes precedence over the computed one, separately for the momentary
    // and the averaged value.
    double td = UTIL_is_missing(s.Td) ? calc_td(s.T, s.RH) : s.Td;
    double td_avg = UTIL_is_missing(s.Td_avg) ? calc_td(s.T_avg, s.RH_avg) : s.Td_avg;
    return ROWTEXT_alt("%-8s  *~2.1f  *~3.1f *~3.1f   *~2.1f  *~2.1f", s.name, s.RH, s.T, td,
                       s.RH_avg, td_avg);
}

std::vector<std::string> HUMIDOGRAPH_scatter_rows(const NET_COMMON_Neph_Instant &ref,
                                                  const NET_COMMON_Neph_Instant &wet)
{
    static const char LETTERS[3] = {'B', 'G', 'R'};
    std::vector<std::string> rows;
    for (int i = 0; i < 3; i++)
        rows.push_back(scatter_row("Bsp%c     *~ 5.1f *~ 5.1f *~ 4.2f", LETTERS[i],
                                   ref.ra.bsp[i], wet.ra.bsp[i]));
    for (int i = 0; i < 3; i++)
        rows.push_back(scatter_row("Bbsp%c    *~ 5.1f *~ 5.1f *~ 4.2f", LETTERS[i],
                                   ref.ra.bbsp[i], wet.ra.bbsp[i]));
    return rows;
}

std::string HUMIDOGRAPH_current_row(const NET_HUMIDOGRAPH_Status &st)
{
    return setpoint_row("CurrSP    ", st.time_cur, st.sp_cur);
}

std::string HUMIDOGRAPH_next_row(const NET_HUMIDOGRAPH_Status &st, bool scanning)
{
    return scanning ? setpoint_row("NextSP    ", st.time_next, st.sp_next) : "NextSP    NONE";
}

std::string HUMIDOGRAPH_entry_text(double v, const char *fmt)
{
    // An empty entry is used for infinities and NaN too, so the operator never starts from text
    // that is not a number.
    if (UTIL_is_missing(v) || !std::isfinite(v))
        return "";
    char buf[64];
    snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Accepts one finite number with blanks around it; anything else is missing. " +5.0" gives 5,
// while "12 x" stops at the x and is missing.
double HUMIDOGRAPH_entry_value(const char *text)
{
    if (!text)
        return MISSING_VALUE;
    while (*text == ' ')
        text++;
    if (!*text)
        return MISSING_VALUE;
    char *end = nullptr;
    double v = strtod(text, &end);
    while (end && *end == ' ')
        end++;
    // For text without a number strtod leaves end at its start, which is not the terminator, so
    // "abc" is missing and not 0. The finite test turns away "inf" and "nan", which strtod
    // accepts.
    return end && !*end && std::isfinite(v) ? v : MISSING_VALUE;
}

// Keeps 0 and -1 and makes everything else 1, so a reported range of 5 is treated as high.
int HUMIDOGRAPH_range_state(int range)
{
    return range == 0 || range == -1 ? range : 1;
}

// Cycles 1, 0, -1 and back to 1. Reducing the range first means that any starting value enters the
// cycle.
int HUMIDOGRAPH_next_range(int range)
{
    switch (HUMIDOGRAPH_range_state(range)) {
    case 1: return 0;
    case 0: return -1;
    default: return 1;
    }
}

std::string HUMIDOGRAPH_range_label(int range)
{
    switch (HUMIDOGRAPH_range_state(range)) {
    case 1: return "Setpoint channel D (pump range): H";
    case 0: return "Setpoint channel D (pump range): L";
    default: return "Setpoint channel D (pump range): unchanged";
    }
}

} // namespace console
