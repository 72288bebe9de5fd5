/* The housekeeping pages of the size-distribution displays, built as text so the layout is
 * tested without a terminal: each gives the rows from row 2 down, every one at column 1. */
#ifndef KIV2_CURSCLIENT_SIZEDIST_ROWS_H
#define KIV2_CURSCLIENT_SIZEDIST_ROWS_H

#include "net_ds/ccn.h"
#include "net_ds/common_cnc.h"
#include "net_ds/grimm.h"
#include "net_ds/lasair.h"

#include <string>
#include <vector>

/* The optical sizer's page: the total concentration of its last count instant, then the
 * flow, error code and housekeeping integers of its last instant message. */
std::vector<std::string> GRIMM_housekeeping_rows(const NET_GRIMM_Instant &in,
                                                 const NET_COMMON_CNC_Instant &cin);

/* The optical counter's page, from its last instant message. */
std::vector<std::string> LASAIR_housekeeping_rows(const NET_LASAIR_Instant &in);

/* The CCN counter's page from the reading `r` (the instantaneous reading, the running or the
 * last average, as the display's average mode chooses), the scanning state, the status and
 * the model's result. `stddev` is the T3-T1 standard deviation shown, which the instantaneous
 * reading takes from its running average. */
struct CCN_reading {
    double cnc, ss_setting, T1, T2, T3, T_sample, T_inlet, T_OPC, T_nafion, Q_sample, Q_sheath,
        P_sample, I_laser, V_fsm, stddev;
    int bin_number;
    unsigned stable_flag;
};
/* The reading of the last instant (0), its running average (1) or the last average (2). */
CCN_reading CCN_reading_of(const NET_CCN_Instant &in, const NET_CCN_Avg &avg, int am);
std::vector<std::string> CCN_housekeeping_rows(const CCN_reading &r, const NET_CCN_Scanning &sc,
                                               const NET_CCN_Status &st,
                                               const NET_CCN_DMTModelResults &model);
/* The last row: "RUNNING CALIBRATION", the next setpoint and its UTC time, or "NONE". */
std::string CCN_scanning_line(const NET_CCN_Scanning &sc, const NET_CCN_Status &st);

#endif
