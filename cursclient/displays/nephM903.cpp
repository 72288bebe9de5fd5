/* The single-wavelength M903 nephelometer display ("nephM903"): the latest reading beside the
 * running average, the client's contact and the span-check phase on its status row; its menu
 * offers only the span check, which it refuses while the station is contaminated. */
#include "dispgen.h"
#include "nephview.h"
#include "rowtext.h"
#include "util.h"

#include <cstring>

namespace {

// The frame takes the outer rows and columns, which leaves rows 1 to 9 and 29 characters for text.
constexpr int COLS_ = 31, ROWS_ = 11;

struct NEPHM903_prv_data {
    NEPHVIEW_head head; /* first: the shared span-check workflow finds it there */
    NET_NEPHM903_Instant instant;
    NET_NEPHM903_Status status;
    BOOL is_logging;
};

// Leaves start_time alone; the caller sets it separately.
void missing_avg(NET_NEPHM903_Avg &a)
{
    a.bspg = a.greenref = a.T_neph = a.RH_neph = a.T_inlet = a.RH_inlet = a.P = MISSING_VALUE;
}

double per_Mm(double v)
{
    // Missing stays missing; a reading of 2.5e-5 becomes 25.0.
    return UTIL_is_missing(v) ? v : v * 1e6;
}

void NEPHM903_open_menu(void *private_data, DWORD uid)
{
    NEPHM903_prv_data *p = static_cast<NEPHM903_prv_data *>(private_data);
    // No menu comes back when it could not be opened, and then there is nothing to add entries to.
    CURSDIALOG_dialog *menu = INSTDISP_open_menu(&p->head.inst, uid);
    if (menu)
        NEPHVIEW_add_menu_entries(&p->head, menu, 2, '2');
}

BOOL NEPHM903_init(void *private_data, DISPLAY_common_params *cps, DISPLAY_match_params *mps,
                   void *)
{
    NEPHM903_prv_data *p = static_cast<NEPHM903_prv_data *>(private_data);
    NET_NEPHM903_Instant &in = p->instant;
    // Until the first message arrives the window is drawn from these values, so they must be
    // marked missing rather than left as they were.
    in.start_time = MISSING_VALUE;
    in.bspg = in.greenref = in.T_neph = in.RH_neph = in.T_inlet = in.RH_inlet = in.P =
        MISSING_VALUE;
    missing_avg(in.running);
    in.running.start_time = -1;
    // Keeps "NO COMMS" on the status row until a status message says otherwise.
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    // Comes last because its result is the result of the whole start: it makes both windows and
    // lists the uid, and undoes its own work on failure.
    return NEPHVIEW_init(&p->head, mps, COLS_, ROWS_, cps->uid);
}

void NEPHM903_cleanup(void *private_data)
{
    NEPHVIEW_cleanup(&static_cast<NEPHM903_prv_data *>(private_data)->head);
}

void value_row(NEPHM903_prv_data *p, int row, const char *label, const char *fmt, double in,
               double avg)
{
    std::string r = label;
    // Offsets count from column 1, so the two values start at screen columns 13 and 22, under the
    // heads that the redraw places at the same offsets.
    ROWTEXT_place(r, 12, ROWTEXT_alt(fmt, in));
    ROWTEXT_place(r, 21, ROWTEXT_alt(fmt, avg));
    WINS_put_text(p->head.inst.win, row, 1, r.c_str(), size_t(COLS_ - 2));
}

void NEPHM903_update(void *private_data, DISPLAY_common_params *, void *)
{
    NEPHM903_prv_data *p = static_cast<NEPHM903_prv_data *>(private_data);
    INSTDISP_head *h = &p->head.inst;
    if (h->win && h->win->visible) {
        INSTDISP_draw_frame(h);
        const NET_NEPHM903_Instant &in = p->instant;
        const NET_NEPHM903_Avg &ra = in.running;
        std::string heads;
        ROWTEXT_place(heads, 12, " Instant");
        ROWTEXT_place(heads, 21, " Average");
        WINS_put_text(h->win, 1, 1, heads.c_str(), size_t(COLS_ - 2));
        value_row(p, 2, "Bs (1/Mm):", " *~5.1f", per_Mm(in.bspg), per_Mm(ra.bspg));
        // The green reference is scaled by 1e6 just like the scattering above it.
        value_row(p, 3, "Green ref:", " *~5.1f", per_Mm(in.greenref), per_Mm(ra.greenref));
        value_row(p, 4, "T inlet (C):", "    *~2.1f", in.T_inlet, ra.T_inlet);
        value_row(p, 5, "RH inlet (%):", "    *~2.1f", in.RH_inlet, ra.RH_inlet);
        value_row(p, 6, "T neph (C):", "    *~2.1f", in.T_neph, ra.T_neph);
        value_row(p, 7, "RH neph (%):", "    *~2.1f", in.RH_neph, ra.RH_neph);
        value_row(p, 8, "P (hPa):", "  *~4.1f", in.P, ra.P);
        // Lost contact takes precedence over a running check, as both would write to row 9. With
        // contact and no check no text is put there.
        if (!p->status.have_comms) {
            INSTDISP_draw_nocomms(h, 9);
        } else if (NEPHVIEW_check_running(&p->head)) {
            // The short phase names are needed for the width: "F. AIR (INIT) UNTIL 12:00:00" has
            // 28 characters and the row holds 29.
            std::string s = std::string(NEPHVIEW_short_phase(p->head.sc_phase.phase)) +
                            " UNTIL " + NEPHVIEW_hms(p->head.sc_phase.next_time);
            WINS_put_text(h->win, 9, 1, s.c_str(), size_t(COLS_ - 2));
        }
    }
    // Stands outside the test above, because the span-check window can be on view while the main
    // window is hidden.
    NEPHVIEW_update_spancheck(&p->head);
}

void NEPHM903_msg_proc(void *private_data, DISPLAY_common_params *cps, DISPLAY_msg_params *mp,
                       void *)
{
    NEPHM903_prv_data *p = static_cast<NEPHM903_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    // TRUE means the message is dealt with or not for this display, including one without a header
    // or payload. What passes is the source's own, so the switch can use both pointers. Naming
    // contamination as the state type makes that flag, not the bypass, block a span check.
    if (NEPHVIEW_common_msg_proc(&p->head, pm, cps->curtime, MSG_LOG_AVG_CONTAMINATION,
                                 &p->is_logging))
        return;
    switch (int(pm->msg->msg)) {
    case MSG_NEPHM903_INSTANT: memcpy(&p->instant, pm->pds, sizeof p->instant); break;
    case MSG_NEPHM903_STATUS: memcpy(&p->status, pm->pds, sizeof p->status); break;
    default: break;
    }
}

BOOL NEPHM903_keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp,
                       void *)
{
    NEPHM903_prv_data *p = static_cast<NEPHM903_prv_data *>(private_data);
    // The whole record goes along as private data, because NEPHM903_open_menu casts it back to
    // this type.
    return NEPHVIEW_keypress(&p->head, p, kp->key, cps->uid, NEPHM903_open_menu);
}

} // namespace

const DISPLAY_DECL DDCL_nephM903 = {
    sizeof(NEPHM903_prv_data), NEPHM903_init, NEPHM903_cleanup, NEPHM903_update,
    NEPHM903_msg_proc, NEPHM903_keypress, nullptr,
};
