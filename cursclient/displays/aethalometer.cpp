/* The aethalometer display ("aethalometer"): the client's last report as a table with one
 * column per optical channel, ordered by wavelength at every drawing, and the flow and the
 * fraction value below it. */
#include "aethalometer_order.h"
#include "dispgen.h"
#include "instdisp.h"
#include "rowtext.h"

#include "netmsg.h"

namespace {

// The channel count sizes the ranking array, the missing-value fill and the drawing loop, so the
// report's arrays must hold at least that many doubles.
constexpr int N = AETHDISP_N_CHANNELS;

struct AETHALOMETER_prv_data {
    INSTDISP_head head;
    NET_AETHALOMETER_Report rep;
    NET_AETHALOMETER_Status status;
    BOOL is_logging;
};

BOOL AETHALOMETER_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<AETHALOMETER_prv_data *>(private_data);
    NET_AETHALOMETER_Report &r = p->rep;
    r.start_time = -1.0;
    // AETHDISP_rank compares the wavelengths with MISSING_VALUE, so the marker must stand in the
    // array before the first report. With all seven missing the order comes out as 6, 5, 4, 3, 2,
    // 1, 0.
    for (double *a : {r.wavelengths, r.conc, r.attn, r.sz, r.sb, r.rz, r.rb})
        ROWTEXT_fill_missing(a, N);
    r.Q = r.fraction = MISSING_VALUE;
    // Members without an initialiser become zero, so have_comms starts false and the
    // no-communication notice is drawn until a status message sets it.
    p->status = {FALSE};
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 75, 11);
}

void AETHALOMETER_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<AETHALOMETER_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    if (!INSTDISP_begin_update(h))
        return;
    const NET_AETHALOMETER_Report &r = p->rep;
    int order[N];
    AETHDISP_rank(r.wavelengths, order);
    // The entries point into the stored report, and one `order` serves all seven rows, which keeps
    // a channel's values under its own wavelength.
    const struct { const char *label, *fmt; const double *values; } rows[] = {
        {"Chan (nm):", "  *~3.0f", r.wavelengths}, {"Conc (ng/m3):", "*~5.0f", r.conc},
        {"SZ:", " *~2.4f", r.sz},                   {"SB:", " *~2.4f", r.sb},
        {"RZ:", " *~2.4f", r.rz},                   {"RB:", " *~2.4f", r.rb},
        {"Atten:", " *~2.3f", r.attn},
    };
    int row = 1;
    for (const auto &v : rows) {
        INSTDISP_print(h, row, 1, v.label);
        // Column k starts at 16 + 8k, from 16 for k = 0 to 64 for k = 6. The fraction and flow row
        // reuses the positions 16, 24 and 32.
        for (int k = 0; k < N; ++k)
            INSTDISP_print(h, row, 16 + 8 * k, v.fmt, ROWTEXT_value(&v.values[order[k]]));
        ++row;
    }
    // The table fills rows 1 to 7, so the fixed rows 8 and 9 must move down if a quantity is
    // added.
    INSTDISP_print(h, 8, 1, "Fraction:");
    INSTDISP_print(h, 8, 16, " *~2.2f", r.fraction);
    INSTDISP_print(h, 8, 24, "  Flow:");
    INSTDISP_print(h, 8, 32, " *~2.2f", r.Q);
    if (!p->status.have_comms)
        INSTDISP_draw_nocomms(h, 9);
}

void AETHALOMETER_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<AETHALOMETER_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    // The chain stops at the first call that returns true; its result is not used.
    INSTDISP_take(&p->head, pm, MSG_AETHALOMETER_REPORT, &p->rep, sizeof p->rep) ||
        INSTDISP_take(&p->head, pm, MSG_AETHALOMETER_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_aethalometer = {
    sizeof(AETHALOMETER_prv_data), AETHALOMETER_init,      INSTDISP_head_cleanup,
    AETHALOMETER_update,           AETHALOMETER_msg_proc,  INSTDISP_head_keypress,
    nullptr,
};
