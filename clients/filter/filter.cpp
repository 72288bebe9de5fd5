/* kiv2.filter: the filter sampler. A carousel of eight filters and a bypass line, switched
 * through digital channels that other programs own, rotates on a UTC grid; the volume through
 * each filter is summed from a flow channel; bypass locks, the operator's filter change and
 * rack-heater requests arrive on the bus; the status goes out every second and is taken back
 * after a restart. No serial port of its own. */
#include "filter_carousel.h"
#include "filter_heaters.h"

#include "dio/dio_conf.h"

#include "frame/frame.h"

#include "io.h"
#include "libkiv.h"
#include "net_ds/io.h"
#include "util.h"

#include <cstdio>
#include <cmath>
#include <cstring>

namespace {

/* Bit 1 of a message's flags: the message states its sender's state (a report, not a request). */
constexpr DWORD STATE_BIT = 0x2u;

/* A duration key: seconds, minutes:seconds or hours:minutes:seconds; absent gives `deflt`,
 * any other text stops the program (a wrong period would make every advance wrong). So does
 * a duration above 0 but below a second: no carousel turns that fast, and today's time plus
 * so small a period is today's time again, which would hold the grid still. */
FTIME read_duration(CONF_node *local, const char *prefix, const char *key, FTIME deflt)
{
    const char *text = CONF_lookup(local, key);
    if (!text)
        return deflt;
    double v = UTIL_parse_delimited_inc(text, ":", 60);
    if (UTIL_is_missing(v) || !std::isfinite(v))
        DIO_refuse(prefix, key, text, "it must be seconds, M:S or H:M:S");
    if (v > 0 && v < 1)
        DIO_refuse(prefix, key, text, "above 0 it must be at least 1 s");
    return v;
}

std::string channel_name(CONF_node *local, const char *key, const char *deflt)
{
    const char *text = CONF_lookup(local, key);
    char name[32];
    UTIL_strncpynt(name, text ? text : deflt, sizeof name);
    return name;
}

void pre_init(CONF_node *, CONF_node *local, const char *prefix)
{
    FILTER_conf &c = g_filter_conf;
    c.grid.filtertime = read_duration(local, prefix, "FilterTime", 86400);
    c.blanktime = read_duration(local, prefix, "BlankTime", 10);
    c.grid.starttime = read_duration(local, prefix, "StartTime", 0);
    c.grid.mintime = read_duration(local, prefix, "MinTime", 0);
    c.flow_channel = channel_name(local, "chan;Q_Filter", "Q_Filter");
    c.carousel_list = channel_name(local, "DIO;FilterBypass", "FilterBypass");
    for (int k = 1; k <= 8; ++k) {
        char key[32], deflt[16];
        snprintf(deflt, sizeof deflt, "Filter%d", k);
        snprintf(key, sizeof key, "DIO;%s", deflt);
        c.carousel_list += ";" + channel_name(local, key, deflt);
    }
    FILTER_heaters_read(local);
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    const char *deflt = CONF_lookup(local, "RackHeaters;Default");
    FILTER_set_rack_heat(deflt ? UTIL_atofv(deflt) : 0);
    FILTER_start();
}

int lock_id(const KIVMSG_proc_msg *pm)
{
    return pm->pds ? static_cast<const NET_IO_LockID *>(pm->pds)->id : 0;
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    switch (pm->msg->msg) {
    case MSG_FILTER_BYPASS:
    case MSG_FILTER_BYPASSMULTI:
        FILTER_add_lock(lock_id(pm), pm->src_name);
        break;
    case MSG_FILTER_UNBYPASS:
    case MSG_FILTER_UNBYPASSMUTLI:
        FILTER_remove_lock(lock_id(pm), pm->src_name);
        break;
    case MSG_FILTER_BYPASSOVERRIDE:
        FILTER_override(TRUE);
        break;
    case MSG_FILTER_UNBYPASSOVERRIDE:
        FILTER_override(FALSE);
        break;
    case MSG_FILTER_CHANGE_BEGIN:
        FILTER_change_begin();
        break;
    case MSG_FILTER_CHANGE_END:
        FILTER_change_end();
        break;
    case MSG_FILTER_RACK_HEAT:
        /* A report of what is on carries the state bit, as every sampler's own does: acting
         * on another sampler's report would make the two answer each other without end. */
        if (pm->pds && !(pm->flags & STATE_BIT) && strcmp(pm->src_name, g_logname) != 0)
            FILTER_set_rack_heat(static_cast<const NET_FILTER_RackHeat *>(pm->pds)->watts);
        break;
    case MSG_FILTER_STATUS:
        if (pm->pds)
            FILTER_restore(*static_cast<const NET_FILTER_Status *>(pm->pds), pm->src_name);
        break;
    default: /* channel values reach the cache without us */
        break;
    }
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "s", "Fn;Qt0;Qt1;Qt2;Qt3;Qt4;Qt5;Qt6;Qt7;Qt8", g_filter_lmd, local,
                      TRUE);
}

void register_links(INST_link *link)
{
    IO_register_link(link);
}

BOOL io_stage(CONF_node *, CONF_node *)
{
    return IO_init();
}

const FRAME_stage g_stages[] = {
    {io_stage, IO_cleanup, "Unable to initialize IO system", 7},
};

const char *const g_groups[] = {"log", "io", "filter", nullptr};

const FRAME_client g_client = {
    .type = "filter",
    .header_line = "!fil;kiv2;revision,$Revision: 3892 $ Sep 12 2012 17:49:55",
    .pre_init = pre_init,
    .post_init = post_init,
    .message_proc = message_proc,
    .instrument_cleanup = FILTER_cleanup,
    .define_records = define_records,
    .short_pause = {FRAME_PAUSE_YIELD},
    .long_pause = {FRAME_PAUSE_YIELD},
    .options = FRAME_NO_PORT | FRAME_NO_AVG_CONTROL,
    .codes = {.log = 8},
    .groups = g_groups,
    .register_links = register_links,
    .loop_work = FILTER_accumulate_volume,
    .stages = g_stages,
    .n_stages = 1,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
