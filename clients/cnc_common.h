/* The particle counter family's shared code: the number concentration from counts, the sample
 * flow key and its check, the flow unit conversions. Every counter client uses it. */
#ifndef KIV2_CLIENTS_CNC_COMMON_H
#define KIV2_CLIENTS_CNC_COMMON_H

#include "conf.h"
#include "consts.h"

/* The sample flow of the counters without a flow of their own: 1.415 L/min in cm^3/s. */
#define CNC_DEFAULT_Q_CC_S 23.58333333
/* The key of the sample flow, relative to the client's subtree. */
#define CNC_KEY_Q_CC_S "Q_cnc_cc_s"

/* N = counts / (seconds * flow), in cm^-3; the missing value when the counting time or the
 * flow is not above 0 (or a value is not finite), since such a reading is no sample. */
double CNC_concentration(double counts, double seconds, double q_cc_s);

/* Flows the instruments give in L/min, turned into cm^3/s, and back for display. */
double CNC_lpm_to_ccs(double lpm);
double CNC_ccs_to_lpm(double ccs);

/* The sample flow of "Q_cnc_cc_s" below `local`, or `default_q` when the key is absent.
 * FALSE when the value is not wholly a finite number above 0: a flow of no number would make
 * every concentration huge and trip the station's contamination. */
BOOL CNC_read_flow(const CONF_node *local, double default_q, double *q_cc_s);

#endif
