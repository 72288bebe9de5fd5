/* The '*' conversion: one measured value in a fixed number of digits, with the missing-value
 * placeholder and a field that never shows wrong digits (the rules are in sfmt.h). */
#include "sfmt_internal.h"

#include <charconv>
#include <cmath>

namespace {

/* Largest number accepted in a '*' conversion. */
constexpr int STAR_MAX_NUMBER = 99;

/* Reads digits at p[*i] into *value; FALSE when they exceed STAR_MAX_NUMBER. */
bool read_number(const char *p, size_t *i, int *value, bool *seen)
{
    int v = 0;
    *seen = false;
    while (p[*i] >= '0' && p[*i] <= '9') {
        v = v * 10 + (p[*i] - '0');
        if (v > STAR_MAX_NUMBER)
            return false;
        ++*i;
        *seen = true;
    }
    *value = v;
    return true;
}

size_t field_width(const SfmtStar &s)
{
    size_t w = (size_t)s.before + (s.after > 0 ? 1 + (size_t)s.after : 0);
    if (s.conv != 'f')
        w += 2 + (size_t)s.expdigits;
    return w;
}

void pad(std::string &out, const SfmtStar &s, const std::string &sign, const std::string &body)
{
    size_t width = field_width(s);
    size_t len = sign.size() + body.size();
    size_t fill = width > len ? width - len : 0;
    if (s.left)
        out += sign + body + std::string(fill, ' ');
    else if (s.zero)
        out += sign + std::string(fill, '0') + body;
    else
        out += std::string(fill, ' ') + sign + body;
}

/* The unsigned digits of |value| as the conversion prints them; FALSE if they cannot be made. */
bool digits(const SfmtStar &s, double magnitude, std::string *body, size_t *exp_digits)
{
    char buf[512];
    auto format = s.conv == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, format, s.after);
    if (r.ec != std::errc())
        return false;
    body->assign(buf, r.ptr);
    *exp_digits = 0;
    if (s.conv == 'f')
        return true;
    /* to_chars gives "d.ddde+XX"; the exponent gets the conversion's number of digits. */
    size_t e = body->find('e');
    if (e == std::string::npos || e + 2 >= body->size())
        return false;
    std::string exp = body->substr(e + 2);
    size_t first = exp.find_first_not_of('0');
    exp = first == std::string::npos ? "0" : exp.substr(first);
    if (exp.size() < (size_t)s.expdigits)
        exp.insert(0, (size_t)s.expdigits - exp.size(), '0');
    *exp_digits = exp.size();
    *body = body->substr(0, e) + s.conv + (*body)[e + 1] + exp;
    return true;
}

/* TRUE when the printed mantissa holds no digit but zeros. */
bool all_zero(const std::string &body)
{
    return body.find_first_of("123456789") >= body.find_first_of("eE");
}

/* The screen form keeps its width: TRUE when the digits before the point (e, E: the
 * exponent's digits) do not fit in it. A sign may take one column more. */
bool too_wide(const SfmtStar &s, const std::string &body, size_t exp_digits)
{
    if (!s.screen || s.before == 0)
        return false;
    if (s.conv != 'f')
        return exp_digits > (size_t)s.expdigits;
    size_t point = body.find('.');
    return (point == std::string::npos ? body.size() : point) > (size_t)s.before;
}

/* The value as the conversion prints it; FALSE when it does not fit the screen form's field
 * (or, never in practice, its digits cannot be made). */
bool number_text(const SfmtStar &s, double value, std::string *text)
{
    std::string body;
    size_t exp_digits = 0;
    if (!digits(s, std::fabs(value), &body, &exp_digits) || too_wide(s, body, exp_digits))
        return false;
    std::string sign;
    if (std::signbit(value) && !all_zero(body))
        sign = "-";
    else if (s.plus)
        sign = "+";
    else if (s.space)
        sign = " ";
    text->clear();
    pad(*text, s, sign, body);
    return true;
}

/* Width of the screen form's field: that of a zero printed with the same conversion, so
 * placeholders and overflow marks line up with the values around them. */
size_t screen_width(const SfmtStar &s)
{
    std::string zero;
    number_text(s, 0.0, &zero);
    return zero.empty() ? 1 : zero.size();
}

/* Nines in every digit position, the point and the exponent in place: "99.999", "9.99E+99". */
std::string nines(const SfmtStar &s)
{
    std::string text(s.conv == 'f' && s.before > 1 ? (size_t)s.before : 1, '9');
    if (s.after > 0)
        text += "." + std::string((size_t)s.after, '9');
    if (s.conv != 'f')
        text += std::string(1, s.conv) + "+" + std::string((size_t)s.expdigits, '9');
    return text;
}

} // namespace

size_t sfmt_star_parse(const char *p, SfmtStar *spec)
{
    SfmtStar s;
    bool tilde = false;
    size_t i = 1;
    for (;; ++i) {
        char c = p[i];
        if (c == '-')
            s.left = true;
        else if (c == '0')
            s.zero = true;
        else if (c == '+')
            s.plus = true;
        else if (c == ' ')
            s.space = true;
        else if (c == '~')
            tilde = true;
        else if (c != '@')
            break;
    }
    s.screen = tilde;
    bool seen = false;
    if (!read_number(p, &i, &s.before, &seen) || p[i] != '.')
        return 0;
    ++i;
    if (!read_number(p, &i, &s.after, &seen))
        return 0;
    bool has_exp = false;
    if (p[i] == '.') {
        ++i;
        if (!read_number(p, &i, &s.expdigits, &has_exp) || !has_exp || s.expdigits == 0)
            return 0;
    }
    char conv = p[i];
    if (conv != 'f' && conv != 'e' && conv != 'E')
        return 0;
    if (conv == 'f' && has_exp)
        return 0;
    s.conv = conv;
    *spec = s;
    return i + 1;
}

void sfmt_star_render(std::string &out, const SfmtStar &s, double value)
{
    bool missing = !std::isfinite(value) || UTIL_is_missing(value);
    std::string text;
    if (!missing && number_text(s, value, &text)) {
        out += text;
    } else if (s.screen) {
        out += std::string(screen_width(s), missing ? '-' : '*');
    } else if (missing) {
        SfmtStar plain = s;
        plain.zero = false;
        pad(out, plain, "", nines(s));
    } else {
        out += std::string(field_width(s) ? field_width(s) : 1, '*');
    }
}
