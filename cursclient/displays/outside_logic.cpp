/* The rows of the outside instruments' displays. */
#include "outside_logic.h"
#include "rowtext.h"
#include "util.h"

#include <cstring>
#include <strings.h>

namespace {

/* A text field from the bus, which need not be terminated. */
template <size_t N> std::string field_text(const char (&s)[N])
{
    // strnlen stops at the first NUL or after N characters, so a field filled to its last byte
    // gives all N and nothing past the array is read.
    return std::string(s, strnlen(s, N));
}

/* WMO 4680 texts by code; the codes without one read "INVALID". */
const char *const g_pwd22_pwc_to_str[88] = {
    "Clear", nullptr, nullptr, nullptr, "Haze/Smoke vis>1km", "Haze/Smoke vis<1km", nullptr,
    nullptr, nullptr, nullptr,
    "Mist", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Old Fog", "Old Fog/Precipitation", "Old Fog/Drizzle", "Old Fog/Rain", "Old Fog/Snow",
    "Old Fog/Freezing rain", nullptr, nullptr, nullptr, nullptr,
    "Fog", "Fog in patches", "Thinning fog", "Consistent fog", "Thickening fog", nullptr, nullptr,
    nullptr, nullptr, nullptr,
    "Percipitation", "Light/Med percipitation", "Heavy percipitation", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
    "Drizzle", "Slight drizzle", "Moderate drizzle", "Heavy drizzle", "Slight freezing drizzle",
    "Moderate freezing drizzle", "Heavy freezing drizzle", nullptr, nullptr, nullptr,
    "Rain", "Light rain", "Moderate rain", "Heavy rain", "Light freezing rain",
    "Moderate freezing rain", "Heavy freezing rain", "Light rain and snow",
    "Moderate rain and snow", nullptr,
    "Snow", "Light snow", "Moderate snow", "Heavy snow", "Light ice pellets",
    "Moderate ice pellets", "Heavy ice pellets", nullptr, nullptr, nullptr,
    "Showers", "Light rain showers", "Moderate rain showers", "Heavy rain showers",
    "Violent rain showers", "Light snow showers", "Moderate snow showers", "Heavy snow showers",
};

} // namespace

// A code outside the table shows its number, while one inside it that has no text does not: 61
// gives "Light rain", 69 gives "INVALID" and 88 gives "INVALID PWC: 88".
std::string PWD22_pwc_text(int code)
{
    // Must come before the lookup: the table ends at index 87, and a negative code would index in
    // front of it.
    if (code < 0 || code > 87)
        return ROWTEXT_alt("INVALID PWC: %hd", (short)code);
    const char *t = g_pwd22_pwc_to_str[code];
    return t ? t : "INVALID";
}

std::vector<std::string> PWD22_rows(const NET_PWD22_Report &r)
{
    // The order here is the order on the screen, so a line inserted in the middle moves those
    // below it. The *~ fields are for ROWTEXT_alt; standard printf would print them as plain text.
    return {
        "PWC Instant:      " + PWD22_pwc_text(r.pwc_instant),
        "PWC Last 15 mins: " + PWD22_pwc_text(r.pwc_15min),
        "PWC Last 1 hour:  " + PWD22_pwc_text(r.pwc_1hour),
        ROWTEXT_alt("NWS Code:                 %3s", field_text(r.nws_code).c_str()),
        ROWTEXT_alt("Visibility 1 min (m):   *~5.0f", r.vis_1min),
        ROWTEXT_alt("Visibility 10 min (m):  *~5.0f", r.vis_10min),
        ROWTEXT_alt("Water intensity (mm/h):    *~2.2f", r.water_intensity),
        ROWTEXT_alt("Cum water (mm):            *~2.2f", r.cum_water),
        ROWTEXT_alt("Cum snow (mm):            *~3.0f", r.cum_snow),
    };
}

std::string PWD22_alarm_line(const NET_PWD22_Report &r)
{
    // Either alarm alone brings up the line, which then shows both: vis 1 with hw 0 gives "Alarms:
    // vis: 1 hw: 0".
    if (!r.vis_alarm && !r.hw_alarm)
        return "";
    return ROWTEXT_alt("Alarms: vis: %01hhd hw: %01hhd", (signed char)r.vis_alarm,
                       (signed char)r.hw_alarm);
}

std::vector<std::string> ZENO_rows(const NET_ZENO_Report &r)
{
    return {
        "                          2m    10m   20m",
        ROWTEXT_alt("Wind Speed (m/s):          *~2.1f   *~2.1f   *~2.1f", r.ws2m, r.ws10m,
                    r.ws20m),
        ROWTEXT_alt("Wind Direction (degrees): *~3.0f  *~3.0f  *~3.0f", r.wd2m, r.wd10m,
                    r.wd20m),
        ROWTEXT_alt("Wind Gust (m/s):           *~2.1f   *~2.1f   *~2.1f", r.wgust2m,
                    r.wgust10m, r.wgust20m),
        ROWTEXT_alt("Std. Wind Dir:            *~3.0f  *~3.0f  *~3.0f", r.stddir2m,
                    r.stddir10m, r.stddir20m),
        ROWTEXT_alt("RTD Temperature (C):      *~3.1f *~3.1f *~3.1f", r.rtd2m, r.rtd10m,
                    r.rtd20m),
        ROWTEXT_alt("TSL/Vaisala Temp (C):     *~3.1f *~3.1f", r.tsl_t, r.va_t),
        ROWTEXT_alt("TSL Dewpoint (C):         *~3.1f", r.tsl_td),
        ROWTEXT_alt("Vaisala RH (%%):           *~3.0f", r.va_rh),
        ROWTEXT_alt("Pressure (hPa):          *~4.1f *~4.1f", r.p1, r.p2),
        ROWTEXT_alt("Accum Precip (mm):        *~3.2f *~3.2f", r.wi1, r.wi2),
        ROWTEXT_alt("Battery voltage:           *~2.1f", r.v),
        ROWTEXT_alt("Internal temperature (C): *~3.1f", r.t_internal),
        ROWTEXT_alt("Time offset (seconds):    *~3.1f", r.time_offset),
    };
}

std::string ZENO_flags_line(const NET_ZENO_Report &r)
{
    // Padded to at least four hex digits, so 0x1F reads "Flags: 001F".
    return r.flags ? ROWTEXT_alt("Flags: %04X", (unsigned)r.flags) : "";
}

// sps and instant have the same type, so the compiler accepts them swapped, and the setpoints
// would then stand under Instant.
std::vector<std::string> WATLOW_rows(const NET_WATLOW_Channels &sps,
                                     const NET_WATLOW_Channels &instant,
                                     const NET_WATLOW_Avg &avg)
{
    return {
        "     Setpoint  Instant  Average",
        ROWTEXT_alt("A:   *~2.1f      *~2.1f     *~2.1f", sps.chA, instant.chA, avg.chA),
        ROWTEXT_alt("B:   *~2.1f      *~2.1f     *~2.1f", sps.chB, instant.chB, avg.chB),
    };
}

std::string WATLOW_state_line(const NET_WATLOW_Status &s)
{
    // Contact is tested first, so an error without it keeps the NO COMMS prefix: error 5 reads "NO
    // COMMS: ERROR 5" without contact and "ERROR 5" with it. Error 0 leaves "NO COMMS" or an empty
    // line.
    if (!s.have_comms)
        return s.err ? ROWTEXT_alt("NO COMMS: ERROR %d", (int)s.err) : "NO COMMS";
    return s.err ? ROWTEXT_alt("ERROR %d", (int)s.err) : "";
}

// The kept list builds up over calls: messages of different kinds that name the same channel fill
// different members of one entry. vars needs room for TSITMF_MAX_IO_VARS entries, of which the
// first *n_vars are in use; entries are added here but not removed.
void TSITMF_take_channels(TSITMF_IO_var *vars, size_t *n_vars, const NET_IO_MultiReal &m,
                          TSITMF_io_kind kind)
{
    size_t n = m.n < 64 ? m.n : 64;
    for (size_t i = 0; i < n; i++) {
        std::string name = field_text(m.chans[i].name);
        if (name.empty())
            continue;
        TSITMF_IO_var *v = nullptr;
        for (size_t k = 0; k < *n_vars && !v; k++)
            if (strcasecmp(vars[k].name, name.c_str()) == 0)
                v = &vars[k];
        if (!v) {
            // With the list full, only the new name is passed over; the loop goes on because a
            // later channel may already be held. With A, B and C kept, a message carrying D and B
            // skips D and still updates B.
            if (*n_vars >= TSITMF_MAX_IO_VARS)
                continue;
            v = &vars[(*n_vars)++];
            UTIL_strncpynt(v->name, name.c_str(), sizeof v->name);
            // One message sets just one of the three values, so the others must read as missing
            // until a message of their kind arrives.
            v->instant = v->ra = v->avg = MISSING_VALUE;
        }
        double &dst = kind == TSITMF_IO_INSTANT ? v->instant : kind == TSITMF_IO_RA ? v->ra : v->avg;
        dst = m.chans[i].val;
    }
}

std::vector<std::string> TSITMF_rows(const NET_TSITMF_Instant &in, const TSITMF_IO_var *vars,
                                     size_t n_vars, bool display_ch)
{
    std::vector<std::string> rows = {"          Instant   Average"};
    // With no channels kept, this view is the heading alone. Names are right-aligned to 7
    // characters; a longer one pushes its values to the right.
    if (display_ch) {
        for (size_t k = 0; k < n_vars; k++)
            rows.push_back(ROWTEXT_alt("%7s: *~4.3f  *~4.3f", vars[k].name, vars[k].instant,
                                       vars[k].ra));
        return rows;
    }
    rows.push_back(ROWTEXT_alt("Q (lpm): *~4.2f   *~4.2f", in.Q, in.running.Q));
    rows.push_back(ROWTEXT_alt("T (C):   *~4.3f  *~4.3f", in.T, in.running.T));
    rows.push_back(ROWTEXT_alt("P (hPa): *~4.2f   *~4.2f", in.P, in.running.P));
    return rows;
}

std::vector<std::string> PILS_rows(const NET_PILS_Instant &in)
{
    return {
        ROWTEXT_alt("Tip (C):           *~3.0f", in.T_tip),
        ROWTEXT_alt("Heater (C):        *~3.0f", in.T_heater),
        ROWTEXT_alt("Flow (lpm):         *~2.1f", in.Q),
        ROWTEXT_alt("Carousel position:  %2d", (int)in.tip_pos),
        ROWTEXT_alt("Vials remaining:    %2d", (int)in.vials_left),
        ROWTEXT_alt("Valve position:     %s", in.sample ? "SAMPLE" : "FILTER"),
        ROWTEXT_alt("Seconds remaining: %3d", (int)in.sec_rem),
    };
}

std::string PILS_mode_line(const NET_PILS_Instant &in)
{
    // The colon is written even when submode is empty. Mode "RUN", submode "IDLE" and error "JAM"
    // give "RUN: IDLE - Error: JAM".
    std::string line = field_text(in.mode) + ": " + field_text(in.submode);
    std::string error = field_text(in.error);
    if (!error.empty())
        line += " - Error: " + error;
    return line;
}
