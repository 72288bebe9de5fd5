/* DISPLAYAGGREGATOR: gathers the station's headline quantities from the bus (the particle
 * concentrations of two counters, the photometer's absorption, the nephelometer's
 * scattering, exponents, pressure, temperature and humidity, and the wind) and once a
 * second broadcasts the station summary: for each its latest instant value, its running
 * average, and the mean, minimum and maximum of its last N averages. */
#include "dispaggregator_prv.h"

#include "bgenerate.h"
#include "bmsg.h"
#include "io.h"
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Bus messages and a repeating event meet in one private record. Averages enter a quantity's
// boxcar, while instant values and running averages overwrite the boxcar's latest fields; the
// event later reads both into one summary message. Init must come first, since it reads the length
// and allocates the boxcars that the handlers and the event use. Quantities are matched purely by
// position in parallel pointer arrays, so those arrays must change together.
typedef DISPAGGREGATOR_prv_data Prv;

/* The broadcast event's parameter: its owner. */
typedef struct DISPAGGREGATOR_event_data {
    Prv *pd;
} DISPAGGREGATOR_event_data;

/* Every boxcar in the order of the summary's entries. */
void boxcars(Prv *pd, DISPAGGREGATOR_boxcar *out[DISPAGGREGATOR_N_BOXCARS])
{
    // The broadcast pairs this array with its own array of summary entries by index: slot 11 is
    // alphaGR in both. The elements all have one type, so a swapped pair would compile and publish
    // a quantity under another's name.
    DISPAGGREGATOR_boxcar *b[DISPAGGREGATOR_N_BOXCARS] = {
        &pd->cncc,    &pd->cnca,     &pd->bap[0],  &pd->bap[1],  &pd->bap[2],  &pd->bsp[0],
        &pd->bsp[1],  &pd->bsp[2],   &pd->bbsp[0], &pd->bbsp[1], &pd->bbsp[2], &pd->alphaGR,
        &pd->alphabGR, &pd->neph_P,  &pd->neph_T,  &pd->neph_RH, &pd->wind_s,  &pd->wind_d};
    std::copy(b, b + DISPAGGREGATOR_N_BOXCARS, out);
}

/* ---- Sources ---- */

/* A source passes a tag that is empty, or that is its bus name or one of its registered tags. */
bool passes(BUILTIN_common_params *cp, const KIVMSG_proc_msg *pm, const char *tag)
{
    return !tag[0] || KIVMSG_filter_name_and_tag(cp->link, pm->src_name, tag);
}

/* The two counters, each chosen by its own tag. */
struct Counter {
    // Pointers to members let one loop serve both counters; they are applied to the instance with
    // pd->*.
    char (Prv::*tag)[32];
    DISPAGGREGATOR_boxcar Prv::*bc;
};
const Counter COUNTERS[] = {{&Prv::tag_cncc, &Prv::cncc}, {&Prv::tag_cnca, &Prv::cnca}};

void counter_avg(Prv *pd, BUILTIN_common_params *cp, const KIVMSG_proc_msg *pm,
                 const NET_COMMON_CNC_Avg *a)
{
    // The loop does not stop at the first match: a source that passes both tags, for example when
    // both are empty, feeds both boxcars.
    for (const Counter &c : COUNTERS)
        if (passes(cp, pm, pd->*c.tag))
            DISPAGGREGATOR_boxcar_add(&(pd->*c.bc), a->avg, a->start_time);
}

void counter_instant(Prv *pd, BUILTIN_common_params *cp, const KIVMSG_proc_msg *pm,
                     const NET_COMMON_CNC_Instant *in)
{
    // A plain overwrite with no test for missing values, unlike the averages: a missing instant
    // replaces the last good one and shows in the next summary.
    for (const Counter &c : COUNTERS)
        if (passes(cp, pm, pd->*c.tag)) {
            (pd->*c.bc).instant = in->in;
            (pd->*c.bc).ra = in->ra;
        }
}

/* The nephelometer's quantities and their boxcars, in one order. */
void neph_values(const NET_COMMON_Neph_Shared &s, double out[DISPAGGREGATOR_N_NEPH])
{
    // Position ties each value to its boxcar in neph_boxcars: index 8 is P_neph here and neph_P
    // there.
    const double v[DISPAGGREGATOR_N_NEPH] = {s.bsp[0],  s.bsp[1],   s.bsp[2],   s.bbsp[0],
                                             s.bbsp[1], s.bbsp[2],  s.alphaGR,  s.alphabGR,
                                             s.P_neph,  s.T_neph,   s.RH_neph};
    std::copy(v, v + DISPAGGREGATOR_N_NEPH, out);
}

void neph_boxcars(Prv *pd, DISPAGGREGATOR_boxcar *out[DISPAGGREGATOR_N_NEPH])
{
    DISPAGGREGATOR_boxcar *b[DISPAGGREGATOR_N_NEPH] = {
        &pd->bsp[0],  &pd->bsp[1],   &pd->bsp[2],   &pd->bbsp[0], &pd->bbsp[1], &pd->bbsp[2],
        &pd->alphaGR, &pd->alphabGR, &pd->neph_P,   &pd->neph_T,  &pd->neph_RH};
    std::copy(b, b + DISPAGGREGATOR_N_NEPH, out);
}

void neph_avg(Prv *pd, const NET_COMMON_Neph_Avg *a)
{
    double v[DISPAGGREGATOR_N_NEPH];
    DISPAGGREGATOR_boxcar *bc[DISPAGGREGATOR_N_NEPH];
    neph_values(a->avg, v);
    neph_boxcars(pd, bc);
    // Each quantity is stored on its own. If one value is missing, its boxcar stays as it is while
    // the others advance, so the boxcars of one instrument can cover different periods.
    for (int i = 0; i < DISPAGGREGATOR_N_NEPH; ++i)
        DISPAGGREGATOR_boxcar_add(bc[i], v[i], a->start_time);
}

void neph_instant(Prv *pd, const NET_COMMON_Neph_Instant *in)
{
    double v[DISPAGGREGATOR_N_NEPH], ra[DISPAGGREGATOR_N_NEPH];
    DISPAGGREGATOR_boxcar *bc[DISPAGGREGATOR_N_NEPH];
    neph_values(in->in, v);
    neph_values(in->ra, ra);
    neph_boxcars(pd, bc);
    for (int i = 0; i < DISPAGGREGATOR_N_NEPH; ++i) {
        bc[i]->instant = v[i];
        bc[i]->ra = ra[i];
    }
}

/* The photometer's three wavelengths. */
void psap_avg(Prv *pd, const NET_COMMON_PSAP_Avg *a)
{
    for (int i = 0; i < 3; ++i)
        DISPAGGREGATOR_boxcar_add(&pd->bap[i], a->avg.bap[i], a->start_time);
}

void psap_instant(Prv *pd, const NET_COMMON_PSAP_Instant *in)
{
    for (int i = 0; i < 3; ++i) {
        pd->bap[i].instant = in->in.bap[i];
        pd->bap[i].ra = in->ra.bap[i];
    }
}

/* The wind's averages come from the channels' owners, stamped with the message's time (the
 * start of their period), as the other quantities' averages are. */
void wind_avg(Prv *pd, const NET_IO_MultiReal *m)
{
    // The count comes from the message, so it is limited to the array's size before it is used as
    // an index bound.
    size_t n = std::min<size_t>(m->n, sizeof m->chans / sizeof m->chans[0]);
    for (size_t i = 0; i < n; ++i) {
        const NET_IO_Real &ch = m->chans[i];
        // The test for an empty name keeps an unset wind channel from matching a channel without a
        // name. The two tests are independent, so one channel configured for both quantities feeds
        // both.
        if (pd->chan_wind_s[0] && strcmp(ch.name, pd->chan_wind_s) == 0)
            DISPAGGREGATOR_boxcar_add(&pd->wind_s, ch.val, m->curtime);
        if (pd->chan_wind_d[0] && strcmp(ch.name, pd->chan_wind_d) == 0)
            DISPAGGREGATOR_boxcar_add(&pd->wind_d, ch.val, m->curtime);
    }
}

/* ---- The summary ---- */

void wind_now(const char *chan, DISPAGGREGATOR_boxcar *bc)
{
    // Without a channel the instant and running average keep their initial missing values.
    if (!chan[0])
        return;
    bc->instant = IO_lookup(chan);
    bc->ra = IO_lookup_runningavg(chan);
}

void DISPAGGREGATOR_event_broadcast(const EVENTAT_event_params *ev, EVENTAT_event_action *action,
                                    void *param)
{
    Prv *pd = static_cast<DISPAGGREGATOR_event_data *>(param)->pd;
    // Counted from the actual run time, not the due time: an event due at 100.0 that runs at 100.3
    // comes again at 101.3. A delay thus shifts the later broadcasts and causes no burst to catch
    // up.
    action->repeat_time = ev->now + 1;
    // Wind messages bring only averages here, so its current values are fetched just before each
    // summary; the other quantities were stored as their messages arrived.
    wind_now(pd->chan_wind_s, &pd->wind_s);
    wind_now(pd->chan_wind_d, &pd->wind_d);
    NET_DISPAGGREGATOR_All all = {};
    memcpy(all.station, pd->station, sizeof all.station);
    // This is the configured length, not the number stored: with a length of 60 and five averages
    // so far, it still says 60.
    all.n_avgs = pd->n_avg;
    DISPAGGREGATOR_boxcar *bc[DISPAGGREGATOR_N_BOXCARS];
    boxcars(pd, bc);
    NET_DISPAGGREGATOR_One *one[DISPAGGREGATOR_N_BOXCARS] = {
        &all.cncc,    &all.cnca,    &all.bap[0],  &all.bap[1],  &all.bap[2],  &all.bsp[0],
        &all.bsp[1],  &all.bsp[2],  &all.bbsp[0], &all.bbsp[1], &all.bbsp[2], &all.alphaGR,
        &all.alphabGR, &all.neph_P, &all.neph_T,  &all.neph_RH, &all.wind_s,  &all.wind_d};
    for (int i = 0; i < DISPAGGREGATOR_N_BOXCARS; ++i)
        *one[i] = DISPAGGREGATOR_boxcar_summary(bc[i]);
    BMSG_broadcast(MSG_DISPAGGREGATOR_ALL, 1, all, "NET_DISPAGGREGATOR_All");
}

/* ---- Callbacks ---- */

void DISPAGGREGATOR_cleanup(void *prv, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    // The event goes first, because its callback reads the boxcars freed below. A failed init also
    // comes through here, before any event exists and with the later boxcars not yet set up.
    EVENTAT_delete(pd->ev_broadcast);
    pd->ev_broadcast = nullptr;
    DISPAGGREGATOR_boxcar *bc[DISPAGGREGATOR_N_BOXCARS];
    boxcars(pd, bc);
    for (DISPAGGREGATOR_boxcar *b : bc)
        DISPAGGREGATOR_boxcar_free(b);
}

BOOL DISPAGGREGATOR_init(void *prv, BUILTIN_common_params *, CONF_node *root, CONF_node *local,
                         BUILTIN_running *br)
{
    Prv *pd = static_cast<Prv *>(prv);
    // Must precede the boxcar setup, which takes its length from n_avg.
    DISPAGGREGATOR_read_conf(pd, root, local);
    DISPAGGREGATOR_boxcar *bc[DISPAGGREGATOR_N_BOXCARS];
    boxcars(pd, bc);
    // Only the wind direction is circular, which the address comparison picks out. The first
    // failed allocation undoes the whole instance.
    for (DISPAGGREGATOR_boxcar *b : bc)
        if (!DISPAGGREGATOR_boxcar_init(b, pd->n_avg, b == &pd->wind_d)) {
            REPORT_assertion_errno(REPORT_HERE,
                                   "(bc->vals=(double *)malloc(pd->n_avg*sizeof(double))) != NULL",
                                   ENOMEM);
            DISPAGGREGATOR_cleanup(pd, br);
            return FALSE;
        }
    return TRUE;
}

void DISPAGGREGATOR_post_init(void *prv, BUILTIN_common_params *cp, BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    DISPAGGREGATOR_event_data ed = {pd};
    // Due at once, so the first summary can go out before any average has arrived, with its
    // statistics marked missing.
    pd->ev_broadcast = EVENTAT_add(cp->curtime, DISPAGGREGATOR_event_broadcast, &ed, sizeof ed);
    // Failure here is only reported: the instance goes on collecting values but sends no summary.
    if (!pd->ev_broadcast)
        REPORT_message(REPORT_HERE, "DISPLAYAGGREGATOR: the summary broadcast cannot be started");
}

void DISPAGGREGATOR_msg_proc(void *prv, BUILTIN_common_params *cp, BUILTIN_msg_params *mp,
                             BUILTIN_running *)
{
    Prv *pd = static_cast<Prv *>(prv);
    const KIVMSG_proc_msg *pm = mp->pm;
    // Each message reaches at most one handler. The counter handlers test the tags themselves,
    // since two tags apply; nephelometer and photometer messages are tested here against their
    // single tag.
    if (auto *a = BMSG_data<NET_COMMON_CNC_Avg>(pm, MSG_COMMON_CNC_AVERAGE))
        counter_avg(pd, cp, pm, a);
    else if (auto *in = BMSG_data<NET_COMMON_CNC_Instant>(pm, MSG_COMMON_CNC_INSTANT))
        counter_instant(pd, cp, pm, in);
    else if (auto *na = BMSG_data<NET_COMMON_Neph_Avg>(pm, MSG_COMMON_NEPH_AVERAGE)) {
        if (passes(cp, pm, pd->tag_neph))
            neph_avg(pd, na);
    } else if (auto *ni = BMSG_data<NET_COMMON_Neph_Instant>(pm, MSG_COMMON_NEPH_INSTANT)) {
        if (passes(cp, pm, pd->tag_neph))
            neph_instant(pd, ni);
    } else if (auto *pa = BMSG_data<NET_COMMON_PSAP_Avg>(pm, MSG_COMMON_PSAP_AVERAGE)) {
        if (passes(cp, pm, pd->tag_psap))
            psap_avg(pd, pa);
    } else if (auto *pi = BMSG_data<NET_COMMON_PSAP_Instant>(pm, MSG_COMMON_PSAP_INSTANT)) {
        if (passes(cp, pm, pd->tag_psap))
            psap_instant(pd, pi);
    } else if (auto *m = BMSG_data<NET_IO_MultiReal>(pm, MSG_IO_AVG)) {
        // No tag applies to wind; the channel names alone select the values.
        wind_avg(pd, m);
    }
}

} // namespace

// No think callback is needed, as the repeating event does the timed work.
const BUILTIN_DECL BDCL_DISPLAYAGGREGATOR = {
    .sz_private = sizeof(DISPAGGREGATOR_prv_data),
    .init = DISPAGGREGATOR_init,
    .post_init = DISPAGGREGATOR_post_init,
    .cleanup = DISPAGGREGATOR_cleanup,
    .think = nullptr,
    .msg_proc = DISPAGGREGATOR_msg_proc,
};
