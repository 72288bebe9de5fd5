/* The Lasair counter's report blocks (see lasair_report.h). */
#include "lasair_report.h"

#include "util.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Checks and decodes the counter's text blocks without keeping any state between calls. A block
// should first pass the checksum test and then go to the parser, which does not repeat it. The
// parser splits off the header line, looks in it for a model of this table to get the bin bounds,
// and reads the data line by field position, converting cubic feet to litres. The resulting counts
// and a volume in litres then give concentrations. Table order matters for the header search, as
// the first name found wins.
const LASAIR_known_model g_lasair_known_models[] = {
    {"1001", {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0}},
    {"110", {0.1, 0.15, 0.2, 0.25, 0.3, 0.5, 0.7, 1.0}},
    {"1510", {0.15, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0}},
    {"510", {0.15, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0}},
    {"210", {0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 3.0, 5.0}},
    {"101", {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0}},
    {"1002", {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0}},
    {"1003", {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0}},
    {"1004", {0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 2.0}},
};
const int g_lasair_n_known_models =
    int(sizeof g_lasair_known_models / sizeof g_lasair_known_models[0]);

namespace {

constexpr int FIELD_SIZE = 64;
const char DATA_DELIMS[] = " \t\n\r";

// The cast is needed because isspace is undefined for negative values, which a plain char above
// 127 can be.
BOOL space(char c)
{
    return isspace((unsigned char)c) != 0;
}

/* Field `n` of the data line as a number; FALSE when the line has no such field. */
BOOL number_field(const char *line, int n, double *value)
{
    char field[FIELD_SIZE];
    if (!UTIL_stringfield_consec(line, n, DATA_DELIMS, field, sizeof field))
        return FALSE;
    *value = UTIL_atofv(field);
    return TRUE;
}

// Unlike number_field, text that is not a number reads as 0 here instead of missing; FALSE still
// means that the field is absent.
BOOL int_field(const char *line, int n, int *value)
{
    char field[FIELD_SIZE];
    if (!UTIL_stringfield_consec(line, n, DATA_DELIMS, field, sizeof field))
        return FALSE;
    *value = atoi(field);
    return TRUE;
}

// A missing value is passed on unscaled, since multiplying the marker would make it look like a
// measurement. 0.5 ft^3 becomes about 14.16 litres.
double ft3_to_litres(double v)
{
    return UTIL_is_missing(v) ? v : v * LASAIR_LITRES_PER_FT3;
}

} // namespace

const LASAIR_known_model *LASAIR_model_by_name(const char *name)
{
    for (int i = 0; name && i < g_lasair_n_known_models; ++i)
        if (UTIL_strcasecmp(name, g_lasair_known_models[i].model) == 0)
            return &g_lasair_known_models[i];
    return nullptr;
}

const LASAIR_known_model *LASAIR_model_in_header(const char *header)
{
    for (int i = 0; header && i < g_lasair_n_known_models; ++i)
        if (strstr(header, g_lasair_known_models[i].model))
            return &g_lasair_known_models[i];
    return nullptr;
}

// Works backwards from the end: skips trailing white space, takes the last token as the checksum
// and sums all bytes before it. For "AB A3" the sum is 65 + 66 + 32 = 163, which is A3 in
// hexadecimal, so the block passes.
BOOL LASAIR_checksum_ok(const char *block)
{
    size_t end = block ? strlen(block) : 0;
    while (end > 0 && space(block[end - 1]))
        --end;
    size_t start = end;
    while (start > 0 && !space(block[start - 1]))
        --start;
    if (start == end || start == 0)
        return FALSE; /* no token, or nothing before it that it could sum */
    std::string token(block + start, end - start);
    char *stop = nullptr;
    // The whole token must be hexadecimal; if strtol stops early, as at the G of "A3G", the block
    // is refused.
    long sent = strtol(token.c_str(), &stop, 16);
    if (*stop != '\0')
        return FALSE;
    long sum = 0;
    for (size_t i = 0; i < start; ++i)
        sum += (signed char)block[i];
    return sum == sent;
}

BOOL LASAIR_parse_block(const char *block, LASAIR_report *out)
{
    if (!block)
        return FALSE;
    while (space(*block))
        ++block;
    // The header runs to the first line end. If the text stops there without one, no data line can
    // follow and the block is bad.
    size_t header_len = strcspn(block, "\n\r");
    if (*block == '\0' || block[header_len] == '\0')
        return FALSE;
    std::string header(block, header_len);
    const char *data = block + header_len;
    while (space(*data))
        ++data;
    if (*data == '\0')
        return FALSE;

    // An unknown model is no error: its bounds are missing and the counts are still used.
    const LASAIR_known_model *m = LASAIR_model_in_header(header.c_str());
    for (int i = 0; i < LASAIR_N_CHANNELS; ++i)
        out->sizes[i] = m ? m->sizes[i] : MISSING_VALUE;

    // Field numbers count from 0: the eight counts are fields 9 to 16 and the four analog values
    // 19 to 22, hence the need for 23 fields. On FALSE the report may be partly filled, so callers
    // must not use it.
    int searching;
    double volume_ft3, flow_ft3;
    if (!number_field(data, 2, &out->sample_time) || !number_field(data, 3, &volume_ft3) ||
        !int_field(data, 6, &searching) || !int_field(data, 7, &out->manifold) ||
        !number_field(data, 17, &out->V_laser) || !number_field(data, 18, &flow_ft3))
        return FALSE;
    for (int i = 0; i < LASAIR_N_CHANNELS; ++i)
        if (!number_field(data, 9 + i, &out->counts[i]))
            return FALSE;
    for (int i = 0; i < 4; ++i)
        if (!number_field(data, 19 + i, &out->analog[i]))
            return FALSE;
    out->searching = searching != 0;
    out->volume = ft3_to_litres(volume_ft3);
    out->flow = ft3_to_litres(flow_ft3);
    return TRUE;
}

double LASAIR_concentration(double count, double volume_litres)
{
    if (UTIL_is_missing(count) || !std::isfinite(count) || UTIL_is_missing(volume_litres) ||
        !std::isfinite(volume_litres) || volume_litres <= 0.0)
        return MISSING_VALUE;
    // A litre is 1000 cm^3: 500 particles in 2 litres give 500 / 2000 = 0.25 cm^-3.
    return count / (volume_litres * 1000.0);
}
