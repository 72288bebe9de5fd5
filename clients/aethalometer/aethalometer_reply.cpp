/* The aethalometer's data line (see aethalometer_reply.h). */
#include "aethalometer_reply.h"

#include "util.h"

#include <string>
#include <vector>

namespace {

// Starts with one field and adds one per comma, so "a,,b" gives three fields, a trailing comma
// adds an empty last one, and an empty line still gives one.
std::vector<std::string> split_commas(const char *line)
{
    std::vector<std::string> fields(1);
    for (const char *p = line; *p; ++p) {
        if (*p == ',')
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    return fields;
}

double field_value(const std::string &f)
{
    if (f.empty() || f[0] == '"')
        return MISSING_VALUE;
    return UTIL_atofv(f.c_str());
}

} // namespace

void AETH_clear(AETH_values *v)
{
    v->Q = v->fraction = MISSING_VALUE;
    for (int c = 0; c < AETH_MAX_CHANNELS; ++c)
        v->conc[c] = v->attn[c] = v->sz[c] = v->sb[c] = v->rz[c] = v->rb[c] = MISSING_VALUE;
}

// The highest index read is E+6(n-1)+6 = 7n+2, hence one more field than that. Seven channels have
// E = 9 and a last index of 51, so 52 fields are needed.
int AETH_fields_needed(int n_channels)
{
    return 7 * n_channels + 3;
}

BOOL AETH_parse_line(const char *line, int n_channels, AETH_values *out)
{
    std::vector<std::string> f = split_commas(line);
    if (int(f.size()) < AETH_fields_needed(n_channels))
        return FALSE;
    const int E = n_channels + 2;
    AETH_values v;
    AETH_clear(&v);
    v.Q = field_value(f[E]);
    // E+5 is the one slot in the first channel's group of six that the loop below does not read.
    v.fraction = field_value(f[E + 5]);
    for (int c = 0; c < n_channels; ++c) {
        v.conc[c] = field_value(f[2 + c]);
        v.sz[c] = field_value(f[E + 6 * c + 1]);
        v.sb[c] = field_value(f[E + 6 * c + 2]);
        v.rz[c] = field_value(f[E + 6 * c + 3]);
        v.rb[c] = field_value(f[E + 6 * c + 4]);
        v.attn[c] = field_value(f[E + 6 * c + 6]);
    }
    *out = v;
    return TRUE;
}
