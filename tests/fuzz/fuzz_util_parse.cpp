/* Fuzzes the number and field parsers every instrument line goes through. The first byte
 * chooses the parser, the second the size of the output buffer (allocated to exactly that
 * size, so a write past it fails), the third the field number or the radix; the rest is the
 * text, then after a NUL byte the delimiters or the pattern. Numbers are the missing value or
 * finite, and agree with the C library's reading of the same decimal text; fields are always
 * terminated within the buffer and agree with a plain split of the text; wildcard matches
 * agree with a plain table-driven matcher. */
#include "util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string text, second;
    size_t size;
    int number;
};

void check_number(double v)
{
    if (!UTIL_is_missing(v) && !std::isfinite(v))
        abort();
}

const char *const BLANKS = " \t\n\r\v\f";

enum class Ref { Number, NotANumber, Unsure };

/* The decimal at the start of `text` as the C library reads it, into *out (the missing value
 * when it is out of the range of a double) with *used its length. Unsure where strtod reads
 * beyond the decimal grammar (hexadecimal numbers, infinities, NaN) and for a subnormal,
 * which either reading may take. */
Ref c_decimal(const std::string &text, double *out, size_t *used)
{
    size_t at = text.find_first_not_of(BLANKS);
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-'))
        ++at;
    if (at < text.size() && (strchr("iInN", text[at]) || text.compare(at, 2, "0x") == 0 ||
                             text.compare(at, 2, "0X") == 0))
        return Ref::Unsure;
    errno = 0;
    char *end = nullptr;
    double v = strtod(text.c_str(), &end);
    *used = (size_t)(end - text.c_str());
    if (*used == 0)
        return Ref::NotANumber;
    if (errno == ERANGE && (v == 0.0 || std::isinf(v)))
        v = MISSING_VALUE;
    else if (errno != 0)
        return Ref::Unsure;
    *out = v;
    return Ref::Number;
}

void check_atofv(const Input &in)
{
    double v = UTIL_atofv(in.text.c_str());
    check_number(v);
    double expected = MISSING_VALUE;
    size_t used;
    Ref r = c_decimal(in.text, &expected, &used);
    if (r != Ref::Unsure && v != expected)
        abort();
}

/* One part of a delimited number: blanks, an unsigned decimal, blanks. */
Ref reference_part(const std::string &raw, double *value)
{
    if (raw.size() >= 64)
        return Ref::NotANumber;
    size_t a = raw.find_first_not_of(BLANKS);
    if (a == std::string::npos || raw[a] == '+' || raw[a] == '-')
        return Ref::NotANumber;
    std::string part = raw.substr(a, raw.find_last_not_of(BLANKS) + 1 - a);
    size_t used;
    Ref r = c_decimal(part, value, &used);
    if (r == Ref::Number && (used != part.size() || UTIL_is_missing(*value)))
        return Ref::NotANumber;
    return r;
}

/* The same fold done plainly; Unsure when a part is. */
Ref reference_delimited(const Input &in, double inc, double *total)
{
    size_t start = in.text.find_first_not_of(BLANKS);
    std::string text = start == std::string::npos ? "" : in.text.substr(start);
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    *total = 0;
    for (size_t at = 0;;) {
        size_t end = text.find_first_of(in.second, at);
        double part = 0;
        Ref r = reference_part(text.substr(at, end - at), &part);
        if (r != Ref::Number)
            return r;
        *total = *total * inc + part;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (!std::isfinite(*total))
        return Ref::NotANumber;
    if (negative)
        *total = -*total;
    return Ref::Number;
}

void check_delimited(const Input &in)
{
    static const double radix[] = {60, 24, 10, 1000, 1, 0.5};
    double inc = radix[(unsigned)in.number % (sizeof radix / sizeof radix[0])];
    double got = UTIL_parse_delimited_inc(in.text.c_str(), in.second.c_str(), inc);
    check_number(got);
    double total;
    Ref r = reference_delimited(in, inc, &total);
    if (r == Ref::Unsure)
        return;
    if (r == Ref::NotANumber ? !UTIL_is_missing(got) : got != total)
        abort();
}

/* Field n of a plain split; `words` merges runs of delimiters and drops those at the ends. */
bool reference_field(const Input &in, bool words, std::string &field)
{
    std::vector<std::string> fields;
    std::string cur;
    const std::string &d = in.second;
    for (char c : in.text) {
        if (d.find(c) == std::string::npos) {
            cur += c;
            continue;
        }
        if (!words || !cur.empty())
            fields.push_back(cur);
        cur.clear();
    }
    if (!words || !cur.empty())
        fields.push_back(cur);
    if (in.number < 0 || (size_t)in.number >= fields.size())
        return false;
    field = fields[(size_t)in.number];
    return true;
}

void check_field(const Input &in, bool words)
{
    auto split = words ? UTIL_stringfield_consec : UTIL_stringfield;
    std::unique_ptr<char[]> out(new char[in.size ? in.size : 1]);
    char *buf = in.size ? out.get() : nullptr;
    const char *delims = in.second.c_str();
    BOOL ok = split(in.text.c_str(), in.number, delims, buf, in.size);
    if (in.size == 0) {
        if (ok)
            abort();
        return;
    }
    if (strnlen(buf, in.size) >= in.size)
        abort();
    std::string field;
    bool exists = reference_field(in, words, field);
    bool fits = exists && field.size() < in.size;
    if (ok != (fits ? TRUE : FALSE))
        abort();
    if (exists && field.compare(0, in.size - 1, buf) != 0)
        abort();
    if (!exists && buf[0] != '\0')
        abort();
}

bool reference_match(const std::string &t, const std::string &p)
{
    /* m[j]: the pattern's first j characters match the text read so far. */
    std::vector<char> m(p.size() + 1, 0);
    m[0] = 1;
    for (size_t j = 1; j <= p.size() && p[j - 1] == '*'; ++j)
        m[j] = 1;
    for (char c : t) {
        std::vector<char> next(p.size() + 1, 0);
        for (size_t j = 1; j <= p.size(); ++j)
            next[j] = p[j - 1] == '*' ? (next[j - 1] || m[j]) : (m[j - 1] && p[j - 1] == c);
        m.swap(next);
    }
    return m[p.size()];
}

void check_wildcard(const Input &in)
{
    BOOL got = UTIL_wildcard_match(in.text.c_str(), in.second.c_str());
    if (in.text.size() <= 512 && in.second.size() <= 512 &&
        got != (reference_match(in.text, in.second) ? TRUE : FALSE))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    Input in;
    in.size = data[1];
    in.number = (int8_t)data[2];
    std::string rest((const char *)data + 3, size - 3);
    size_t nul = rest.find('\0');
    in.text = rest.substr(0, nul);
    /* The parsers take C texts: the delimiters end at a further NUL byte. */
    in.second = nul == std::string::npos ? "," : rest.substr(nul + 1).c_str();
    switch (data[0] % 5) {
    case 0: check_atofv(in); break;
    case 1: check_delimited(in); break;
    case 2: check_field(in, false); break;
    case 3: check_field(in, true); break;
    default: check_wildcard(in); break;
    }
    return 0;
}
