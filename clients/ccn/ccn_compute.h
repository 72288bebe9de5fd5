/* The CCN client's pure computations: the setpoint text, the setpoint link's lines, the
 * schedule's initial choice, calibration steps and the model program's request. */
#ifndef KIV2_CLIENTS_CCN_COMPUTE_H
#define KIV2_CLIENTS_CCN_COMPUTE_H

#include "consts.h"
#include "netmsg.h"

#include <cstddef>

/* The setpoint as written: clamped to 0..99.99. */
double CCN_clamp_setpoint(double sp);
/* "%05.2f" of the clamped setpoint ("05.00"); `size` at least 8. */
void CCN_setpoint_text(double sp, char *out, size_t size);

/* A line of the setpoint link (terminator removed): digits, '.', digits, then optional
 * white space, no sign or leading blank, value 0 to 39.99. FALSE for anything else. */
BOOL CCN_tdma_value(const char *text, double *v);

/* Whether a schedule entry due at t in the hour starting at `hour` becomes the setpoint in
 * force at start, given the time `tl` of the entry chosen so far (-1: none). */
BOOL CCN_schedule_chosen(FTIME t, FTIME hour, FTIME tl);

/* The three fields dT, V and D of a calibration step's value (split at ';' or ','); a
 * missing or empty field gives the missing value. */
void CCN_parse_step(const char *value, double *dT, double *v, double *d);

/* The model program's inputs from an average that started at t: FALSE when a value is
 * missing or a flow is not above 0 (then `r` is untouched) or an input is out of the model's
 * range (then `r` holds the inputs). */
BOOL CCN_model_inputs(const NET_CCN_Avg *avg, FTIME t, NET_CCN_DMTModelResults *r);
/* The request line for `r`, with its line feed; `size` at least 128. */
void CCN_model_request(const NET_CCN_DMTModelResults *r, char *out, size_t size);

#endif
