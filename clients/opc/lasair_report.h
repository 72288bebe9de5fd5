/* The Lasair counter's report blocks, judged as pure functions: the checksum, the model named
 * in the header line, the fields of the data line, and the bin concentrations. */
#ifndef KIV2_CLIENTS_LASAIR_REPORT_H
#define KIV2_CLIENTS_LASAIR_REPORT_H

#include "consts.h"
#include "net_ds/lasair.h"

/* Litres in a cubic foot: the counter reports its volume in ft^3 and its flow in ft^3/min. */
#define LASAIR_LITRES_PER_FT3 28.3168466

/* One model of the table of known models: its name and the lower bounds of its bins (um). */
typedef struct LASAIR_known_model_s {
    const char *model;
    double sizes[LASAIR_N_CHANNELS];
} LASAIR_known_model;

/* The table, in the order it is searched (so "1510" is found before "510"). */
extern const LASAIR_known_model g_lasair_known_models[];
extern const int g_lasair_n_known_models;

/* The row whose name equals `name` without regard to case; NULL when none does. */
const LASAIR_known_model *LASAIR_model_by_name(const char *name);
/* The first row whose name occurs anywhere in `header`; NULL when none does. */
const LASAIR_known_model *LASAIR_model_in_header(const char *header);

/* TRUE when the block (STX and ETX removed) ends in a hexadecimal token equal to the sum of
 * the character codes, each taken as a signed byte, of everything before the token (the
 * white space before it included). A block without such a token fails. */
BOOL LASAIR_checksum_ok(const char *block);

/* The values of one report; numbers the counter did not send as numbers are missing. */
typedef struct LASAIR_report_s {
    double sizes[LASAIR_N_CHANNELS]; /* of the model named in the header; missing when none */
    double sample_time;              /* s */
    double volume;                   /* litres */
    BOOL searching;
    int manifold;
    double counts[LASAIR_N_CHANNELS];
    double V_laser;
    double flow; /* L/min */
    double analog[4];
} LASAIR_report;

/* Parses a block whose checksum has been checked: the header line, then the data line with
 * at least 23 fields. FALSE (a bad report) for an empty block, a block of one line, or a
 * missing field. */
BOOL LASAIR_parse_block(const char *block, LASAIR_report *out);

/* A bin's concentration in cm^-3 from its count and the sample volume in litres; missing
 * when the count is missing or the volume is not a finite number above 0. */
double LASAIR_concentration(double count, double volume_litres);

#endif
