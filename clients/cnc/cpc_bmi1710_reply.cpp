/* The BMI 1710 counter's status report (see cpc_bmi1710_reply.h). */
#include "cpc_bmi1710_reply.h"

#include "util.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t WORD_SIZE = 64;

/* A label and the factor its value is multiplied by, in the order of the quantities. */
const struct {
    const char *label;
    // A "CONDP=" word of 250 becomes 100, and a "SMPFL=" word of 1500 becomes 1.5.
    double factor;
} LABELS[BMI_QUANTITIES] = {
    {"CONCN=", 1.0},       {"OPTCT=", 1.0}, {"OPTCP=", 1 / 2.0}, {"CONDT=", 1.0},
    {"CONDP=", 1 / 2.5},   {"SATTT=", 1.0}, {"SATTP=", 1 / 2.0}, {"SATBT=", 1.0},
    {"SATBP=", 1 / 2.0},   {"SATFL=", 0.001}, {"SATFP=", 1 / 2.0}, {"SMPFL=", 0.001},
    {"INLTT=", 1.0},
};

} // namespace

// Each call scans from the first word again, so labels may come in any order; a null line gives
// FALSE.
BOOL BMI_extract_label(const char *line, const char *label, char *out, size_t size)
{
    size_t n = strlen(label);
    for (int i = 0; line && UTIL_stringfield_consec(line, i, " \t\n\r", out, size); ++i) {
        if (strncasecmp(out, label, n) == 0) {
            // The two ranges overlap, hence memmove; the extra byte carries the terminator, so
            // "concn=1234" leaves "1234".
            memmove(out, out + n, strlen(out + n) + 1);
            return TRUE;
        }
    }
    return FALSE;
}

int BMI_parse_line(const char *line, double values[BMI_QUANTITIES], unsigned *found,
                   int *fill_count, BOOL *have_fill)
{
    char word[WORD_SIZE];
    int hits = 0;
    *found = 0;
    // Entries whose bit stays clear are left unwritten, so callers must test `*found` first.
    for (int q = 0; q < BMI_QUANTITIES; ++q) {
        if (!BMI_extract_label(line, LABELS[q].label, word, sizeof word))
            continue;
        double v = UTIL_atofv(word);
        // Scaling the missing value could turn it into a number no longer recognised as missing.
        values[q] = UTIL_is_missing(v) ? v : v * LABELS[q].factor;
        *found |= 1u << q;
        ++hits;
    }
    *have_fill = BMI_extract_label(line, "FILLC=", word, sizeof word);
    // Without the word the caller's earlier count stands.
    if (*have_fill)
        *fill_count = atoi(word);
    return hits;
}
