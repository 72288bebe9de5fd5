/* PID: a PID controller in the standard form, with limits on its terms and calibration
 * polynomials on its input and output.
 *
 *   e   = pv_cal(sp) - pv_cal(pv)                     error, in calibrated units
 *   i_val += e·dt / i          (i > 0; none when i is 0)
 *   d_val  = d·(e - e1) / dt   (0 when d is 0)
 *   g   = p, or -p for an inverse (reverse-acting) controller
 *   out = out_cal( clamp(g·e, P) + clamp(g·i_val, I) + clamp(g·d_val, D) )
 *
 * `i` and `d` are the integral and derivative times in seconds, as the tuning rules give them.
 * At rest (e = 0, no change) the output is out_cal(g·i_val), so presetting i_val = pv_cal(sp)/p
 * (negated for an inverse controller) starts the loop at an output of out_cal(pv_cal(sp)).
 * The limits bound each term's share of the sum; the integral is held at its limits, so it
 * never winds up beyond them. */
#ifndef KIV2_PID_H
#define KIV2_PID_H

#include "conf.h"
#include "consts.h"
#include "physunits.h"

typedef struct PID_params_s {
    double p, i, d;
} PID_params;

typedef struct PID_controller_s {
    FTIME last_itter;      /* time of the last process value; the caller keeps it */
    BOOL inverse;          /* reverse acting: a higher output lowers the process value */
    PID_params params;     /* gain, integral time (s), derivative time (s) */
    PHYSUNITS_poly pv_cal; /* calibrates the process value and the setpoint */
    PHYSUNITS_poly out_cal; /* turns the sum of the terms into the output */
    double i_val;          /* integral of the error over the integral time */
    double d_val;          /* derivative time times the error's rate of change */
    double e1;             /* previous error; missing after a reset */
    /* Least and greatest share of each term in the sum; the missing value: no limit. */
    double P_min, P_max, I_min, I_max, D_min, D_max;
    double out;            /* last output; missing before the first */
} PID_controller;

/* Reads the controller's settings from its program's subtree (keys in the README,
 * "Configuration reference": "P", "I", "D", "P;Min" ... "D;Max", "Inverse", "Cal;PV",
 * "Cal;Out"), resets it and starts `last_itter` at the current time. Absent keys keep their
 * defaults (gain 1, no integral, no derivative, no limits, no calibrations, direct acting).
 * A value that is not a number is reported on stderr and gives FALSE; the other keys are
 * still read. */
BOOL PID_control_build(PID_controller *c, const CONF_node *subtree);
/* One control step with process value `pv`, setpoint `sp` and `dt` seconds since the last
 * step; gives the output. The first step after a reset only takes the error as its
 * reference (no integral, no derivative), so a long pause before it cannot wind the integral
 * up. A step with dt not above 0 integrates and differentiates nothing. A missing process
 * value or setpoint changes nothing and gives the last output again. */
double PID_control_process(PID_controller *c, double pv, double sp, double dt);
/* Clears the integral, the derivative and the previous error. */
void PID_control_reset(PID_controller *c);

#endif
