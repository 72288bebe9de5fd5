/* The rows of the "Bypass Status" window: what the averaging state means at a given time. */
#ifndef KIV2_CURSCLIENT_AVGSTATUS_LOGIC_H
#define KIV2_CURSCLIENT_AVGSTATUS_LOGIC_H

#include "net_ds/log.h"

#include <string>

/* A row and whether it is a warning (drawn in the warning colour). */
struct AVGSTATUS_row {
    std::string text;
    bool warn;
};

AVGSTATUS_row AVGSTATUS_bypass_row(const NET_LOG_AVG_Bypass &b, FTIME now);
AVGSTATUS_row AVGSTATUS_contam_row(const NET_LOG_AVG_Contamination &c, unsigned flags,
                                   FTIME now);
/* "" while no flush is announced beyond now. */
std::string AVGSTATUS_flush_row(const NET_LOG_AVG_Flush &f, FTIME now);
/* Whether a later flush announcement replaces the kept one (the latest end wins). */
bool AVGSTATUS_takes_flush(const NET_LOG_AVG_Flush &kept, const NET_LOG_AVG_Flush &next);

#endif
