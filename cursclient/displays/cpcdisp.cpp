/* The particle counter displays ("cpc_3010", "cpc_3022", "cpc_3703", "cpc_3775", "cpc_3781",
 * "cpc_3783", "cpc_bmi1710", "cpc_pulse"): one family of windows that keep the counter
 * client's last average, instant and status and draw them by the model's layout table. The
 * BMI 1710's window shows one of three readings, chosen with 'D' or its menu entry. None of
 * them sends anything. */
#include "dispgen.h"

#include "cpcdisp_logic.h"
#include "outsidedisp.h"

#include "net_ds/cpc3010.h"
#include "net_ds/cpc3022.h"
#include "net_ds/cpc3703.h"
#include "net_ds/cpc3775.h"
#include "net_ds/cpc3781.h"
#include "net_ds/cpc3783.h"
#include "net_ds/cpcbmi1710.h"
#include "net_ds/cpcpulse.h"
#include "netmsg.h"

#include <cstddef>

namespace {

/* A family: its three message structures and numbers, its layout, and whether it has views. */
template <class AvgT, class InstantT, class StatusT, int AVG_MSG, int INSTANT_MSG, int STATUS_MSG,
          const CPCDISP_model *MODEL, bool VIEWS>
struct Family {
    typedef AvgT Avg;
    typedef InstantT Instant;
    typedef StatusT Status;
    enum { AVERAGE = AVG_MSG, INSTANT = INSTANT_MSG, STATUS = STATUS_MSG };
    static const CPCDISP_model &model() { return *MODEL; }
    static constexpr bool views = VIEWS;
};

template <class F> struct Record {
    INSTDISP_head head; /* first: the menu finds the head at the record's address */
    typename F::Avg avg;
    typename F::Instant instant;
    typename F::Status status;
    int display_mode; /* the BMI 1710's view */
    BOOL is_logging;
};

/* An average: its start -1, its values missing. */
template <class T> void init_average(T &a)
{
    outsidedisp::all_missing(a);
    a.start_time = -1;
}

/* An instant, its integers (the liquid level, the fill count) 0: in the models with one
 * reading its doubles missing and its running average as an average; in the BMI 1710's both
 * readings as averages. */
template <class T> void init_instant(T &in)
{
    in = T{};
    if constexpr (requires { in.running; }) {
        outsidedisp::doubles_missing(&in, 0, offsetof(T, running));
        init_average(in.running);
    } else {
        in.start_time = -1;
        init_average(in.in);
        init_average(in.ra);
    }
}

/* The status's fields as the layout reads them: those the family lacks 0, `full` TRUE. */
template <class S> CPCDISP_data status_data(const S &s)
{
    CPCDISP_data d = {nullptr, nullptr, nullptr, s.have_comms, FALSE, 0, TRUE};
    if constexpr (requires { s.dip_error; })
        d.dip_error = s.dip_error;
    if constexpr (requires { s.flags; })
        d.flags = s.flags;
    if constexpr (requires { s.full; })
        d.full = s.full;
    return d;
}

/* The reading the BMI 1710's view shows (an unknown view shows the instantaneous one). */
template <class F> const void *view_reading(const Record<F> *p)
{
    if constexpr (F::views) {
        switch (p->display_mode) {
        case 1: return &p->instant.ra;
        case 2: return &p->avg;
        default: return &p->instant.in;
        }
    }
    return nullptr;
}

template <class F>
BOOL init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    init_average(p->avg);
    init_instant(p->instant);
    p->status = {};
    if constexpr (requires { p->status.full; })
        p->status.full = TRUE;
    p->display_mode = 0;
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, F::model().cols, F::model().rows);
}

void draw_piece(INSTDISP_head *h, const CPCDISP_piece &piece)
{
    WINDOW *w = h->win->win;
    wattrset(w, piece.look == CPCDISP_BLINK  ? INSTDISP_blink_attr()
                : piece.look == CPCDISP_WARN ? WINS_ATTR_WARN
                                             : WINS_ATTR_TEXT);
    if (piece.col == CPCDISP_CENTRED)
        WINS_center_string(h->win, piece.text.c_str(), piece.row);
    else if (h->win->cols - 1 > piece.col)
        WINS_put_text(h->win, piece.row, piece.col, piece.text.c_str(),
                      size_t(h->win->cols - 1 - piece.col));
    wattrset(w, WINS_ATTR_TEXT);
}

template <class F> void update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    if (!INSTDISP_begin_update(&p->head))
        return;
    CPCDISP_data d = status_data(p->status);
    d.avg = &p->avg;
    d.instant = &p->instant;
    d.reading = view_reading(p);
    for (const CPCDISP_piece &piece : CPCDISP_layout(F::model(), d))
        draw_piece(&p->head, piece);
}

template <class F>
void msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    using outsidedisp::take;
    switch (outsidedisp::own_type(&p->head, pm)) {
    case -1: break;
    case F::AVERAGE: take(p->avg, pm); break;
    case F::INSTANT: take(p->instant, pm); break;
    case F::STATUS: take(p->status, pm); break;
    default: INSTDISP_log_info(&p->head, pm, &p->is_logging); break;
    }
}

/* The view entry of the BMI 1710's menu: the next view, when the display is still there. */
template <class F>
void button_displaymode_close(CURSDIALOG_dialog *, void *dlg_user_data, CURSDIALOG_widget *,
                              void *, CURSDIALOG_button_action *act)
{
    act->close_dialog = TRUE;
    auto *p = static_cast<Record<F> *>(
        DISPLAY_privatedata_by_uid(*static_cast<const DWORD *>(dlg_user_data)));
    if (p)
        p->display_mode = CPCDISP_next_view(p->display_mode);
}

template <class F> void open_menu(void *private_data, DWORD uid)
{
    auto *p = static_cast<Record<F> *>(private_data);
    CURSDIALOG_dialog *dlg = INSTDISP_open_menu(&p->head, uid);
    if (dlg && F::views)
        CURSDIALOG_add_button(dlg, 1, 2, 0, 2, 'D', CPCDISP_view_label(p->display_mode),
                              button_displaymode_close<F>, nullptr, 0, 0);
}

template <class F>
BOOL keypress(void *private_data, DISPLAY_common_params *cps, DISPLAY_keypress *kp, void *)
{
    auto *p = static_cast<Record<F> *>(private_data);
    if (INSTDISP_keypress(&p->head, p, kp->key, cps->uid, open_menu<F>))
        return TRUE;
    if (!F::views || !INSTDISP_focused(&p->head) || (kp->key != 'D' && kp->key != 'd'))
        return FALSE;
    p->display_mode = CPCDISP_next_view(p->display_mode);
    return TRUE;
}

template <class F> constexpr DISPLAY_DECL decl()
{
    return {sizeof(Record<F>), init<F>, INSTDISP_head_cleanup, update<F>, msg_proc<F>,
            keypress<F>, nullptr};
}

/* A family from its structures' and messages' common prefixes. */
#define FAMILY(NAME, AVG, DS, MSG, MODEL, VIEWS)                                               \
    typedef Family<AVG, DS##_Instant, DS##_Status, MSG##_AVERAGE, MSG##_INSTANT, MSG##_STATUS, \
                   &MODEL, VIEWS>                                                            \
        NAME;
FAMILY(CPC3010, NET_CPC_3010_Avg, NET_CPC_3010, MSG_CPC_3010, CPCDISP_3010, false)
FAMILY(CPC3022, NET_CPC_3022_Avg, NET_CPC_3022, MSG_CPC_3022, CPCDISP_3022, false)
FAMILY(CPC3703, NET_CPC_3703_Avg, NET_CPC_3703, MSG_CPC_3703, CPCDISP_3703, false)
FAMILY(CPC3775, NET_CPC_3775_Avg, NET_CPC_3775, MSG_CPC_3775, CPCDISP_3775, false)
FAMILY(CPC3781, NET_CPC_3781_Avg, NET_CPC_3781, MSG_CPC_3781, CPCDISP_3781, false)
FAMILY(CPC3783, NET_CPC_3783_Avg, NET_CPC_3783, MSG_CPC_3783, CPCDISP_3783, false)
FAMILY(CPC_BMI1710, NET_CPC_BMI1710_Reading, NET_CPC_BMI1710, MSG_CPC_BMI1710, CPCDISP_BMI1710, true)
FAMILY(CPCPULSE, NET_CPC_Pulse_Avg, NET_CPC_Pulse, MSG_CPC_PULSE, CPCDISP_PULSE, false)

} // namespace

const DISPLAY_DECL DDCL_cpc_3010 = decl<CPC3010>();
const DISPLAY_DECL DDCL_cpc_3022 = decl<CPC3022>();
const DISPLAY_DECL DDCL_cpc_3703 = decl<CPC3703>();
const DISPLAY_DECL DDCL_cpc_3775 = decl<CPC3775>();
const DISPLAY_DECL DDCL_cpc_3781 = decl<CPC3781>();
const DISPLAY_DECL DDCL_cpc_3783 = decl<CPC3783>();
const DISPLAY_DECL DDCL_cpc_bmi1710 = decl<CPC_BMI1710>();
const DISPLAY_DECL DDCL_cpc_pulse = decl<CPCPULSE>();
