/* The alt printf: a format scanner that hands ordinary conversions to snprintf one at a time,
 * taking each argument with its own type, and prints '*' conversions itself. Taking the
 * arguments here is what lets both kinds share one argument list. */
#include "sfmt_internal.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

/* Largest width or precision an ordinary conversion may ask for. */
constexpr int MAX_FIELD = 4096;

/* An ordinary conversion, rebuilt with its '*' widths and precisions filled in. */
struct Conversion {
    std::string spec; /* "%" flags width .precision length, without the conversion letter */
    std::string length;
    char conv = 0;
};

int clamp_field(long v)
{
    return v > MAX_FIELD ? MAX_FIELD : (int)v;
}

/* Reads a width or precision: digits, or '*' taken from the arguments. */
void read_field(const char *p, size_t *i, va_list *ap, long *value, bool *given)
{
    *given = false;
    if (p[*i] == '*') {
        ++*i;
        *value = va_arg(*ap, int);
        *given = true;
        return;
    }
    long v = 0;
    while (p[*i] >= '0' && p[*i] <= '9') {
        if (v <= MAX_FIELD)
            v = v * 10 + (p[*i] - '0');
        ++*i;
        *given = true;
    }
    *value = v;
}

/* Parses the conversion at p (p[0] is '%'); the length consumed, 0 for one we refuse. */
size_t parse_conversion(const char *p, va_list *ap, Conversion *c)
{
    size_t i = 1;
    c->spec = "%";
    while (p[i] && strchr("-+ #0'I", p[i]))
        c->spec += p[i++];
    long width = 0, precision = 0;
    bool has_width, has_precision = false;
    read_field(p, &i, ap, &width, &has_width);
    if (has_width) {
        if (width < 0) /* a negative '*' width left-aligns, as in printf */
            c->spec += '-';
        c->spec += std::to_string(clamp_field(width < 0 ? -width : width));
    }
    if (p[i] == '.') {
        ++i;
        read_field(p, &i, ap, &precision, &has_precision);
        if (precision >= 0) /* a negative precision counts as none */
            c->spec += "." + std::to_string(clamp_field(precision));
    }
    static const char *const lengths[] = {"hh", "ll", "h", "l", "L", "q", "j", "z", "t"};
    for (const char *len : lengths) {
        if (strncmp(p + i, len, strlen(len)) == 0) {
            c->length = len;
            i += strlen(len);
            break;
        }
    }
    c->spec += c->length;
    c->conv = p[i];
    if (!c->conv || !strchr("diouxXeEfFgGaAcspnm%", c->conv))
        return 0;
    return i + 1;
}

template <typename T> void put(std::string &out, const std::string &format, T value)
{
    char small[256];
    int n = snprintf(small, sizeof small, format.c_str(), value);
    if (n < 0)
        return;
    if ((size_t)n < sizeof small) {
        out.append(small, (size_t)n);
        return;
    }
    std::string big((size_t)n, '\0');
    snprintf(big.data(), (size_t)n + 1, format.c_str(), value);
    out += big;
}

void put_integer(std::string &out, const Conversion &c, const std::string &f, va_list *ap)
{
    bool is_signed = c.conv == 'd' || c.conv == 'i';
    const std::string &l = c.length;
    if (l == "ll" || l == "q")
        is_signed ? put(out, f, va_arg(*ap, long long)) : put(out, f, va_arg(*ap, unsigned long long));
    else if (l == "l")
        is_signed ? put(out, f, va_arg(*ap, long)) : put(out, f, va_arg(*ap, unsigned long));
    else if (l == "j")
        is_signed ? put(out, f, va_arg(*ap, intmax_t)) : put(out, f, va_arg(*ap, uintmax_t));
    else if (l == "z")
        is_signed ? put(out, f, va_arg(*ap, ssize_t)) : put(out, f, va_arg(*ap, size_t));
    else if (l == "t")
        put(out, f, va_arg(*ap, ptrdiff_t));
    else /* hh, h and none arrive promoted to int */
        is_signed ? put(out, f, va_arg(*ap, int)) : put(out, f, va_arg(*ap, unsigned int));
}

void put_conversion(std::string &out, const Conversion &c, va_list *ap)
{
    std::string f = c.spec + c.conv;
    switch (c.conv) {
    case '%':
        out += '%';
        break;
    case 'm':
        put(out, f, 0); /* strerror(errno); the extra argument is ignored */
        break;
    case 'n':
        (void)va_arg(*ap, void *); /* never written: a format must not store into memory */
        break;
    case 'p':
        put(out, f, va_arg(*ap, void *));
        break;
    case 'c':
        c.length == "l" ? put(out, f, va_arg(*ap, wint_t)) : put(out, f, va_arg(*ap, int));
        break;
    case 's':
        if (c.length == "l") {
            const wchar_t *w = va_arg(*ap, const wchar_t *);
            put(out, f, w ? w : L"(null)");
        } else {
            const char *s = va_arg(*ap, const char *);
            put(out, f, s ? s : "(null)");
        }
        break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        c.length == "L" ? put(out, f, va_arg(*ap, long double)) : put(out, f, va_arg(*ap, double));
        break;
    default:
        put_integer(out, c, f, ap);
        break;
    }
}

BOOL alt_at(SFMT_buffer *b, bool append, const char *fmt, va_list ap)
{
    if (!b || !fmt)
        return FALSE;
    try {
        std::string out;
        sfmt_alt_format(out, fmt, ap);
        return sfmt_replace_from(b, append ? b->len : 0, out.data(), out.size());
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

} // namespace

void sfmt_alt_format(std::string &out, const char *fmt, va_list ap_in)
{
    va_list ap;
    va_copy(ap, ap_in);
    for (const char *p = fmt; *p;) {
        if (*p == '%') {
            Conversion c;
            size_t n = parse_conversion(p, &ap, &c);
            if (n == 0) {
                out += p; /* the arguments after an unknown conversion cannot be placed */
                break;
            }
            put_conversion(out, c, &ap);
            p += n;
        } else if (*p == '*' && p[1] == '*') {
            out += '*';
            p += 2;
        } else if (*p == '*') {
            SfmtStar s;
            size_t n = sfmt_star_parse(p, &s);
            if (n == 0) {
                out += *p++;
                continue;
            }
            sfmt_star_render(out, s, va_arg(ap, double));
            p += n;
        } else {
            out += *p++;
        }
    }
    va_end(ap);
}

BOOL SFMT_altprintf(SFMT_buffer *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = alt_at(b, false, fmt, ap);
    va_end(ap);
    return ok;
}

BOOL SFMT_altprintfcat(SFMT_buffer *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = alt_at(b, true, fmt, ap);
    va_end(ap);
    return ok;
}

BOOL SFMT_valtprintfcat(SFMT_buffer *b, const char *fmt, va_list ap)
{
    return alt_at(b, true, fmt, ap);
}
