/* GENERICPID family (108-118): the PID controller client's loop state and the console's
 * requests to it (setpoint, gains and limits, reset, relay tuning). Enumerations travel as
 * 4-byte integers. */
#ifndef KIV2_NET_DS_GENERICPID_H
#define KIV2_NET_DS_GENERICPID_H

#include "net_ds/netds.h"

/* These values travel in the state field of NET_GENERICPID_TuningSatus. That field is an INT and
   not this type, because the language leaves the size of an enum to the compiler. The numbers are
   part of the message format: inserting a state in the middle would change what the other side
   reads. */
typedef enum NET_GENERICPID_TuningState {
    /* Zero means no tuning, so a zero-filled status reads as idle. */
    GENERICPID_NOTTUNING = 0,
    GENERICPID_WAIT_BASE_STABLITY = 1,
    GENERICPID_WAIT_HIGH_STABLITY = 2,
    /* From here on the run and run_max fields have to be read together with the state, since they
       count the cycles of the current phase and not of the whole tuning. */
    GENERICPID_DOWNWARD_PRIME = 3,
    GENERICPID_UPWARD_PRIME = 4,
    GENERICPID_DOWNWARD = 5,
    GENERICPID_UPWARD = 6
} NET_GENERICPID_TuningState;

/* The requester puts one of these into param_gen of NET_GENERICPID_TuningRequest. Whatever the
   rule, proposals come back in the same three-term NET_GENERICPID_Params, so a reader needs no
   separate layout for the PI and P forms. */
typedef enum NET_GENERICPID_TuningParamGenType {
    /* Zero is a real rule and not "none": a request whose param_gen was left at zero selects this
       one. */
    GENERICPID_TUNE_TLC_PID = 0,
    GENERICPID_TUNE_TLC_PI = 1,
    GENERICPID_TUNE_ZN_PID = 2,
    GENERICPID_TUNE_ZN_PI = 3,
    GENERICPID_TUNE_ZN_P = 4
} NET_GENERICPID_TuningParamGenType;

/* Gains, or the limits of the three terms. */
#define NET_GENERICPID_Params_FIELDS(F, S, SA) \
  F(DOUBLE, p, 1, 0, "proportional gain, or the limit of the P term") \
  F(DOUBLE, i, 1, 8, "integral time (s), or the limit of the I term") \
  F(DOUBLE, d, 1, 16, "derivative time (s), or the limit of the D term")

/* MSG_GENERICPID_SET, MSG_GENERICPID_SETPOINT. */
#define NET_GENERICPID_Setpoint_FIELDS(F, S, SA) \
  F(DOUBLE, sp, 1, 0, "setpoint; 9.999e-99 stops control")

/* MSG_GENERICPID_INSTANT. */
#define NET_GENERICPID_Instant_FIELDS(F, S, SA) \
  F(FTIME, start_time, 1, 0, "time of sending") \
  F(DOUBLE, pv, 1, 8, "process value") \
  F(DOUBLE, out, 1, 16, "output") \
  F(DOUBLE, i_val, 1, 24, "integral term; missing while tuning") \
  F(DOUBLE, d_val, 1, 32, "derivative term; missing while tuning")

/* MSG_GENERICPID_SET_PARMS; part of MSG_GENERICPID_INFO. */
#define NET_GENERICPID_ControllerParams_FIELDS(F, S, SA) \
  S(NET_GENERICPID_Params, params, 0, "gains") \
  S(NET_GENERICPID_Params, min, 24, "lower limits of the P, I and D terms; missing: none") \
  S(NET_GENERICPID_Params, max, 48, "upper limits of the P, I and D terms; missing: none")

/* MSG_GENERICPID_INFO. */
#define NET_GENERICPID_Info_FIELDS(F, S, SA) \
  F(STRING, chan_pv, 32, 0, "process-value channel") \
  F(STRING, chan_out, 32, 32, "output channel") \
  S(NET_GENERICPID_ControllerParams, params, 64, "gains and limits")

/* MSG_GENERICPID_TUNING_RESULTS. */
#define NET_GENERICPID_TuningResults_FIELDS(F, S, SA) \
  S(NET_GENERICPID_Params, params, 0, "mean of the proposed gains") \
  S(NET_GENERICPID_Params, stddev, 24, "standard deviations of the proposed gains")

/* MSG_GENERICPID_TUNING_INSTANT. */
#define NET_GENERICPID_TuningInstant_FIELDS(F, S, SA) \
  F(DOUBLE, pv_stddev, 1, 0, "standard deviation of the stability window") \
  S(NET_GENERICPID_TuningResults, current, 8, "proposals so far") \
  S(NET_GENERICPID_Params, last, 56, "proposal of the last cycle")

/* MSG_GENERICPID_TUNING_START. */
#define NET_GENERICPID_TuningRequest_FIELDS(F, S, SA) \
  F(UINT, stablity_samples, 1, 0, "process values in the stability window") \
  F(DOUBLE, stablity_stddev, 1, 4, "largest standard deviation of the window at rest") \
  F(UINT, num_runs, 1, 12, "measured cycles") \
  F(UINT, num_prime, 1, 16, "priming cycles") \
  F(DOUBLE, start_out, 1, 20, "base output") \
  F(DOUBLE, output_amp, 1, 28, "relay amplitude") \
  F(INT, param_gen, 1, 36, "tuning rule, NET_GENERICPID_TuningParamGenType")

/* MSG_GENERICPID_TUNING_STATUS. */
#define NET_GENERICPID_TuningSatus_FIELDS(F, S, SA) \
  F(INT, state, 1, 0, "tuning state, NET_GENERICPID_TuningState") \
  F(UINT, run, 1, 4, "cycles done in this phase") \
  F(UINT, run_max, 1, 8, "cycles requested in this phase")

/* A structure comes after those it embeds: the gains before the controller parameters, these
   before the info, and the tuning results before the tuning step. The tuning step shows the sum: 8
   for pv_stddev, 48 for the results and 24 for the last proposal give 80. The request places a
   DOUBLE at offset 4, straight after a 4-byte count, so 8-byte values are not aligned to 8 here;
   doing so would push its size beyond 40. */
#define NET_DS_GENERICPID(D) \
  D(NET_GENERICPID_Params, 24, "PID gains or term limits") \
  D(NET_GENERICPID_Setpoint, 8, "PID setpoint") \
  D(NET_GENERICPID_Instant, 40, "PID loop step") \
  D(NET_GENERICPID_ControllerParams, 72, "PID gains and limits") \
  D(NET_GENERICPID_Info, 136, "PID channels, gains and limits") \
  D(NET_GENERICPID_TuningResults, 48, "PID tuning proposals") \
  D(NET_GENERICPID_TuningInstant, 80, "PID tuning step") \
  D(NET_GENERICPID_TuningRequest, 40, "PID tuning request") \
  D(NET_GENERICPID_TuningSatus, 12, "PID tuning state")

/* Four of the structures nest NET_GENERICPID_Params, directly or through another one, so a change
   to its three terms reaches the sizes of those as well. */
NETDS_DECLARE_FAMILY(NET_DS_GENERICPID)

#endif
