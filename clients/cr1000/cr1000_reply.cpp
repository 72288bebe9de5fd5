/*
 * Takes the logger's replies apart and builds its output word, using only the arguments and
 * keeping no state between calls.
 */
#include "cr1000_reply.h"

#include "util.h"

#include <cstring>

BOOL CR1000_error_text(const char *reply, char *text, size_t size)
{
    if (strncmp(reply, "ERR", 3) != 0)
        return FALSE;
    // "ERR,busy" gives "busy"; a bare "ERR," has length 4 and gets the fallback.
    UTIL_strncpynt(text, strlen(reply) > 4 ? reply + 4 : "Error response without message", size);
    return TRUE;
}

BOOL CR1000_parse_poll(const char *reply, int n_used, CR1000_poll *out)
{
    if (strncmp(reply, "STA,", 4) != 0)
        return FALSE;
    char field[32];
    for (int i = 0; i < CR1000_MAX_AI; ++i) {
        // Fields count from 0: input 0 is field 2, input 31 field 33. Unused inputs must still be
        // present.
        if (!UTIL_stringfield(reply, 2 + i, ",", field, sizeof field))
            return FALSE;
        if (i < n_used)
            out->ai[i] = UTIL_atofv(field);
    }
    if (!UTIL_stringfield(reply, 34, ",", field, sizeof field))
        return FALSE;
    out->psu_volts = UTIL_atofv(field);
    if (!UTIL_stringfield(reply, 35, ",", field, sizeof field))
        return FALSE;
    out->temp = UTIL_atofv(field);
    return TRUE;
}

uint32_t CR1000_wire_word(uint32_t logical, const int *map, int ports)
{
    uint32_t wire = 0;
    // The second limit keeps the shift and the map index below 32.
    for (int p = 0; p < 8 * ports && p < 32; ++p)
        if ((logical >> map[p]) & 1u)
            wire |= 1u << p;
    return wire;
}
