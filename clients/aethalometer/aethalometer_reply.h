/* The aethalometer's data line, judged as a pure function. */
#ifndef KIV2_CLIENTS_AETHALOMETER_REPLY_H
#define KIV2_CLIENTS_AETHALOMETER_REPLY_H

#include "consts.h"

#define AETH_MAX_CHANNELS 7

/* One line's values; entries of channels not in use hold the missing value. */
typedef struct AETH_values {
    double Q, fraction;
    double conc[AETH_MAX_CHANNELS], attn[AETH_MAX_CHANNELS];
    double sz[AETH_MAX_CHANNELS], sb[AETH_MAX_CHANNELS];
    double rz[AETH_MAX_CHANNELS], rb[AETH_MAX_CHANNELS];
} AETH_values;

/* Every value missing. */
void AETH_clear(AETH_values *v);

/* The fields a line of `n_channels` channels needs: 7n + 3. */
int AETH_fields_needed(int n_channels);

/* A line of fields separated by single commas (adjacent commas enclose an empty field). With
 * n channels and E = n + 2: concentrations in fields 2 .. n+1, the flow in E, the fraction in
 * E+5, and for channel c sample zero, sample intensity, reference zero and reference intensity
 * in E+6c+1 .. E+6c+4 and attenuation in E+6c+6. An empty field, or one that begins with a
 * double quote, gives the missing value. FALSE, with `out` untouched, when the line has fewer
 * fields than needed. */
BOOL AETH_parse_line(const char *line, int n_channels, AETH_values *out);

#endif
