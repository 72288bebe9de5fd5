/* The one-wavelength PSAP photometer display ("psap"): the outside client's latest reading
 * in one column, its comms and filter-change state, and the filter-change command. */
#include "dispgen.h"
#include "psap_logic.h"
#include "psapdisp.h"

namespace {

struct PSAP_family {
    typedef NET_PSAP_Instant Instant;
    typedef NET_PSAP_FilterStatus FilterStatus;
    typedef NET_PSAP_Status Status;
    enum {
        FILTERSTATUS = MSG_PSAP_FILTERSTATUS,
        INSTANT = MSG_PSAP_INSTANT,
        STATUS = MSG_PSAP_STATUS,
        SETFILTERSTATUS = MSG_PSAP_SETFILTERSATUS,
        COLS = 28,
        ROWS = 14,
    };
    static constexpr const char *SET_DSNAME = "NET_PSAP_FilterStatus";
    static void init_instant(Instant &in)
    {
        in.start_time = in.bap = in.bap_I = in.tr = in.trc = in.Q_slpm = in.I = in.dI =
            in.bapG_avg_avg = in.bapG_avg_stddev = in.smoothed_tr = in.smoothed_Q_slpm =
                in.smoothed_I_sam = in.smoothed_I_sam_rsd = in.smoothed_I_ref =
                    in.smoothed_I_ref_rsd = MISSING_VALUE;
        in.I_sample = in.I_reference = 0;
    }
    static std::vector<std::string> rows(const Instant &in) { return PSAP_rows(in); }
};

} // namespace

const DISPLAY_DECL DDCL_psap = psapdisp::decl<PSAP_family>();
