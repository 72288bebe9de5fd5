/* The three-wavelength PSAP photometer display ("psap3"): the outside client's latest
 * reading per colour, its comms and filter-change state, and the filter-change command. */
#include "dispgen.h"
#include "psap_logic.h"
#include "psapdisp.h"

namespace {

struct PSAP3_family {
    typedef NET_PSAP3_Instant Instant;
    typedef NET_PSAP3_FilterStatus FilterStatus;
    typedef NET_PSAP3_Status Status;
    enum {
        FILTERSTATUS = MSG_PSAP3_FILTERSTATUS,
        INSTANT = MSG_PSAP3_INSTANT,
        STATUS = MSG_PSAP3_STATUS,
        SETFILTERSTATUS = MSG_PSAP3_SETFILTERSATUS,
        COLS = 58,
        ROWS = 14,
    };
    static constexpr const char *SET_DSNAME = "NET_PSAP3_FilterStatus";
    static void init_instant(Instant &in) { outsidedisp::all_missing(in); }
    static std::vector<std::string> rows(const Instant &in) { return PSAP3_rows(in); }
};

} // namespace

const DISPLAY_DECL DDCL_psap3 = psapdisp::decl<PSAP3_family>();
