/* The optical particle counter display ("lasair"): the counter's eight channels as a graph or
 * a table, for the instantaneous counts, their running average or the last average, and a
 * housekeeping page from its last instant. It sends nothing to the client. */
#include "dispgen.h"

#include "sizedist.h"
#include "sizedist_rows.h"

namespace {

struct LASAIR_prv_data {
    SIZEDIST_record sd;
    NET_LASAIR_Avg avg;
    NET_LASAIR_Instant instant;
    NET_LASAIR_Status status;
    NET_LASAIR_Info info;
    BOOL is_logging;
};

struct LASAIR_family {
    static const int AVERAGE = MSG_LASAIR_AVERAGE, INSTANT = MSG_LASAIR_INSTANT,
                     INFO = MSG_LASAIR_INFO;
};

const int COLS = 34, ROWS = 22;

const SIZEDIST_column lasair_tabular_cols[3] = {
    {1, "     D", "  (um)", "*~3.2f"},
    {9, "        dN", "   (cm^-3)", " *~7.1f"},
    {19, "  cum N(D)", "   (cm^-3)", " *~7.1f"},
};

/* The housekeeping page shows the last instant whatever distribution is chosen. */
void LASAIR_status_mode(void *pd)
{
    LASAIR_prv_data *p = static_cast<LASAIR_prv_data *>(pd);
    SIZEDIST_draw_status(&p->sd.head, "Housekeeping", LASAIR_housekeeping_rows(p->instant));
}

/* Bars two columns wide, at 11 + 2i and 12 + 2i. */
const SIZEDIST_member LASAIR_member = {
    LASAIR_N_CHANNELS,
    {11, 2, 3, 20, COLS},
    "*~.2f",
    "*~6.1f",
    {lasair_tabular_cols, 3, 2, 16},
    sizedist::update_bins<LASAIR_prv_data>,
    sizedist::have_comms<LASAIR_prv_data>,
    LASAIR_status_mode,
    nullptr,
};

/* No period started, the channels and the flow missing. */
void channels_missing(NET_LASAIR_Avg &a)
{
    a.start_time = -1;
    a.Q = MISSING_VALUE;
    outsidedisp::doubles_missing(&a, offsetof(NET_LASAIR_Avg, dN), offsetof(NET_LASAIR_Avg, Q));
}

BOOL LASAIR_init(void *private_data, DISPLAY_common_params *, DISPLAY_match_params *mps, void *)
{
    LASAIR_prv_data *p = static_cast<LASAIR_prv_data *>(private_data);
    channels_missing(p->avg);
    channels_missing(p->instant.running);
    NET_LASAIR_Instant &in = p->instant;
    outsidedisp::doubles_missing(&in, offsetof(NET_LASAIR_Instant, N),
                                 offsetof(NET_LASAIR_Instant, manifold));
    outsidedisp::doubles_missing(&in, offsetof(NET_LASAIR_Instant, analog), sizeof in);
    in.manifold = -1;
    in.searching = FALSE;
    outsidedisp::doubles_missing(&p->info, 0, sizeof p->info);
    p->status.have_comms = FALSE;
    p->is_logging = TRUE;
    return SIZEDIST_init(&p->sd, &LASAIR_member, mps, COLS, ROWS);
}

void LASAIR_msg_proc(void *private_data, DISPLAY_common_params *, DISPLAY_msg_params *mp, void *)
{
    LASAIR_prv_data *p = static_cast<LASAIR_prv_data *>(private_data);
    const KIVMSG_proc_msg *pm = mp->pm;
    int type = outsidedisp::own_type(&p->sd.head, pm);
    if (type < 0 || sizedist::keep_distribution<LASAIR_family>(p, pm, type))
        return;
    if (type == MSG_LASAIR_STATUS)
        outsidedisp::take(p->status, pm);
    else
        INSTDISP_log_info(&p->sd.head, pm, &p->is_logging);
}

} // namespace

const DISPLAY_DECL DDCL_lasair = {
    sizeof(LASAIR_prv_data),          LASAIR_init,
    sizedist::cleanup<LASAIR_prv_data>, sizedist::update<LASAIR_prv_data>,
    LASAIR_msg_proc,                  sizedist::keypress<LASAIR_prv_data>,
    nullptr,
};
