/*
 * Keeps the bins of the last messages, derives both sweeps' distributions from them and turns that
 * state into axes, table columns and text rows. SEMS_data_init has to run first, since the
 * derivations read bins that may not have arrived yet. SEMS_take then checks a message's size,
 * unpacks it and rebuilds the series that depend on it, so the messages may come in whatever
 * order. SEMS_graph_of and SEMS_table_of hand out pointers into the caller's SEMS_data, which must
 * outlive their use.
 */
#include "sems_logic.h"

#include "generated/msg_list.h"
#include "netmsg.h"
#include "rowtext.h"

#include <cmath>
#include <cstring>

/* Bars at column 8 + i, one column wide; nine diameter labels on row 20. */
const SIZEDIST_graph_geom SEMS_GRAPH_GEOM = {8, 1, 9, 20, 69};

// The columns stand in the order in which SEMS_table_of lists its pointers: D, dN, N(D), dN/dlogD,
// dV/dlogD. Changing one order means changing the other.
static const SIZEDIST_column SEMS_TABLE_COLUMNS[] = {
    {1, "    D", " (nm)", "*~5.0f"},
    {9, "        dN", "   (cm^-3)", "*~1.3.02e"},
    {19, "  cum N(D)", "   (cm^-3)", "*~4.1f"},
    {31, "  dN/dlogD", "   (cm^-3)", "*~1.3.02e"},
    {45, "   dV/dlogD", "(um^3/cm^3)", "*~1.3.02e"},
};
const SIZEDIST_table SEMS_TABLE = {SEMS_TABLE_COLUMNS, 5, 1, SEMS_TABLE_ROWS};

namespace {

constexpr double PI_6 = 0.5235987755982988;

void series_clear(SEMS_series *s)
{
    SIZEDIST_seed(&s->min, &s->max);
    s->total = 0;
}

/* Bin i gets `v` when it is a number (a quotient of extreme values may overflow), else
 * the missing value. */
void series_put(SEMS_series *s, int i, double v, bool usable)
{
    if (usable && std::isfinite(v)) {
        s->v[i] = v;
        SIZEDIST_widen(&s->min, &s->max, v);
        s->total += v;
    } else {
        s->v[i] = MISSING_VALUE;
    }
}

void derive_dNdlogD(SEMS_series *out, const double *dN, const double *dLogD)
{
    series_clear(out);
    // The quotient is formed even for an unusable bin and then ignored. A dN of 30 over a width of
    // 0.05 gives 600; a dN of 0 gives a missing bin, not 0.
    for (int i = 0; i < SEMS_N_BINS; i++)
        series_put(out, i, dN[i] / dLogD[i], SEMS_usable(dN[i]) && SEMS_usable(dLogD[i]));
}

void derive_dVdlogD(SEMS_series *out, const double *dN, const double *dLogD, const double *D)
{
    series_clear(out);
    for (int i = 0; i < SEMS_N_BINS; i++) {
        double d = D[i] * 0.001; /* nm to um */
        bool usable = SEMS_usable(dN[i]) && SEMS_usable(dLogD[i]) && SEMS_usable(D[i]);
        // The volume is that of a sphere, pi/6 times d cubed. A 1000 nm bin has d = 1 and 0.5236
        // um^3; with dN 10 and a width of 0.05 it gets 10 * 0.5236 / 0.05 = 104.7.
        series_put(out, i, dN[i] * (d * PI_6 * d * d) / dLogD[i], usable);
    }
}

/* The running sum of the usable bins; the total is the final sum. */
void derive_N(SEMS_series *out, const double *dN)
{
    SIZEDIST_seed(&out->min, &out->max);
    double sum = 0;
    for (int i = 0; i < SEMS_N_BINS; i++) {
        // A skipped bin leaves the sum as it was, so later bins carry on from it: 5, missing, 3
        // gives 5, missing, 8 and a total of 8.
        if (!SEMS_usable(dN[i]) || !std::isfinite(sum + dN[i])) {
            out->v[i] = MISSING_VALUE;
            continue;
        }
        sum += dN[i];
        out->v[i] = sum;
        SIZEDIST_widen(&out->min, &out->max, sum);
    }
    out->total = sum;
}

// The sweep being written lies inside the data being read; this works because the derivations take
// just D and dLogD from there, which they do not change.
void derive_sweep(SEMS_sweep *s, const double *dN, const SEMS_data &d)
{
    derive_dNdlogD(&s->dNdLogD, dN, d.dLogD);
    derive_dVdlogD(&s->dVdLogD, dN, d.dLogD, d.D);
    derive_N(&s->N, dN);
}

/* The bins of a message, a value that is no number taken as missing. */
void unpack(double *into, const NET_SEMS_Bins &b)
{
    // The values are copied as bytes from their offset, so no double is read through an address in
    // the message structure that might not be aligned for it.
    memcpy(into, reinterpret_cast<const char *>(&b) + offsetof(NET_SEMS_Bins, v),
           sizeof(double) * SEMS_N_BINS);
    for (int i = 0; i < SEMS_N_BINS; i++)
        if (!std::isfinite(into[i]))
            into[i] = MISSING_VALUE;
}

void all_missing(double *bins)
{
    for (int i = 0; i < SEMS_N_BINS; i++)
        bins[i] = MISSING_VALUE;
}

} // namespace

bool SEMS_usable(double v)
{
    // Zero is ruled out because the widths are divisors; the same test makes a bin with zero
    // concentration missing.
    return SIZEDIST_present(v) && v != 0;
}

// The parameters run max, min while SIZEDIST_seed and SIZEDIST_widen take min first; a swapped
// pair would still compile.
void SEMS_proc_bin(const double *bins, double *max, double *min)
{
    SIZEDIST_seed(min, max);
    for (int i = 0; i < SEMS_N_BINS; i++)
        if (SIZEDIST_present(bins[i]))
            SIZEDIST_widen(min, max, bins[i]);
}

void SEMS_data_init(SEMS_data *d)
{
    for (double *a : {d->D, d->dLogD, d->dN_up, d->dN_down})
        all_missing(a);
    SIZEDIST_seed(&d->D_min, &d->D_max);
    for (SEMS_sweep *s : {&d->up, &d->down})
        for (SEMS_series *series : {&s->dNdLogD, &s->dVdLogD, &s->N}) {
            all_missing(series->v);
            series_clear(series);
        }
    const double missing = MISSING_VALUE;
    // Treats the housekeeping record as a run of doubles. A field of another type would get a
    // meaningless value, and a size that is no multiple of a double's would make the last copy run
    // past the end.
    for (size_t off = 0; off < sizeof d->info; off += sizeof missing)
        memcpy(reinterpret_cast<char *>(&d->info) + off, &missing, sizeof missing);
    d->stat.have_comms = FALSE;
}

bool SEMS_take(SEMS_data *d, int type, const void *data, size_t size)
{
    if (!data)
        return false;
    if (type == MSG_SEMS_INFO || type == MSG_SEMS_STATUS) {
        void *into = type == MSG_SEMS_INFO ? static_cast<void *>(&d->info) : &d->stat;
        size_t want = type == MSG_SEMS_INFO ? sizeof d->info : sizeof d->stat;
        if (size != want)
            return false;
        memcpy(into, data, want);
        return true;
    }
    if (size != sizeof(NET_SEMS_Bins))
        return false;
    NET_SEMS_Bins b;
    memcpy(&b, data, sizeof b);
    switch (type) {
    case MSG_SEMS_D:
        // Diameters enter just the volume distribution, so dN/dlogD and N(D) of both sweeps stay
        // as they are.
        unpack(d->D, b);
        SEMS_proc_bin(d->D, &d->D_max, &d->D_min);
        derive_dVdlogD(&d->up.dVdLogD, d->dN_up, d->dLogD, d->D);
        derive_dVdlogD(&d->down.dVdLogD, d->dN_down, d->dLogD, d->D);
        return true;
    case MSG_SEMS_DLOGD:
        // Both quotients divide by the widths; N(D) does not use them and is not rebuilt.
        unpack(d->dLogD, b);
        derive_dNdlogD(&d->up.dNdLogD, d->dN_up, d->dLogD);
        derive_dNdlogD(&d->down.dNdLogD, d->dN_down, d->dLogD);
        derive_dVdlogD(&d->up.dVdLogD, d->dN_up, d->dLogD, d->D);
        derive_dVdlogD(&d->down.dVdLogD, d->dN_down, d->dLogD, d->D);
        return true;
    case MSG_SEMS_DN_DOWN:
        unpack(d->dN_down, b);
        derive_sweep(&d->down, d->dN_down, *d);
        return true;
    case MSG_SEMS_DN_UP:
        unpack(d->dN_up, b);
        derive_sweep(&d->up, d->dN_up, *d);
        return true;
    default:
        return false;
    }
}

SEMS_view SEMS_view_init(void)
{
    return {{SEMS_DM_GRAPH, SEMS_GM_dNdlogD_UP, TRUE}, 0};
}

SEMS_setmode_arg SEMS_graph_choice(const SEMS_view &v, SEMS_GRAPH_MODE quantity_up)
{
    bool showing_up = v.mode.dm == SEMS_DM_GRAPH && v.mode.gm == quantity_up;
    // Works because each downward mode is numbered one above its upward one: with N upward (4)
    // showing the choice is 5, and with 5 showing it is 4 again. Callers must pass an upward mode.
    SEMS_GRAPH_MODE gm = showing_up ? SEMS_GRAPH_MODE(quantity_up + 1) : quantity_up;
    return {SEMS_DM_GRAPH, gm, v.mode.tabular_up};
}

SEMS_setmode_arg SEMS_table_choice(const SEMS_view &v)
{
    bool showing_up = v.mode.dm == SEMS_DM_TABULAR && v.mode.tabular_up;
    return {SEMS_DM_TABULAR, v.mode.gm, BOOL(showing_up ? FALSE : TRUE)};
}

void SEMS_setmode(SEMS_view *v, const SEMS_setmode_arg &a)
{
    v->mode.dm = a.dm;
    if (a.dm == SEMS_DM_GRAPH)
        v->mode.gm = a.gm;
    else if (a.dm == SEMS_DM_TABULAR)
        v->mode.tabular_up = a.tabular_up;
}

bool SEMS_view_key(SEMS_view *v, int key, int page_step)
{
    if (page_step != 0) {
        if (v->mode.dm != SEMS_DM_TABULAR)
            return false;
        // At the first and last page the key is still taken though the page stays: a step down
        // from page 3 leaves 3.
        int page = v->tabular_page + (page_step > 0 ? 1 : -1);
        if (page >= 0 && page < SEMS_TABLE_PAGES)
            v->tabular_page = page;
        return true;
    }
    switch (key) {
    case 'n': case 'N': SEMS_setmode(v, SEMS_graph_choice(*v, SEMS_GM_dNdlogD_UP)); return true;
    case 'v': case 'V': SEMS_setmode(v, SEMS_graph_choice(*v, SEMS_GM_dVdlogD_UP)); return true;
    case 'c': case 'C': SEMS_setmode(v, SEMS_graph_choice(*v, SEMS_GM_N_UP)); return true;
    case 't': case 'T':
        // Flipping the sweep keeps the page, so the same bins stay in view. Coming from another
        // view starts with the upward sweep at page 0, whereas the menu's entry keeps the old
        // page.
        if (v->mode.dm == SEMS_DM_TABULAR) {
            v->mode.tabular_up = v->mode.tabular_up ? FALSE : TRUE;
        } else {
            v->mode = {SEMS_DM_TABULAR, v->mode.gm, TRUE};
            v->tabular_page = 0;
        }
        return true;
    case 'h': case 'H': case 's': case 'S': v->mode.dm = SEMS_DM_STATUS; return true;
    default: return false;
    }
}

SEMS_graph SEMS_graph_of(const SEMS_data &d, SEMS_GRAPH_MODE gm)
{
    struct Row {
        const SEMS_series SEMS_sweep::*series;
        bool up;
        const char *y_format, *title;
    };
    // Indexed by the graph mode, so the rows must follow the order of SEMS_GRAPH_MODE; a mode
    // outside the table falls back to the first row.
    static const Row rows[] = {
        {&SEMS_sweep::dNdLogD, true, "*~.1e", "dN/dlogD, upward sweep"},
        {&SEMS_sweep::dNdLogD, false, "*~.1e", "dN/dlogD, downward sweep"},
        {&SEMS_sweep::dVdLogD, true, "*~.1e", "dV/dlogD, upward sweep"},
        {&SEMS_sweep::dVdLogD, false, "*~.1e", "dV/dlogD, downward sweep"},
        {&SEMS_sweep::N, true, "*~7.0f", "cum N(D), upward sweep"},
        {&SEMS_sweep::N, false, "*~7.0f", "cum N(D), downward sweep"},
    };
    const Row &r = rows[gm >= 0 && gm <= SEMS_GM_N_DOWN ? gm : 0];
    const SEMS_series &up = d.up.*r.series, &down = d.down.*r.series;
    SIZEDIST_axis x = {d.D, d.D_min, d.D_max, "*~.0f"};
    // Both sweeps share one scale: 10 to 200 upward and 5 to 150 downward give 5 to 200, so
    // switching sweeps leaves the axis in place.
    SIZEDIST_axis y = {(r.up ? up : down).v, std::fmin(up.min, down.min),
                       std::fmax(up.max, down.max), r.y_format};
    return {x, y, r.title};
}

SEMS_table_values SEMS_table_of(const SEMS_data &d, bool up)
{
    const SEMS_sweep &s = up ? d.up : d.down;
    return {{d.D, up ? d.dN_up : d.dN_down, s.N.v, s.dNdLogD.v, s.dVdLogD.v}};
}

std::vector<std::string> SEMS_status_rows(const SEMS_data &d)
{
    const NET_SEMS_Info &in = d.info;
    // The dN column shows the last running sum of N(D); the other two columns are plain sums of
    // the bins' values.
    return {
        "Integrals:      dN     dN/dlogD     dV/dlogD",
        "           (cm^-3)      (cm^-3)  (um^3/cm^3)",
        ROWTEXT_alt("   Upward:  *~4.1f     *~1.3.02e     *~1.3.02e", d.up.N.total,
                    d.up.dNdLogD.total, d.up.dVdLogD.total),
        ROWTEXT_alt(" Downward:  *~4.1f     *~1.3.02e     *~1.3.02e", d.down.N.total,
                    d.down.dNdLogD.total, d.down.dVdLogD.total),
        "",
        ROWTEXT_alt("T:               *~3.2f", double(in.T)),
        ROWTEXT_alt("RH:              *~3.2f", double(in.rh)),
        ROWTEXT_alt("P impactor:     *~4.2f", double(in.P_impactor)),
        ROWTEXT_alt("HV out:            *~1.3.02ef", double(in.HV_out)),
        ROWTEXT_alt("P dma:          *~4.2f", double(in.P_dma)),
        ROWTEXT_alt("Q sheath:        *~3.2f", double(in.Q_sheath)),
        ROWTEXT_alt("Q excess:        *~3.2f", double(in.Q_excess)),
        ROWTEXT_alt("Q mono:          *~3.2f", double(in.Q_mono)),
        ROWTEXT_alt("T CPC condenser: *~3.2f", double(in.T_CPC_condenser)),
        ROWTEXT_alt("T CPC saturator: *~3.2f", double(in.T_CPC_saturator)),
    };
}
