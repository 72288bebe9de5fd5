/* PHYSUNITS: calibration polynomials read from configuration texts and applied to readings. */
#ifndef KIV2_PHYSUNITS_H
#define KIV2_PHYSUNITS_H

#include "consts.h"

#define PHYSUNITS_MAX_COEFFS 16

/* c[0] + c[1]·x + c[2]·x² + ... with `n` coefficients. A polynomial with no coefficients (an
 * empty text, or a zeroed struct) is the identity: no calibration leaves a value as it is. */
typedef struct PHYSUNITS_poly_s {
    int n;
    double c[PHYSUNITS_MAX_COEFFS];
} PHYSUNITS_poly;

/* Reads comma-separated coefficients, constant first ("0.5,1.05"); blanks around each are
 * allowed. NULL or a blank text gives the identity. A text with a field that is not a finite
 * number, or with more than PHYSUNITS_MAX_COEFFS fields, is reported on stderr and gives
 * FALSE and the identity. */
BOOL PHYSUNITS_buildpoly(PHYSUNITS_poly *p, const char *text);
/* p(x); the missing value (or anything not finite) stays missing. */
double PHYSUNITS_applypoly(const PHYSUNITS_poly *p, double x);
/* A volume measured over `seconds` at a flow in units per minute, corrected by the flow
 * calibration p: the integral over the sample of p(Q) dt, taking the flow as steady for the
 * terms above the first power:
 *     c0·seconds/60 + volume·(c1 + c2·flow + c3·flow² + ...)
 * Exact for a linear calibration whatever the flow did. Missing when the volume is missing,
 * or when a term that needs the time or the flow finds it missing. */
double PHYSUNITS_applypoly_integrated(const PHYSUNITS_poly *p, double volume, double seconds,
                                      double flow);
/* Back to the identity. */
void PHYSUNITS_freepoly(PHYSUNITS_poly *p);

#endif
