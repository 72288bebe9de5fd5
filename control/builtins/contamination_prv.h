/* The private record of one contamination and bypass instance, shared by the builtin's two
 * units: the reading of its entry (contamination_conf.cpp) and its states and messages
 * (contamination.cpp). The registry allocates it zero-filled. */
#ifndef KIV2_CONTROL_CONTAMINATION_PRV_H
#define KIV2_CONTROL_CONTAMINATION_PRV_H

#include "contamination.h"

#include "avg.h"
#include "conf.h"
#include "eventat.h"

/* When each broadcast of a state went out last: an active state is sent again at most once
 * a second, so that programs that start later learn it. */
typedef struct CONTAMINATION_sent {
    FTIME bypass, contam, flags; /* 147, 148, 149 */
    FTIME filter_bypass;         /* 95 / 102 with lock number 1 */
    FTIME filter_contam;         /* 95 / 102 with lock number 0 */
} CONTAMINATION_sent;

typedef struct CONTAMINATION_prv_data {
    FTIME spinup;                /* end of the start-up spin-up; -1 none or over */
    EVENTAT_event *spinup_event; /* ends it */
    double flush_time;           /* seconds of flush after a bypass or contamination ends */

    char chan_dp_neph_imp[32];
    double max_dp_neph_imp; /* not above 0: criterion off */
    BOOL impactor_bypass;   /* the pressure-drop criterion holds the bypass */

    LL_TYPE contam_sectors; /* of CONTAMINATION_sector */
    char chan_wind_d[32];
    CONTAMINATION_hold sector;

    char chan_wind_s[32];
    double min_wind_s; /* below 0: criterion off */
    CONTAMINATION_hold wind_s;

    char *cnc_tag_src; /* tag that selects the count sources; NULL: every source */
    double cnc_dirty, cnc_clean, cnc_risk;
    FTIME cnc_startup;       /* counts are ignored until then; -1 none */
    FTIME cnc_firstavg;      /* no count decision before then; -1 none */
    BOOL cnc_startup_done;   /* the start-up count lock is gone for good */
    CONTAMINATION_hold cnc;  /* the count criterion's lock and its delayed release */
    AVG_fixed cnc_avg;       /* the last "CNC;Samples" counts */
    BOOL cnc_enable;

    BOOL bypass_on_contam;
    BOOL bypass_filters_on_contam;

    LL_TYPE contam_locks; /* of CONTAMINATION_lock */
    unsigned short contam_flags; /* the flags word last sent; 0xFFFF before the first */
    BOOL contamed;
    FTIME contam_flush_until;

    LL_TYPE bypass_locks; /* of CONTAMINATION_lock */
    BOOL bypassed;
    FTIME bypass_flush_until;
    char *bypass_mask; /* the digital channels of the bypass output */

    BOOL started; /* post-init ran: the output follows the bypass state */
    CONTAMINATION_sent sent;
} CONTAMINATION_prv_data;

/* Reads the entry's keys (and "Global;SpinupTime" of the root) into `pd`, with the start
 * time `now`. FALSE only when memory runs out (reported). */
BOOL CONTAMINATION_read_conf(CONTAMINATION_prv_data *pd, CONF_node *root, CONF_node *local,
                             FTIME now);

#endif
