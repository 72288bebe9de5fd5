/* The ORBA photometer's pure computations (see orba3w_compute.h). */
#include "orba3w_compute.h"

#include "util.h"

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the instrument's text into numbers and does the photometer's arithmetic on them.
// ORBA_parse_report splits a comma-separated line, reads its first eight values as hexadecimal or
// decimal text and passes the rest through ORBA_unpack_int. Readings then go through ORBA_sub and
// ORBA_ratio, which carry the missing value along instead of failing. backout_cal inverts a
// calibration polynomial, leaving the choice between several roots to pick_root. No state is kept
// between calls, so results depend on the arguments alone.
constexpr size_t FIELD_SIZE = 64;
const char LIST_DELIMS[] = ",;:";

// Infinities and NaN count as missing too, so a result that overflowed in one step is treated as
// missing by the next.
bool missing(double v)
{
    return UTIL_is_missing(v) || !std::isfinite(v);
}

unsigned hexchar_to_bits(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    return 0;
}

// Text without hexadecimal digits gives 0, so a blank field does not make the report bad.
unsigned long hex_field(const char *text)
{
    return strtoul(text, nullptr, 16);
}

/* The real parts of the roots of a x^3 + b x^2 + c x + d. Of the two signs of the square
 * root the one giving the larger |C| is taken, so that C is 0 only for a triple root. */
int cubic_real_roots(double a, double b, double c, double d, double *roots)
{
    using cd = std::complex<double>;
    // The arithmetic is complex because three real roots can need the square root of a negative
    // number. For x^3 - 6x^2 + 11x - 6, d0 is 3 and d1 is 0, so s is the square root of -108; the
    // roots still come out as 1, 2 and 3.
    cd d0 = b * b - 3 * a * c;
    cd d1 = 2 * b * b * b - 9 * a * b * c + 27 * a * a * d;
    cd s = std::sqrt(d1 * d1 - 4.0 * d0 * d0 * d0);
    cd plus = d1 + s, minus = d1 - s;
    cd C = std::pow((std::abs(plus) >= std::abs(minus) ? plus : minus) / 2.0, 1.0 / 3.0);
    // Returning here also avoids the divisions by C below.
    if (std::abs(C) == 0) {
        roots[0] = -b / (3 * a);
        return 1;
    }
    const cd i(0, 1), r3(std::sqrt(3.0), 0);
    cd x[3] = {-(b + C + d0 / C) / (3 * a),
               -b / (3 * a) + (1.0 + i * r3) * C / (6 * a) + (1.0 - i * r3) * d0 / (6 * a * C),
               -b / (3 * a) + (1.0 - i * r3) * C / (6 * a) + (1.0 + i * r3) * d0 / (6 * a * C)};
    // Rounding can leave a real root with a tiny imaginary part, hence the tolerance. The count
    // may be 0, which the caller has to handle.
    int n = 0;
    for (const cd &r : x)
        if (std::fabs(r.imag()) <= 1e-10)
            roots[n++] = r.real();
    return n;
}

bool nonzero(double v)
{
    return !missing(v) && v != 0;
}

} // namespace

double ORBA_unpack_int(const char *word)
{
    while (*word && isspace((unsigned char)*word))
        ++word;
    // The loop below reads exactly eight characters, so a shorter word must be turned away first.
    if (strlen(word) < 8)
        return MISSING_VALUE;
    // Each digit shifts the earlier ones up by four bits. "3F800000" becomes the bits of 1.0.
    uint32_t bits = 0;
    for (int k = 0; k < 8; k++)
        bits = (bits << 4) | hexchar_to_bits(word[k]);
    float f;
    memcpy(&f, &bits, sizeof f);
    return std::isfinite(f) ? double(f) : MISSING_VALUE;
}

ORBA_line_kind ORBA_parse_report(const char *line, ORBA_report *out)
{
    // Both type characters are tested in order, so an empty line or a lone "0" is never read past
    // its terminator.
    if (line[0] != '0')
        return ORBA_LINE_BAD;
    if (line[1] != '3')
        return ORBA_LINE_IGNORED;
    char f[ORBA_REPORT_FIELDS][FIELD_SIZE];
    // Starts at 1 because the type is already checked; f[0] stays unset and must not be used.
    for (int n = 1; n < ORBA_REPORT_FIELDS; n++)
        if (!UTIL_stringfield(line, n, ",", f[n], FIELD_SIZE))
            return ORBA_LINE_BAD;
    ORBA_report r;
    r.flags = WORD(hex_field(f[1]));
    r.etime = DWORD(hex_field(f[2]));
    r.filter_id = WORD(hex_field(f[3]));
    r.spot = WORD(hex_field(f[4]));
    r.Q = UTIL_atofv(f[5]);
    r.Qt = UTIL_atofv(f[6]);
    r.T_case = UTIL_atofv(f[7]);
    r.T = UTIL_atofv(f[8]);
    // Channel s takes four consecutive fields from 9 + 4s: channel 0 has 9 to 12, channel 9 has 45
    // to 48, the last index.
    for (int s = 0; s < ORBA_CHANNELS; s++) {
        r.ID[s] = ORBA_unpack_int(f[9 + 4 * s]);
        r.IR[s] = ORBA_unpack_int(f[10 + 4 * s]);
        r.IG[s] = ORBA_unpack_int(f[11 + 4 * s]);
        r.IB[s] = ORBA_unpack_int(f[12 + 4 * s]);
    }
    *out = r;
    return ORBA_LINE_REPORT;
}

BOOL ORBA_answer_value(const char *line, char *out, size_t size)
{
    const char *eq = strchr(line, '=');
    // Only a bare "name=" fails here; blanks after the '=' still give TRUE with an empty value.
    if (!eq || eq[1] == '\0')
        return FALSE;
    const char *v = eq + 1;
    while (*v && isspace((unsigned char)*v))
        ++v;
    // Trimming happens in a local copy, before the cut to the caller's size, so blanks do not use
    // up room in `out`.
    char kept[64];
    UTIL_strncpynt(kept, v, sizeof kept);
    UTIL_strip_lead_trail_space(kept);
    UTIL_strncpynt(out, kept, size);
    return TRUE;
}

int ORBA_read_list(const char *text, double out[4])
{
    char field[FIELD_SIZE];
    int n = 0;
    for (; n < 4; n++) {
        if (!UTIL_stringfield(text, n, LIST_DELIMS, field, sizeof field))
            break;
        double v = UTIL_atofv(field);
        // Stopping here keeps the numbers read contiguous: "1.5;0.2;x;4" gives 2 and never looks
        // at the 4. Callers preset `out` if they use all four places.
        if (missing(v))
            break;
        out[n] = v;
    }
    return n;
}

double ORBA_cal_q_factor(const char *text)
{
    char field[FIELD_SIZE];
    // "0.1;1.02" and "1.02" both give 1.02. A factor of 0 is kept.
    double f = UTIL_stringfield(text, 1, LIST_DELIMS, field, sizeof field) ? UTIL_atofv(field)
                                                                             : UTIL_atofv(text);
    return missing(f) || f < 0 ? 1.0 : f;
}

double ORBA_sub(double a, double b)
{
    return missing(a) || missing(b) ? MISSING_VALUE : a - b;
}

double ORBA_scale(double v, double factor)
{
    return missing(v) ? MISSING_VALUE : v * factor;
}

double ORBA_ratio(double a, double b)
{
    return missing(a) || !nonzero(b) ? MISSING_VALUE : a / b;
}

int ORBA_reference_channel(int spot)
{
    return spot % 2 ? 9 : 0;
}

double ORBA_normalised(double Is, double Ds, double Ir, double Dr)
{
    return ORBA_ratio(ORBA_sub(Is, Ds), ORBA_sub(Ir, Dr));
}

BOOL in_relative_band(double value, double around, double band)
{
    if ((value > 0 && around < 0) || (value < 0 && around > 0))
        return FALSE;
    // The limits below are in ascending order only for positive numbers, so two negatives are
    // mirrored first.
    if (value < 0 && around < 0) {
        value = -value;
        around = -around;
    }
    // The band is a ratio, not a difference: around 1 with band 0.9 it runs from about 0.53 to
    // 1.9. Around 0 only 0 itself passes.
    return around / (1 + band) <= value && value <= around * (1 + band);
}

double pick_root(double min, double max, int n, const double *candidates)
{
    bool has_min = !missing(min), has_max = !missing(max);
    bool has_mid = has_min || has_max;
    // With a single bound, that bound serves as the middle; with none, the first candidate that is
    // not missing wins.
    double mid = has_min && has_max ? (min + max) / 2 : has_min ? min : max;
    auto inside = [&](double v) { return (!has_min || v >= min) && (!has_max || v <= max); };
    double pick = MISSING_VALUE;
    bool have = false;
    for (int k = 0; k < n; k++) {
        double c = candidates[k];
        if (missing(c))
            continue;
        if (!have) {
            pick = c;
            have = true;
            continue;
        }
        bool pi = inside(pick), ci = inside(c);
        // With bounds 0 and 5, candidates 7, 1, 3 end at 3: 1 replaces 7 by being inside, and 3
        // lies nearer to 2.5. If none is inside, the nearest one is still returned.
        if ((!pi && ci) ||
            (pi == ci && has_mid && std::fabs(c - mid) < std::fabs(pick - mid)))
            pick = c;
    }
    return pick;
}

double backout_cal(double in, const double cal[4], double min, double max)
{
    if (missing(in))
        return MISSING_VALUE;
    // The highest coefficient that is neither missing nor 0 sets the degree, which keeps the
    // divisions by it valid; lower missing ones count as 0. The flow is moved into the constant
    // term, so the roots are the voltages giving `in`.
    if (nonzero(cal[3])) {
        double c0 = missing(cal[0]) ? 0 : cal[0], c1 = missing(cal[1]) ? 0 : cal[1],
               c2 = missing(cal[2]) ? 0 : cal[2];
        double roots[3];
        int n = cubic_real_roots(cal[3], c2, c1, c0 - in, roots);
        if (n == 0)
            return MISSING_VALUE;
        // A single root is returned without looking at the bounds; they choose between roots and
        // reject none.
        return n == 1 ? roots[0] : pick_root(min, max, n, roots);
    }
    if (nonzero(cal[2])) {
        double c0 = missing(cal[0]) ? 0 : cal[0], c1 = missing(cal[1]) ? 0 : cal[1];
        // For c1 = c2 = 1, c0 = 0 and a flow of 6, D is 25 and the roots are 2 and -3; bounds 0
        // and 5 select 2.
        double d = c0 - in, D = c1 * c1 - 4 * cal[2] * d;
        if (D < 0)
            return MISSING_VALUE;
        double s = std::sqrt(D);
        double r[2] = {(-c1 + s) / (2 * cal[2]), (-c1 - s) / (2 * cal[2])};
        return pick_root(min, max, 2, r);
    }
    if (nonzero(cal[1]))
        return (in - (missing(cal[0]) ? 0 : cal[0])) / cal[1];
    // A constant polynomial holds no voltage to solve for.
    return MISSING_VALUE;
}
