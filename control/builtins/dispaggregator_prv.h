/* The private record of one display aggregator instance, shared by the builtin's two units:
 * the reading of its entry (dispaggregator_conf.cpp) and its inputs and broadcast
 * (dispaggregator.cpp). The registry allocates it zero-filled. */
#ifndef KIV2_CONTROL_DISPAGGREGATOR_PRV_H
#define KIV2_CONTROL_DISPAGGREGATOR_PRV_H

#include "dispaggregator.h"

#include "conf.h"
#include "eventat.h"

/* The boxcars of the summary and of the nephelometer's quantities. */
#define DISPAGGREGATOR_N_BOXCARS 18
#define DISPAGGREGATOR_N_NEPH 11

typedef struct DISPAGGREGATOR_prv_data {
    char tag_cncc[32];
    DISPAGGREGATOR_boxcar cncc;
    char tag_cnca[32];
    DISPAGGREGATOR_boxcar cnca;
    char tag_psap[32];
    DISPAGGREGATOR_boxcar bap[3];
    char tag_neph[32];
    DISPAGGREGATOR_boxcar bsp[3], bbsp[3];
    DISPAGGREGATOR_boxcar alphaGR, alphabGR, neph_P, neph_T, neph_RH;
    char chan_wind_s[32], chan_wind_d[32];
    DISPAGGREGATOR_boxcar wind_s, wind_d;
    unsigned int n_avg;     /* boxcar length */
    char station[32];       /* station code in capitals */
    EVENTAT_event *ev_broadcast;
} DISPAGGREGATOR_prv_data;

/* Reads the entry's keys (and "Disk;StationID" of the root) into `pd`. */
void DISPAGGREGATOR_read_conf(DISPAGGREGATOR_prv_data *pd, CONF_node *root, CONF_node *local);

#endif
