/* The private record of one humidograph instance, shared by the builtin's two units: the
 * reading of its entry (humidograph_conf.cpp) and its outputs and messages (humidograph.cpp).
 * The registry allocates it zero-filled. */
#ifndef KIV2_CONTROL_HUMIDOGRAPH_PRV_H
#define KIV2_CONTROL_HUMIDOGRAPH_PRV_H

#include "humidograph.h"

#include "conf.h"

#include <vector>

namespace control_humidograph {

typedef struct HUMIDOGRAPH_prv_data {
    FTIME output_change_time;    /* time of the last apply; -1 before the first */
    HUMIDOGRAPH_setpoint sp_output;    /* what the outputs were last set to */
    HUMIDOGRAPH_setpoint sp_last;      /* the schedule's setpoint, merged from every entry taken */
    HUMIDOGRAPH_setpoint sp_idle;      /* applied while scanning is off */
    HUMIDOGRAPH_setpoint sp_init;      /* applied during the start-up period */
    HUMIDOGRAPH_setpoint sp_spancheck; /* applied while a span check runs */
    BOOL scanning;               /* the schedule drives the outputs */
    BOOL startup;                /* the start-up period is running */
    double startup_time;         /* its length */
    LL_TYPE spancheck_locks;     /* of HUMIDOGRAPH_spanchecklock */
    BOOL spancheck_scanning;     /* the scanning state to restore after the last span check */
    char chan_flow[32];          /* analyser flow channel; "" no low-flow check */
    double flow_shutoff;         /* minimum analyser flow; not above 0: no check */
    FTIME flow_check_time;       /* the low-flow check waits until then */
    char chan_a[32], chan_b[32], chan_pump[32]; /* analog outputs; "" none */
    char *range_mask;            /* the pump range's digital channels; "" none */
    BOOL bad_reported;           /* a setpoint from the bus with unusable fields was reported */
} HUMIDOGRAPH_prv_data;

/* One schedule entry: its offset into the hour and its setpoint. */
typedef struct HUMIDOGRAPH_entry {
    double offset;
    HUMIDOGRAPH_setpoint sp;
} HUMIDOGRAPH_entry;

/* Reads the entry's keys into `pd` and its schedule into `schedule`, in configuration order.
 * FALSE only when memory runs out (reported). */
BOOL HUMIDOGRAPH_read_conf(HUMIDOGRAPH_prv_data *pd, CONF_node *local,
                           std::vector<HUMIDOGRAPH_entry> *schedule);

} // namespace control_humidograph

#endif
