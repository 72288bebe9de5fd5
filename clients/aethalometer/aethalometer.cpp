/* kiv2.aethalometer: the seven-wavelength aethalometer (AE31). It sends one comma-separated
 * data line per measurement period without being asked; each line becomes one record "a" and
 * one report message. The client keeps no averages. */
#include "aethalometer_reply.h"
#include "frame/frame.h"

#include "netmsg.h"
#include "serialcom.h"
#include "sfmt.h"
#include "util.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr int N = AETH_MAX_CHANNELS;
int g_n_channels = N;
int g_timebase = 1;
double g_wavelengths[N] = {370.0, 470.0, 520.0, 590.0, 660.0, 880.0, 950.0};
/* The third text says 521 while its wavelength is 520.0, as the instrument's labels do. */
std::string g_wavelength_names[N] = {
    "370;Magee Aethalometer AE31", "470;Magee Aethalometer AE31", "521;Magee Aethalometer AE31",
    "590;Magee Aethalometer AE31", "660;Magee Aethalometer AE31", "880;Magee Aethalometer AE31",
    "950;Magee Aethalometer AE31"};
AETH_values g_values;

const char EOL[] = "\n\r";
constexpr int REPORT_SIZE = 8192;
/* A failed start waits this long in all before the next attempt, so that a port that fails at
 * once is not hammered. */
constexpr double RETRY_PERIOD = 20.0;
constexpr double READ_SLICE = 2.0;

/* ---- The logged variables: six groups of seven channels, then Q and PCT ----------------- */
struct channel_group {
    const char *basename, *fmt, *desc;
    double *data;
};
const channel_group g_groups[] = {
    {"X%01dc", "*@06.0f", "Equivalent Black Carbon Concentration %d (ng/m3)", g_values.conc},
    {"ZIr%01d", "*@03.3f", "Attenuation %d (percent)", g_values.attn},
    {"Ipz%01d", "*@02.4f", "Sample zero %d", g_values.sz},
    {"Ip%01d", "*@02.4f", "Sample intensity %d", g_values.sb},
    {"Ifz%01d", "*@02.4f", "Reference zero %d", g_values.rz},
    {"If%d", "*@02.4f", "Reference intensity %d", g_values.rb},
};
constexpr int N_GROUPS = sizeof g_groups / sizeof g_groups[0];

const LOG_map_defn g_lmd_base[] = {
    {"Q", "*@01.2f", nullptr, LVT_DOUBLE, &g_values.Q, nullptr, nullptr, nullptr, "Flow (slpm)"},
    {"PCT", "*@01.2f", nullptr, LVT_DOUBLE, &g_values.fraction, nullptr, nullptr, nullptr,
     "Fraction"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

LOG_map_defn g_lmd[N_GROUPS * N + 3];
/* The built names and descriptions the table points at. */
std::string g_names[N_GROUPS * N], g_descs[N_GROUPS * N];
/* The channel index each built entry hands its header callback. */
int g_channel_index[N] = {0, 1, 2, 3, 4, 5, 6};

std::string printed(const char *fmt, int i)
{
    char buf[128];
    snprintf(buf, sizeof buf, fmt, i);
    return buf;
}

BOOL get_wavelength(void *hdr_data, int n, LOG_record_var_defn_s *vardef, SFMT_buffer *out)
{
    if (n != 0)
        return FALSE;
    int c = *static_cast<int *>(hdr_data);
    SFMT_printf(out, "!var;%s;Wavelength;0,%s", vardef->hdrname, g_wavelength_names[c].c_str());
    return TRUE;
}

/* Fills the table and gives the field list of record "a". */
std::string fill_lmd_lrd(void)
{
    std::string list = "Q;PCT";
    for (int g = 0; g < N_GROUPS; ++g) {
        for (int i = 0; i < N; ++i) {
            int k = g * N + i;
            g_names[k] = printed(g_groups[g].basename, i + 1);
            g_descs[k] = printed(g_groups[g].desc, i + 1);
            g_lmd[k] = {g_names[k].c_str(), g_groups[g].fmt, nullptr, LVT_DOUBLE,
                        &g_groups[g].data[i], nullptr, &g_channel_index[i], get_wavelength,
                        g_descs[k].c_str()};
            if (i < g_n_channels)
                list += ";" + g_names[k];
        }
    }
    std::copy(std::begin(g_lmd_base), std::end(g_lmd_base), g_lmd + N_GROUPS * N);
    return list;
}

/* ---- Hooks -------------------------------------------------------------------------------- */
int int_key(CONF_node *local, const char *key, int absent)
{
    const char *text = CONF_lookup(local, key);
    return text ? atoi(text) : absent;
}

void pre_init(CONF_node *, CONF_node *local, const char *)
{
    g_n_channels = std::clamp(int_key(local, "Channels", N), 1, N);
    for (int c = 0; c < N; ++c) {
        const char *text = CONF_lookup_va(local, "Config", "Wavelength",
                                          std::to_string(c + 1).c_str(), (const char *)nullptr);
        if (!text)
            continue;
        g_wavelength_names[c] = text;
        g_wavelengths[c] = UTIL_atofv(text);
    }
    AETH_clear(&g_values);
    g_timebase = std::max(int_key(local, "Timebase", 1), 1);
}

void drop_comms(void)
{
    NET_AETHALOMETER_Status s = {FALSE};
    KIVMSG_queue_message(&g_lnk, MSG_AETHALOMETER_STATUS, 3, nullptr, &s, sizeof s,
                         "NET_AETHALOMETER_Status");
    AETH_clear(&g_values);
}

void post_init(CONF_node *, CONF_node *, const char *)
{
    drop_comms();
}

BOOL process_report(const char *line)
{
    if (!AETH_parse_line(line, g_n_channels, &g_values))
        return FALSE;
    NET_AETHALOMETER_Report r;
    r.start_time = UTIL_ftime();
    for (int c = 0; c < N; ++c) {
        r.wavelengths[c] = c < g_n_channels ? g_wavelengths[c] : MISSING_VALUE;
        r.conc[c] = g_values.conc[c];
        r.attn[c] = g_values.attn[c];
        r.sz[c] = g_values.sz[c];
        r.sb[c] = g_values.sb[c];
        r.rz[c] = g_values.rz[c];
        r.rb[c] = g_values.rb[c];
    }
    r.Q = g_values.Q;
    r.fraction = g_values.fraction;
    LOG_write(&g_logfile, &g_lnk, "a", r.start_time);
    KIVMSG_queue_message(&g_lnk, MSG_AETHALOMETER_REPORT, 3, nullptr, &r, sizeof r,
                         "NET_AETHALOMETER_Report");
    return TRUE;
}

/* A line within one measurement period and a minute. The wait goes in slices, so that a stop
 * signal ends the program within one slice rather than after minutes; a partial line stays
 * with the link between slices. */
BOOL read_line(char *line, double burst)
{
    for (double left = 60.0 * g_timebase + 60.0; left > 0 && !UTIL_exit_poll(); left -= READ_SLICE) {
        int n = SERIALCOM_read_until_string(&g_lnk.sc_lnk, line, REPORT_SIZE, EOL,
                                            std::min(left, READ_SLICE), burst);
        if (n != 0)
            return n > 0;
    }
    return FALSE;
}

BOOL try_start(void)
{
    static char line[REPORT_SIZE];
    if (!SERIALCOM_flush(&g_lnk.sc_lnk, -1, SERIALCOM_burst_timeout(&g_lnk.sc_lnk)))
        return FALSE;
    if (!read_line(line, 5.0) || !FRAME_parse_report(line))
        return FALSE;
    NET_AETHALOMETER_Status s = {TRUE};
    KIVMSG_queue_message(&g_lnk, MSG_AETHALOMETER_STATUS, 3, nullptr, &s, sizeof s,
                         "NET_AETHALOMETER_Status");
    return TRUE;
}

BOOL start_comms(void)
{
    FTIME began = UTIL_ftime();
    if (try_start())
        return TRUE;
    double rest = RETRY_PERIOD - (UTIL_ftime() - began);
    if (rest > 0)
        INST_sleep(&g_lnk, rest);
    return FALSE;
}

BOOL instrument_work(void)
{
    static char line[REPORT_SIZE];
    /* The client keeps no bad-report count: a bad line ends comms. */
    return read_line(line, -1) && FRAME_parse_report(line);
}

void define_records(LOG_file *lf, CONF_node *local)
{
    std::string list = fill_lmd_lrd();
    LOG_define_record(lf, "a", list.c_str(), g_lmd, local, TRUE);
}

const FRAME_client g_client = {
    .type = "aethalometer",
    .header_line = "!fil;kiv2;revision,$Revision: 3262 $ Sep 12 2012 17:49:53",
    .pre_init = pre_init,
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = instrument_work,
    .process_report = process_report,
    .drop_comms = drop_comms,
    .message_proc = nullptr,
    .write_avg = nullptr,
    .write_monitor = nullptr,
    .clear_avgs = nullptr,
    .instrument_cleanup = nullptr,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_NONE, 0.0, FALSE},
    .long_pause = {FRAME_PAUSE_NONE, 0.0, FALSE},
    .options = FRAME_NO_AVG_CONTROL,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
