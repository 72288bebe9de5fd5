/* The model 3703 counter's reading lines (see cpc_3703_reply.h). */
#include "cpc_3703_reply.h"

#include "cnc_common.h"

#include <string>

// The number's end is marked by overwriting the character before the unit: "250 pt/cc" is read as
// "250.", and "850.5 pt/lt" as "850.50" with factor 0.001.
BOOL CPC3703_parse_line(const char *line, double *factor, double *reading)
{
    std::string text(line ? line : "");
    size_t unit = text.find("pt/cc");
    char mark = '.';
    *factor = 1.0;
    if (unit == std::string::npos) {
        unit = text.find("pt/lt");
        mark = '0';
        *factor = 0.001;
    }
    // At 0, unit - 1 below would wrap, since size_t is unsigned.
    if (unit == std::string::npos || unit == 0)
        return FALSE;
    text[unit - 1] = mark;
    text.resize(unit);
    *reading = UTIL_atofv(text.c_str());
    return TRUE;
}

double CPC3703_concentration(double factor, double reading, double q_cc_s)
{
    if (UTIL_is_missing(reading))
        return MISSING_VALUE;
    // A sample flow of half CNC_DEFAULT_Q_CC_S doubles the reading.
    return factor * CNC_DEFAULT_Q_CC_S / q_cc_s * reading;
}
