/* The UPS display ("bestups"): the latest report of the station's UPS: inverter and charger,
 * the AC values, the battery, frequency and temperature, and whether it is ready. */
#include "dispgen.h"
#include "instdisp.h"

#include "netmsg.h"

namespace {

struct BESTUPS_prv_data {
    // Must stay the first member: the display table hands the whole record's address straight to
    // the head's own cleanup and keypress functions.
    INSTDISP_head head;
    NET_BESTUPS_Parameters instant;
    NET_BESTUPS_Status status;
    BOOL is_logging;
};

BOOL BESTUPS_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    auto *p = static_cast<BESTUPS_prv_data *>(private_data);
    constexpr double M = MISSING_VALUE;
    // The values are positional and must follow the field order of the structure: the start,
    // eleven missing readings, then three switches. Until the first report arrives the window
    // therefore shows missing values, with inverter and charger OFF.
    p->instant = {-1.0, M, M, M, M, M, M, M, M, M, M, M, FALSE, FALSE, FALSE};
    p->status = {FALSE};
    p->is_logging = TRUE;
    return INSTDISP_init(&p->head, mps, 27, 13);
}

constexpr int VALUE_COL = 18;

void BESTUPS_update(void *private_data, DISPLAY_common_params *, void *)
{
    auto *p = static_cast<BESTUPS_prv_data *>(private_data);
    INSTDISP_head *h = &p->head;
    // Nothing may be drawn when this returns false, since the code below uses the head's window
    // without another check.
    if (!INSTDISP_begin_update(h))
        return;
    const NET_BESTUPS_Parameters &r = p->instant;
    // Eight entries starting at row 3 end at row 10. Row 11 belongs to the state line, so a ninth
    // entry would collide with it.
    const struct { const char *label; const char *fmt; double value; } rows[] = {
        {"AC volts in:", " *~3.1f", r.V_in},     {"AC volts out:", " *~3.1f", r.V_out},
        {"AC amps out:", " *~3.1f", r.I_out},    {"Output load VA:", "*~4.0f", r.VA_out},
        {"Battery amps:", " *~3.1f", r.I_batt},  {"Battery volts:", " *~3.1f", r.V_batt},
        {"AC frequency:", "  *~2.2f", r.freq},   {"UPS temp (C):", " *~3.1f", r.temp},
    };
    INSTDISP_print(h, 1, 1, "Inverter:");
    INSTDISP_print(h, 1, VALUE_COL, r.inverter ? "  ON" : " OFF");
    INSTDISP_print(h, 2, 1, "Charger:");
    INSTDISP_print(h, 2, VALUE_COL, r.charger ? "  ON" : " OFF");
    int row = 3;
    for (const auto &v : rows) {
        INSTDISP_print(h, row, 1, v.label);
        INSTDISP_print(h, row++, VALUE_COL, v.fmt, v.value);
    }
    // Lost communication takes precedence over readiness. Because ready starts FALSE, testing it
    // first would announce "NOT READY" before the UPS had reported at all. The last values stay on
    // screen in either case.
    if (!p->status.have_comms) {
        INSTDISP_draw_nocomms(h, 11);
    } else if (!r.ready) {
        wattrset(h->win->win, WINS_ATTR_WARN);
        WINS_center_string(h->win, "NOT READY", 11);
        // Restores the normal attribute so that later drawing in this window does not inherit the
        // warning colour.
        wattrset(h->win->win, WINS_ATTR_TEXT);
    }
}

void BESTUPS_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    auto *p = static_cast<BESTUPS_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    if (!INSTDISP_own_message(&p->head, pm))
        return;
    // The handlers are tried in order and the chain stops at the first that returns true, so the
    // logging handler sees only what neither take accepted. Each size must match the structure it
    // fills.
    INSTDISP_take(&p->head, pm, MSG_BESTUPS_INSTANT, &p->instant, sizeof p->instant) ||
        INSTDISP_take(&p->head, pm, MSG_BESTUPS_STATUS, &p->status, sizeof p->status) ||
        INSTDISP_log_info(&p->head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_bestups = {
    sizeof(BESTUPS_prv_data), BESTUPS_init,           INSTDISP_head_cleanup, BESTUPS_update,
    BESTUPS_msg_proc,         INSTDISP_head_keypress, nullptr,
};
