/* Cut-point texts and output words (see cutpoints.h). */
#include "cutpoints.h"

#include "util.h"

namespace control_cutpoints {

// Turns a text into a cut and a cut into an output word, with no state and no I/O. Parsing yields
// only -1, 0 or 1, while the range check and the output word also accept 2.
CUTPOINTS_cutpoint CUTPOINTS_parse(const char *text, BOOL *plain)
{
    char field[65] = "";
    BOOL whole = UTIL_stringfield(text ? text : "", 0, ";,", field, sizeof field);
    CUTPOINTS_cutpoint c = {CUTPOINTS_NONE};
    if (field[0])
        c.val = UTIL_strcasecmp(field, "FINE") == 0 ? CUTPOINTS_FINE : CUTPOINTS_COARSE;
    if (plain)
        *plain = !field[0] || (whole && (c.val == CUTPOINTS_FINE ||
                                         UTIL_strcasecmp(field, "COARSE") == 0));
    return c;
}

BOOL CUTPOINTS_valid(int val)
{
    return val >= CUTPOINTS_NONE && val <= CUTPOINTS_FINE_SWITCH;
}

DWORD CUTPOINTS_output_bits(CUTPOINTS_cutpoint c)
{
    // None (-1) gives all ones too, so callers must rule it out first, as set_outputs does.
    return c.val == CUTPOINTS_COARSE ? 0 : 0xFFFFFFFFu;
}

} // namespace control_cutpoints
