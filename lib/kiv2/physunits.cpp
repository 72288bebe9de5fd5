/* PHYSUNITS: parsing and evaluation of calibration polynomials. */
#include "physunits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The marker is tested apart from finiteness, so a reading counts as missing in either form,
// including NaN and infinities.
bool is_value(double v)
{
    return std::isfinite(v) && v != MISSING_VALUE;
}

// Takes a pointer and a length because a field inside the list ends at a comma, not at a zero
// byte.
std::string trimmed(const char *start, size_t len)
{
    while (len && (*start == ' ' || *start == '\t')) {
        ++start;
        --len;
    }
    while (len && (start[len - 1] == ' ' || start[len - 1] == '\t'))
        --len;
    return std::string(start, len);
}

bool is_blank_text(const char *text)
{
    return text[strspn(text, " \t")] == '\0';
}

/* Reads one coefficient; the whole field must be one finite number. */
bool coefficient(const std::string &field, double &out)
{
    // Without this test an empty field would pass as 0, since strtod would stop at once on the
    // terminating zero.
    if (field.empty())
        return false;
    char *end = nullptr;
    out = strtod(field.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

BOOL refuse(PHYSUNITS_poly *p, const char *text, const std::string &why)
{
    fprintf(stderr, "%spolynomial \"%s\": %s; no calibration applied\n", g_dbg_msg_title, text,
            why.c_str());
    PHYSUNITS_freepoly(p);
    return FALSE;
}

} // namespace

BOOL PHYSUNITS_buildpoly(PHYSUNITS_poly *p, const char *text)
{
    PHYSUNITS_freepoly(p);
    if (!text || is_blank_text(text))
        return TRUE;
    // The fields are collected in a local copy, so `p` stays the identity until the last one has
    // been accepted.
    PHYSUNITS_poly built{};
    const char *start = text;
    for (;;) {
        const char *comma = strchr(start, ',');
        size_t len = comma ? size_t(comma - start) : strlen(start);
        // Checked before the store below, so a field too many never writes past the end of `c`.
        if (built.n == PHYSUNITS_MAX_COEFFS)
            return refuse(p, text, "more than " + std::to_string(PHYSUNITS_MAX_COEFFS) +
                                       " coefficients");
        if (!coefficient(trimmed(start, len), built.c[built.n]))
            return refuse(p, text, "coefficient " + std::to_string(built.n + 1) +
                                       " is not a number");
        ++built.n;
        if (!comma)
            break;
        // After a trailing comma this points at an empty rest, so "1," is refused at coefficient
        // 2.
        start = comma + 1;
    }
    *p = built;
    return TRUE;
}

double PHYSUNITS_applypoly(const PHYSUNITS_poly *p, double x)
{
    if (!is_value(x))
        return MISSING_VALUE;
    if (p->n == 0)
        return x;
    double y = 0;
    // Horner's scheme from the highest power down: "0.5,1.05" at x = 2 gives 1.05, then 1.05·2 +
    // 0.5 = 2.6.
    for (int i = p->n - 1; i >= 0; --i)
        y = y * x + p->c[i];
    return y;
}

double PHYSUNITS_applypoly_integrated(const PHYSUNITS_poly *p, double volume, double seconds,
                                      double flow)
{
    if (!is_value(volume))
        return MISSING_VALUE;
    if (p->n == 0)
        return volume;
    double constant = 0;
    // A zero constant term needs no time, so a missing `seconds` then does no harm.
    if (p->c[0] != 0) {
        if (!is_value(seconds))
            return MISSING_VALUE;
        constant = p->c[0] * seconds / 60.0;
    }
    /* c1 + c2·flow + c3·flow² + ...; the flow is needed only above the first power. */
    bool needs_flow = false;
    for (int i = 2; i < p->n; ++i)
        needs_flow = needs_flow || p->c[i] != 0;
    double factor = p->n > 1 ? p->c[1] : 0;
    if (needs_flow) {
        if (!is_value(flow))
            return MISSING_VALUE;
        factor = 0;
        // Horner again, but stopping at c[1], as `volume` already carries one power of the flow.
        // With "0,1,0.1", flow 2 and volume 10 the factor is 0.1·2 + 1 = 1.2 and the result 12.
        for (int i = p->n - 1; i >= 1; --i)
            factor = factor * flow + p->c[i];
    }
    return constant + volume * factor;
}

void PHYSUNITS_freepoly(PHYSUNITS_poly *p)
{
    *p = PHYSUNITS_poly{};
}
