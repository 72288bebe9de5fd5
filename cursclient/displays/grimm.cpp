/* The optical particle sizer display ("grimm"): the sizer's 31 channels as a graph or a table,
 * for the instantaneous counts, their running average or the last average, and a
 * housekeeping page from its last instant. It sends nothing to the client. */
#include "dispgen.h"

#include "sizedist.h"
#include "sizedist_rows.h"

namespace {

struct GRIMM_prv_data {
    SIZEDIST_record sd;
    NET_GRIMM_Avg avg;
    NET_GRIMM_Instant instant;
    NET_GRIMM_Status status;
    NET_GRIMM_Info info;
    NET_COMMON_CNC_Instant cin; /* the client's last count instant */
    BOOL is_logging;
};

struct GRIMM_family {
    static const int AVERAGE = MSG_GRIMM_AVERAGE, INSTANT = MSG_GRIMM_INSTANT,
                     INFO = MSG_GRIMM_INFO;
};

const int COLS = 54, ROWS = 22;

const SIZEDIST_column grimm_tabular_cols[3] = {
    {1, "    D", " (um)", "*~2.2f"},
    {9, "        dN", "   (cm^-3)", "   *~5.1f"},
    {19, "  cum N(D)", "   (cm^-3)", "   *~5.1f"},
};

/* The housekeeping page shows the last instant whatever distribution is chosen. */
void GRIMM_status_mode(void *pd)
{
    GRIMM_prv_data *p = static_cast<GRIMM_prv_data *>(pd);
    SIZEDIST_draw_status(&p->sd.head, "Housekeeping", GRIMM_housekeeping_rows(p->instant, p->cin));
}

const SIZEDIST_member GRIMM_member = {
    GRIMM_MAX_CHANNELS,
    {8, 1, 4, 20, COLS},
    "*~.1f",
    "*~5.1f",
    {grimm_tabular_cols, 3, 2, 16},
    sizedist::update_bins<GRIMM_prv_data>,
    sizedist::have_comms<GRIMM_prv_data>,
    GRIMM_status_mode,
    nullptr,
};

/* No period started, every channel missing. */
void channels_missing(NET_GRIMM_Avg &a)
{
    a.start_time = -1;
    outsidedisp::doubles_missing(&a, offsetof(NET_GRIMM_Avg, dN), offsetof(NET_GRIMM_Avg, N));
}

BOOL GRIMM_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    GRIMM_prv_data *p = static_cast<GRIMM_prv_data *>(private_data);
    channels_missing(p->avg);
    channels_missing(p->instant.running);
    NET_GRIMM_Instant &in = p->instant;
    outsidedisp::doubles_missing(&in, offsetof(NET_GRIMM_Instant, dN), offsetof(NET_GRIMM_Instant, N));
    in.loc = in.gf = in.batt = in.I_motor = in.zero_filter = in.cal = -1;
    in.sens[0] = in.sens[1] = in.sens[2] = -1;
    outsidedisp::doubles_missing(&p->info, 0, sizeof p->info);
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return SIZEDIST_init(&p->sd, &GRIMM_member, mps, COLS, ROWS);
}

void GRIMM_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    GRIMM_prv_data *p = static_cast<GRIMM_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = outsidedisp::own_type(&p->sd.head, pm);
    if (type < 0 || sizedist::keep_distribution<GRIMM_family>(p, pm, type))
        return;
    if (type == MSG_GRIMM_STATUS)
        outsidedisp::take(p->status, pm);
    else if (type == MSG_COMMON_CNC_INSTANT)
        outsidedisp::take(p->cin, pm);
    else
        INSTDISP_log_info(&p->sd.head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_grimm = {
    sizeof(GRIMM_prv_data),          GRIMM_init,
    sizedist::cleanup<GRIMM_prv_data>, sizedist::update<GRIMM_prv_data>,
    GRIMM_msg_proc,                  sizedist::keypress<GRIMM_prv_data>,
    nullptr,
};
