/* kiv2.cpsoutlet: a switched power outlet unit. Each configured digital channel is one outlet
 * (a unit address and an outlet number); set requests by channel name switch them, one
 * command per outlet whose state changed. Nothing is read from the unit. */
#include "dio/dio_conf.h"
#include "frame/frame.h"

#include "io.h"
#include "libkiv.h"
#include "serialcom.h"
#include "util.h"

#include <cstdio>
#include <vector>

namespace {

struct digital_channel_def {
    char name[32];
    char address; /* sent on the line */
    char outlet;
    BOOL state;   /* requested: TRUE on */
    BOOL updated; /* the state must be sent */
    int exitState; /* -1 none, else 0 or 1 */
};

BOOL g_have_comms = FALSE;
std::vector<digital_channel_def> g_dio_chan_defs;

const LOG_map_defn g_lmd[] = {
    {"F1", "%04X", "FFFF", LVT_WORD, &g_lac.systemflags, nullptr, nullptr, nullptr,
     "System flags"},
    {nullptr, nullptr, nullptr, LVT_END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

/* A unit address or outlet character: a digit, or '*' (all), which goes out as '#'. */
BOOL line_char(const char *field, char *out)
{
    if (field[0] >= '0' && field[0] <= '9')
        *out = field[0];
    else if (field[0] == '*')
        *out = '#';
    else
        return FALSE;
    return TRUE;
}

/* "chan": address and outlet, split at any run of ';', ':' and ','. */
BOOL parse_chan(const char *text, digital_channel_def *d)
{
    char address[64], outlet[64];
    return text && UTIL_stringfield_consec(text, 0, ";:,", address, sizeof address) &&
           UTIL_stringfield_consec(text, 1, ";:,", outlet, sizeof outlet) &&
           line_char(address, &d->address) && line_char(outlet, &d->outlet);
}

/* "Init" and "Exit": on for 'T'/'t', a nonzero number or "On" in any case. */
BOOL state_of(const char *text)
{
    return CONF_bool(text, FALSE) || UTIL_strcasecmp(text, "On") == 0;
}

void drop_comms(void)
{
    g_have_comms = FALSE;
}

void post_init(CONF_node *, CONF_node *local, const char *)
{
    drop_comms();
    g_dio_chan_defs.clear();
    CONF_node *dio = CONF_lookup_tree(local, "DIO");
    for (int i = 0; dio && i < CONF_num_children(dio); ++i) {
        CONF_node *c = CONF_child(dio, i);
        digital_channel_def d = {};
        if (!parse_chan(CONF_lookup(c, "chan"), &d)) {
            fprintf(stderr, "%soutlet \"%s\" left out: its chan must be ADDRESS;OUTLET, "
                            "each a digit or '*'\n", g_dbg_msg_title, CONF_name(c));
            continue;
        }
        UTIL_strncpynt(d.name, CONF_name(c), sizeof d.name);
        d.exitState = -1;
        if (const char *init = CONF_lookup(c, "Init")) {
            d.updated = TRUE;
            d.state = state_of(init);
        }
        if (const char *exit_state = CONF_lookup(c, "Exit"))
            d.exitState = state_of(exit_state) ? 1 : 0;
        g_dio_chan_defs.push_back(d);
    }
    IO_request_resend_digital(&g_lnk);
}

BOOL start_comms(void)
{
    g_have_comms = TRUE;
    return TRUE;
}

/* One command per marked outlet; an outlet whose write failed stays marked. */
BOOL set_do(void)
{
    for (digital_channel_def &d : g_dio_chan_defs) {
        if (!d.updated)
            continue;
        char command[16];
        snprintf(command, sizeof command, "*%c%c%01d\r", d.address, d.outlet, d.state ? 1 : 2);
        if (!SERIALCOM_write_string_blocking(&g_lnk.sc_lnk, command, -1))
            return FALSE;
        d.updated = FALSE;
    }
    return TRUE;
}

void message_proc(KIVMSG_proc_msg *pm, void *)
{
    if (pm->msg->msg != MSG_IO_SET_DIGITAL || !pm->pds)
        return;
    DIO_for_each_request(*static_cast<const NET_IO_DigitalOut *>(pm->pds),
                         g_dio_chan_defs.data(), g_dio_chan_defs.size(),
                         [](digital_channel_def &d, BOOL on) {
                             if (d.state != on) {
                                 d.state = on;
                                 d.updated = TRUE;
                             }
                         });
}

void instrument_cleanup(void)
{
    if (g_have_comms) {
        for (digital_channel_def &d : g_dio_chan_defs)
            if (d.exitState >= 0) {
                d.state = d.exitState == 1;
                d.updated = TRUE;
            }
        set_do();
    }
    g_have_comms = FALSE;
}

void define_records(LOG_file *lf, CONF_node *local)
{
    LOG_define_record(lf, "d", "F1", g_lmd, local, TRUE);
}

const char *const g_groups[] = {"log", "io,output", nullptr};

const FRAME_client g_client = {
    .type = "cpsoutlet",
    .header_line = "!fil;kiv2;revision,$Revision: 3194 $ Sep 12 2012 17:49:55",
    .post_init = post_init,
    .start_comms = start_comms,
    .instrument_work = set_do,
    .drop_comms = drop_comms,
    .message_proc = message_proc,
    .instrument_cleanup = instrument_cleanup,
    .define_records = define_records,
    .short_pause = DIO_SHORT_PAUSE,
    .long_pause = DIO_LONG_PAUSE,
    .groups = g_groups,
};

} // namespace

int main(int argc, char **argv)
{
    return FRAME_main(argc, argv, &g_client);
}
