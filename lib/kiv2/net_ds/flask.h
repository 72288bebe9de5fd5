/* FLASK family (104-107): the flask sampler's fill state and status, sent by kiv2.flask and
 * read by the console's flask window, and the window's two commands to it. Flasks are
 * indices 0 to 11 (flask 1 is index 0); enumerations travel as 4-byte integers. */
#ifndef KIV2_NET_DS_FLASK_H
#define KIV2_NET_DS_FLASK_H

#include "net_ds/netds.h"

#define FLASK_COUNT 12

/* The phase of a fill. */
typedef enum NET_FLASK_FlaskState {
    FLASK_IDLE = 0,
    FLASK_FLUSH_MANIFOLD = 1,
    FLASK_FLUSH_FLASK = 2,
    FLASK_PRESSURIZE_FLASK = 3
} NET_FLASK_FlaskState;

/* MSG_FLASK_INFO. */
#define NET_FLASK_Info_FIELDS(F, S, SA) \
  F(INT, active_flask, 1, 0, "index 0 to 11 of the flask being filled; -1 for none") \
  F(INT, active_state, 1, 4, "phase of the fill, NET_FLASK_FlaskState") \
  F(A_FTIME, fill_times, 12, 8, "end of each flask's last fill; -1 when none since start") \
  F(A_DOUBLE, flows, 12, 104, "last flow read for each flask, L/min; 9.999e-99 when none") \
  F(A_DOUBLE, pressures, 12, 200, "last pressure read for each flask, psia; 9.999e-99 when none")

/* MSG_FLASK_STATUS. */
#define NET_FLASK_Status_FIELDS(F, S, SA) \
  F(STRING, sernum, 32, 0, "the device's serial-number line, at most 31 characters") \
  F(BOOL, have_comms, 1, 32, "the device answers")

/* MSG_FLASK_START_SAMPLE. */
#define NET_FLASK_StartSample_FIELDS(F, S, SA) \
  F(INT, sample, 1, 0, "index 0 to 11 of the flask to fill")

#define NET_DS_FLASK(D) \
  D(NET_FLASK_Info, 296, "flask sampler fill state") \
  D(NET_FLASK_Status, 33, "flask sampler status") \
  D(NET_FLASK_StartSample, 4, "flask to fill")

NETDS_DECLARE_FAMILY(NET_DS_FLASK)

#endif
