/* Numbers read from instrument lines and configuration texts, and small numeric helpers.
 * Reading never depends on the locale: the console sets one for curses, and a decimal comma
 * there must not change what an instrument's "12.5" means. */
#include "util.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/* Length of the decimal number at `p` (sign, digits, point, exponent), 0 when none. */
size_t number_length(const char *p)
{
    size_t i = 0;
    if (p[i] == '+' || p[i] == '-')
        ++i;
    size_t digits = 0;
    while (is_digit(p[i])) {
        ++i;
        ++digits;
    }
    if (p[i] == '.') {
        ++i;
        while (is_digit(p[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (p[i] == 'e' || p[i] == 'E') {
        size_t j = i + 1;
        if (p[j] == '+' || p[j] == '-')
            ++j;
        if (is_digit(p[j])) {
            while (is_digit(p[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

/* Converts exactly the `len` characters at `p`, found by number_length; false for a number
 * beyond the range of a double. */
bool convert(const char *p, size_t len, double *out)
{
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --len;
    }
    double value = 0.0;
    auto result = std::from_chars(p, p + len, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return false;
    *out = negative ? -value : value;
    return true;
}

/* A whole part of a delimited number: blanks, an unsigned number, blanks. A part longer
 * than any sensible number is refused rather than read in pieces. */
bool whole_part(const char *start, size_t len, double *value)
{
    char part[64];
    if (len >= sizeof part)
        return false;
    memcpy(part, start, len);
    part[len] = '\0';
    const char *p = part;
    while (is_blank(*p))
        ++p;
    if (*p == '+' || *p == '-')
        return false;
    return UTIL_parse_number(part, value) && !UTIL_is_missing(*value);
}

} // namespace

BOOL UTIL_is_missing(double value)
{
    return std::fabs(value - MISSING_VALUE) <= MISSING_VALUE * 1e-9;
}

double UTIL_atofv(const char *text)
{
    if (!text)
        return MISSING_VALUE;
    while (is_blank(*text))
        ++text;
    size_t len = number_length(text);
    double value;
    return len > 0 && convert(text, len, &value) ? value : MISSING_VALUE;
}

BOOL UTIL_parse_number(const char *text, double *value)
{
    if (!text)
        return FALSE;
    while (is_blank(*text))
        ++text;
    size_t len = number_length(text);
    const char *rest = text + len;
    while (is_blank(*rest))
        ++rest;
    double v;
    if (len == 0 || *rest != '\0' || !convert(text, len, &v))
        return FALSE;
    *value = v;
    return TRUE;
}

double UTIL_parse_delimited_inc(const char *text, const char *delims, double inc)
{
    if (!text || !delims)
        return MISSING_VALUE;
    while (is_blank(*text))
        ++text;
    bool negative = *text == '-';
    if (negative)
        ++text;
    double total = 0.0;
    const char *p = text;
    for (;;) {
        size_t len = strcspn(p, delims);
        double part = 0.0;
        if (!whole_part(p, len, &part))
            return MISSING_VALUE;
        total = total * inc + part;
        if (p[len] == '\0')
            break;
        p += len + 1;
    }
    if (!std::isfinite(total))
        return MISSING_VALUE;
    return negative ? -total : total;
}

double UTIL_wrap(double value, double lo, double hi)
{
    double span = hi - lo;
    if (!std::isfinite(value) || !(span > 0.0))
        return value;
    double wrapped = std::fmod(value - lo, span);
    if (wrapped < 0.0)
        wrapped += span;
    /* fmod of a tiny negative value plus the span can round up to the span itself. */
    if (wrapped >= span)
        wrapped = 0.0;
    return lo + wrapped;
}

size_t UTIL_roundup_p2(size_t n)
{
    size_t p = 1;
    while (p < n) {
        if (p > SIZE_MAX / 2)
            return 0;
        p <<= 1;
    }
    return p;
}
