/* The analog-input parser's pure parts: the escape rules of its configured texts, the
 * settings' readings, and the parse of one line into channel values. */
#ifndef KIV2_CLIENTS_AIN_SIMPLE_REPLY_H
#define KIV2_CLIENTS_AIN_SIMPLE_REPLY_H

#include "consts.h"

#include <string>

#define AIN_MAX_CHANNELS 64

/* The escapes of a configured text: "\;" gives ',', "\xHH" the byte HH (an 'x' without two
 * hexadecimal digits after it stays itself), "\n", "\r", "\s", "\t" line feed, carriage
 * return, blank and tab, a backslash before any other character that character, a backslash
 * at the end stays. A byte 0 from an escape ends the text. */
std::string AIN_process_escapes(const char *text);

/* A boolean setting: TRUE when it begins with 't' or 'T' or reads as a nonzero integer. */
BOOL AIN_conf_bool(const char *text);

/* A channel number of a "var" child: TRUE with the number when the text is wholly a decimal
 * integer (blanks around it allowed). */
BOOL AIN_channel_number(const char *text, int *channel);

/* How a line is split. */
typedef struct AIN_parser {
    std::string delims = " \t\r\n";
    BOOL consecutive = TRUE;  /* a run of delimiters counts as one */
    BOOL skip_leading = TRUE; /* delimiters at the line's start are skipped */
    int skip_chars = 0;       /* characters skipped at the line's start */
    int start_field = 0;      /* field of channel 0 */
    int n_channels = 1;
} AIN_parser;

/* The values of channels 0 .. n_channels-1 of `line` into `values`; a field of nothing but
 * double quotes and white space gives the missing value. FALSE, with `values` untouched, for
 * a bad line: too short for the skipped characters, empty after leading delimiters, lacking a
 * channel's field, or with a field of 64 characters or more. */
BOOL AIN_parse_line(const AIN_parser *p, const char *line, double *values);

#endif
