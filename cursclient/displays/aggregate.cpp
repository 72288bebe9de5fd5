/* The station summary ("AGGREGATE"): a full-screen window of what the control program's
 * display aggregator computes for the station, with the stack flow, the bypass or cut size
 * and the active filter below. The first summary creates it, bound to its source; summaries
 * of other sources are ignored until that source leaves. It has no keys and sends nothing. */
#include "dispgen.h"

#include "aggregate_logic.h"
#include "cursclient.h"
#include "sfmt.h"
#include "util.h"
#include "wins.h"

#include "net_ds/io.h"
#include "net_ds/log.h"

#include <cstdlib>
#include <cstring>

// Set when AGGREGATE_match has built a record and cleared when the bound source terminates. While
// it is set, a summary that arrives without a record creates no second window.
BOOL g_aggregate_active = FALSE;

namespace {

// The record comes from calloc, so it may hold only members that are valid as zero bytes. The two
// `_defined` flags tell "no status yet" from a status full of zeros. The bypass and contamination
// records need no such flag, because zero there already means not bypassed and no flag raised.
struct AGGREGATE_prv_data {
    WINS_window *win;
    SFMT_buffer sbfr;
    char name[32];
    NET_DISPAGGREGATOR_All all;
    char tag_filter[32];
    NET_FILTER_Status filter;
    BOOL filter_defined;
    char name_dP_pitot[32];
    double dP_pitot;
    NET_CUTPOINTS_Status cutpoints;
    BOOL cutpoints_defined;
    NET_LOG_AVG_Bypass bypass;
    NET_LOG_AVG_ContamFlags contam_flags;
};

void missing_one(NET_DISPAGGREGATOR_One &q)
{
    q.in = q.ra = q.full_avg = q.min = q.max = MISSING_VALUE;
    q.t_min = q.t_max = MISSING_VALUE;
}

// Zeroed memory would be drawn as real measurements of 0, so the values get the missing marker
// instead. The times get -1, the value AGGREGATE_cut_row takes as "no next change".
void initial_values(AGGREGATE_prv_data *p)
{
    NET_DISPAGGREGATOR_All &a = p->all;
    for (NET_DISPAGGREGATOR_One *q : {&a.cncc, &a.cnca, &a.alphaGR, &a.alphabGR, &a.neph_P,
                                      &a.neph_T, &a.neph_RH, &a.wind_s, &a.wind_d})
        missing_one(*q);
    for (int i = 0; i < 3; i++) {
        missing_one(a.bap[i]);
        missing_one(a.bsp[i]);
        missing_one(a.bbsp[i]);
    }
    p->filter.time_started = p->filter.time_next = -1;
    for (int i = 0; i < 8; i++)
        p->filter.volumes[i] = MISSING_VALUE;
    p->filter.V_bypass = MISSING_VALUE;
    p->dP_pitot = MISSING_VALUE;
    p->cutpoints.cp_cur.val = p->cutpoints.cp_next.val = -1;
    p->cutpoints.time_cur = p->cutpoints.time_next = -1;
    p->bypass.flush_until = -1;
}

/* A key of the console's file, general first and then the bound source's own. */
void read_key(const char *source, const char *key, char *dst, size_t size)
{
    // Both lookups run, so the source's own entry overwrites the general one. When neither exists,
    // dst keeps what the caller put there, which is how the preset pitot name survives.
    if (const char *v = CONF_lookup_va(g_conf, "Aggregate", key, nullptr))
        UTIL_strncpynt(dst, v, size);
    if (const char *v = CONF_lookup_va(g_conf, "Aggregate", source, key, nullptr))
        UTIL_strncpynt(dst, v, size);
}

// Releases what the record holds but not the record itself; AGGREGATE_init_pd frees that
// separately after a failed window creation.
void AGGREGATE_cleanup(void *private_data)
{
    AGGREGATE_prv_data *p = static_cast<AGGREGATE_prv_data *>(private_data);
    SFMT_destroy(&p->sbfr);
    WINS_delete(p->win);
    p->win = nullptr;
}

AGGREGATE_prv_data *AGGREGATE_init_pd(const char *source)
{
    auto *p = static_cast<AGGREGATE_prv_data *>(calloc(1, sizeof(AGGREGATE_prv_data)));
    if (!p) {
        DISPLAY_ALLOC_FAILED("calloc(AGGREGATE_prv_data)");
        return nullptr;
    }
    // The order of the next steps matters: the default pitot name must be in place before read_key
    // may replace it, and p->name must be filled before it serves as the source part of the
    // lookup.
    initial_values(p);
    UTIL_strncpynt(p->name_dP_pitot, "Pd_P01", sizeof p->name_dP_pitot);
    UTIL_strncpynt(p->name, source, sizeof p->name);
    read_key(p->name, "Tag;Filter", p->tag_filter, sizeof p->tag_filter);
    read_key(p->name, "Stack;Pitot", p->name_dP_pitot, sizeof p->name_dP_pitot);
    // One screen line stays free of the window. AGGREGATE_update sets the same size again at each
    // drawing, so the window follows a change of the terminal's size.
    p->win = WINS_create("", COLS, LINES - 1);
    if (!p->win) {
        AGGREGATE_cleanup(p);
        free(p);
        return nullptr;
    }
    p->win->flags |= WINS_FLAG_AT_BOTTOM;
    WINS_show_window(p->win);
    return p;
}

// Without a record, only a summary with a payload can create one. With a record, the same pointer
// is returned for each message except the termination of the bound source, where null gives the
// display up. Other programs may leave without effect.
void *AGGREGATE_match(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = pm->msg ? int(pm->msg->msg) : -1;
    if (!private_data) {
        if (g_aggregate_active || type != MSG_DISPAGGREGATOR_ALL || !pm->pds)
            return nullptr;
        AGGREGATE_prv_data *p = AGGREGATE_init_pd(pm->src_name);
        // A failed creation leaves the flag clear, so the next summary tries again.
        g_aggregate_active = p ? TRUE : FALSE;
        return p;
    }
    AGGREGATE_prv_data *p = static_cast<AGGREGATE_prv_data *>(private_data);
    if (type == MSG_NOTIFY_CLIENT_TERMINATE && strcmp(pm->src_name, p->name) == 0) {
        g_aggregate_active = FALSE;
        return nullptr;
    }
    return p;
}

// Picks the pitot pressure drop out of a channel message by name, ignoring case. If the name
// occurs twice the later channel wins, and a message without it leaves the earlier value standing.
void take_pitot(AGGREGATE_prv_data *p, const NET_IO_MultiReal &m)
{
    // The count comes from the message, so it is limited to 64 entries before it bounds the loop.
    unsigned n = std::min<unsigned>(unsigned(m.n), 64);
    for (unsigned i = 0; i < n; i++)
        if (m.chans[i].name[0] && UTIL_strcasecmp(m.chans[i].name, p->name_dP_pitot) == 0)
            p->dP_pitot = m.chans[i].val;
}

// Only the summary is tied to the bound source. Cut points, bypass, contamination flags and the
// pitot channel are taken from whichever program sends them, and the filter status from any sender
// unless a filter tag is configured.
void AGGREGATE_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp,
                        void *)
{
    AGGREGATE_prv_data *p = static_cast<AGGREGATE_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!pm->pds || !pm->msg)
        return;
    switch (int(pm->msg->msg)) {
    case MSG_DISPAGGREGATOR_ALL:
        if (strcmp(pm->src_name, p->name) == 0)
            memcpy(&p->all, pm->pds, sizeof p->all);
        break;
    case MSG_CUTPOINTS_STATUS:
        memcpy(&p->cutpoints, pm->pds, sizeof p->cutpoints);
        p->cutpoints_defined = TRUE;
        break;
    case MSG_FILTER_STATUS:
        if (!p->tag_filter[0] ||
            KIVMSG_filter_name_and_tag(cps->link, pm->src_name, p->tag_filter)) {
            memcpy(&p->filter, pm->pds, sizeof p->filter);
            p->filter_defined = TRUE;
        }
        break;
    case MSG_IO_INSTANT: take_pitot(p, *static_cast<const NET_IO_MultiReal *>(pm->pds)); break;
    case MSG_LOG_AVG_BYPASS: memcpy(&p->bypass, pm->pds, sizeof p->bypass); break;
    case MSG_LOG_AVG_CONTAM_FLAGS:
        memcpy(&p->contam_flags, pm->pds, sizeof p->contam_flags);
        break;
    default: break;
    }
}

// Writes one row inside the border and drops rows that do not fit. In a window 80 wide and 23 high
// the text may use 78 characters, and row 21 is the last one drawn because row 22 is the border.
void put_row(AGGREGATE_prv_data *p, int row, const std::string &text)
{
    int room = getmaxx(p->win->win) - 2;
    if (!text.empty() && room > 0 && row < getmaxy(p->win->win) - 1)
        WINS_put_text(p->win, row, 1, text.c_str(), size_t(room));
}

void AGGREGATE_update(void *private_data, DISPLAY_common_params *, void *)
{
    AGGREGATE_prv_data *p = static_cast<AGGREGATE_prv_data *>(private_data);
    WINS_set_size(p->win, COLS, LINES - 1);
    WINS_absolute_move(p->win, 0, 0);
    if (!p->win->visible)
        return;
    char station[33];
    UTIL_strncpynt(station, p->all.station, sizeof station);
    WINS_draw_frame(p->win, AGGREGATE_title(station).c_str(), WINS_frame_attr(p->win));
    wattrset(p->win->win, WINS_ATTR_TEXT);
    put_row(p, 1, AGGREGATE_header1(unsigned(p->all.n_avgs)));
    put_row(p, 2, AGGREGATE_header2());
    // The row counter advances only for rows that have text, so missing quantities leave no gaps.
    // With five quantity rows, on rows 3 to 7, the wind direction lands on row 8.
    int row = 3;
    for (const std::string &r : AGGREGATE_quantity_rows(p->all))
        put_row(p, row++, r);
    std::string wind = AGGREGATE_wind_dir_row(p->all.wind_d, p->contam_flags.flags);
    if (!wind.empty())
        put_row(p, row++, wind);
    std::string stack = AGGREGATE_stack_row(p->dP_pitot);
    if (!stack.empty())
        put_row(p, row++, stack);
    // A bypass takes the place of the cut size, so at most one of the two is shown. The text
    // attribute is restored afterwards, or the filter row below would appear as a warning too.
    if (p->bypass.bypassed) {
        wattrset(p->win->win, WINS_ATTR_WARN);
        put_row(p, row++, "Bypassed");
        wattrset(p->win->win, WINS_ATTR_TEXT);
    } else if (p->cutpoints_defined) {
        put_row(p, row++, AGGREGATE_cut_row(p->cutpoints, true));
    }
    if (p->filter_defined)
        put_row(p, row++, AGGREGATE_filter_row(p->filter));
}

} // namespace

// The size is 0 and there is no init function because AGGREGATE_match allocates and fills the
// record itself.
const DISPLAY_DECL DDCL_aggregate = {
    0, nullptr, AGGREGATE_cleanup, AGGREGATE_update, AGGREGATE_msg_proc, nullptr, AGGREGATE_match,
};
