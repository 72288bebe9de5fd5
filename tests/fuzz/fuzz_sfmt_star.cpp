/* Fuzzes the '*' conversions of the alt printf. The first 8 bytes are the double printed (any
 * bit pattern: NaN, infinities, the missing value, subnormals); the next byte chooses how the
 * format is made from the rest:
 *   even  each byte becomes one character of the '*' grammar (flags, digits, points,
 *         letters, '*'), at most 8 '*' in all, and the double is passed for each of them:
 *         the call succeeds and its text is terminated and bounded by the format's length
 *   odd   the bytes choose the flags, numbers and letter of one valid conversion: besides,
 *         a printed number reads back as the value, to the digits the conversion asks for;
 *         the data-file form is never narrower than its field; the screen form's missing
 *         placeholder and overflow mark are exactly as wide as a zero */
#include "sfmt.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t MAX_STARS = 8;
/* Longest text one conversion can give: 309 digits of the largest double, the point, 99
 * digits after it and a sign, or a field of 99 + 1 + 99 + 2 + 99. */
constexpr size_t MAX_CONVERSION = 512;

std::string print(const std::string &fmt, double v)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    if (!SFMT_altprintf(&b, fmt.c_str(), v, v, v, v, v, v, v, v))
        abort();
    if (!b.text || b.text[b.len] != '\0' || strlen(b.text) != b.len)
        abort();
    if (b.len > fmt.size() + MAX_STARS * MAX_CONVERSION)
        abort();
    std::string out = b.text;
    SFMT_destroy(&b);
    return out;
}

std::string grammar_format(const uint8_t *data, size_t size)
{
    static const char alphabet[] = "*-+ 0~@.0123456789.feEx";
    std::string fmt;
    size_t stars = 0;
    for (size_t i = 0; i < size; ++i) {
        char c = alphabet[data[i] % (sizeof alphabet - 1)];
        if (c == '*' && ++stars > MAX_STARS)
            c = 'x';
        fmt += c;
    }
    return fmt;
}

struct Conversion {
    std::string fmt;
    bool screen, left;
    int before, after, expdigits;
    char conv;
    size_t width() const
    {
        return (size_t)before + (after ? 1 + (size_t)after : 0) +
               (conv == 'f' ? 0 : 2 + (size_t)expdigits);
    }
};

Conversion one_conversion(const uint8_t *data, size_t size)
{
    uint8_t b[5] = {0, 0, 0, 0, 0};
    memcpy(b, data, size < sizeof b ? size : sizeof b);
    Conversion c;
    c.screen = b[0] & 0x10;
    c.left = b[0] & 0x01;
    c.before = b[1] % 100;
    c.after = b[2] % 100;
    c.conv = "feE"[b[4] % 3];
    c.fmt = "*";
    const char flags[] = {'-', '0', '+', ' ', '~', '@'};
    for (int i = 0; i < 6; ++i)
        if (b[0] & (1 << i))
            c.fmt += flags[i];
    c.fmt += (c.before ? std::to_string(c.before) : "") + "." +
             (c.after ? std::to_string(c.after) : "");
    c.expdigits = 2;
    if (c.conv != 'f' && b[3] % 2) {
        c.expdigits = 1 + b[3] % 99;
        c.fmt += "." + std::to_string(c.expdigits);
    }
    c.fmt += c.conv;
    return c;
}

void check_value(const Conversion &c, double v, const std::string &out)
{
    if (!c.screen && out.size() < c.width())
        abort();
    bool missing = !std::isfinite(v) || UTIL_is_missing(v);
    if (c.screen) {
        /* Placeholders and overflow marks are as wide as a zero, so columns stay in place. */
        size_t zero = print(c.fmt, 0.0).size();
        if (missing && out != std::string(zero, '-'))
            abort();
        if (!missing && out.find_first_not_of('*') == std::string::npos) {
            if (out.size() != zero)
                abort();
            return;
        }
    }
    if (missing)
        return;
    /* Read back in long double: a value near the largest double may round up past it. */
    char *end = nullptr;
    long double back = strtold(out.c_str(), &end);
    if (end == out.c_str() || (*end && !c.left))
        abort();
    long double magnitude = std::fabs((long double)v);
    long double unit = 0.5L * std::pow(10.0L, -c.after) * (1 + 1e-9L);
    long double tolerance = (c.conv == 'f' ? unit : unit * magnitude) + magnitude * 1e-15L;
    if (!(std::fabs(back - (long double)v) <= tolerance))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9)
        return 0;
    double v;
    memcpy(&v, data, sizeof v);
    bool structured = data[8] & 1;
    data += 9;
    size -= 9;
    if (!structured) {
        (void)print(grammar_format(data, size), v);
        return 0;
    }
    Conversion c = one_conversion(data, size);
    std::string out = print(c.fmt, v);
    check_value(c, v, out);
    return 0;
}
