/* Texts and byte buffers: bounded copies, comparisons, wildcard matching, the field splitting
 * that every line parser of the instrument clients relies on, and byte shifts. */
#include "util.h"

#include <cstring>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

/* Copies a field into `out`; FALSE when it does not fit. */
BOOL copy_field(const char *start, size_t len, char *out, size_t size)
{
    size_t n = len < size - 1 ? len : size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
    return len < size;
}

/* Common checks of both field splitters; clears `out` so a missing field leaves no stale text. */
bool field_args_ok(const char *text, int n, char *out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    return text && n >= 0;
}

} // namespace

BOOL UTIL_strncpynt(char *dst, const char *src, size_t size)
{
    if (!dst || size == 0)
        return FALSE;
    if (!src) {
        dst[0] = '\0';
        return FALSE;
    }
    return copy_field(src, strlen(src), dst, size);
}

int UTIL_strcasecmp(const char *a, const char *b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)lower(*a);
        unsigned char cb = (unsigned char)lower(*b);
        if (ca != cb || ca == '\0')
            return (int)ca - (int)cb;
    }
}

char *UTIL_strip_lead_trail_space(char *text)
{
    if (!text)
        return text;
    size_t start = 0;
    while (is_space(text[start]))
        ++start;
    size_t end = strlen(text);
    while (end > start && is_space(text[end - 1]))
        --end;
    memmove(text, text + start, end - start);
    text[end - start] = '\0';
    return text;
}

int UTIL_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

BOOL UTIL_wildcard_match(const char *text, const char *pattern)
{
    if (!text || !pattern)
        return FALSE;
    /* Greedy match that, on a mismatch, lets the last '*' take one more character: linear
     * in practice and never exponential, whatever the pattern. */
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == *text) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return FALSE;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

BOOL UTIL_stringfield(const char *text, int n, const char *delims, char *out, size_t size)
{
    if (!field_args_ok(text, n, out, size))
        return FALSE;
    if (!delims)
        delims = "";
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        size_t len = strcspn(p, delims);
        if (p[len] == '\0')
            return FALSE;
        p += len + 1;
    }
    return copy_field(p, strcspn(p, delims), out, size);
}

BOOL UTIL_stringfield_consec(const char *text, int n, const char *delims, char *out, size_t size)
{
    if (!field_args_ok(text, n, out, size))
        return FALSE;
    if (!delims)
        delims = "";
    const char *p = text + strspn(text, delims);
    for (int i = 0; i < n && *p; ++i) {
        p += strcspn(p, delims);
        p += strspn(p, delims);
    }
    if (*p == '\0')
        return FALSE;
    return copy_field(p, strcspn(p, delims), out, size);
}

void UTIL_shift_array(void *buf, size_t size, long shift)
{
    unsigned char *bytes = (unsigned char *)buf;
    if (!bytes || size == 0 || shift == 0)
        return;
    /* The magnitude, computed so that LONG_MIN does not overflow. */
    size_t k = shift < 0 ? (size_t)(-(shift + 1)) + 1 : (size_t)shift;
    if (k >= size) {
        memset(bytes, 0, size);
        return;
    }
    if (shift < 0) {
        memmove(bytes, bytes + k, size - k);
        memset(bytes + size - k, 0, k);
    } else {
        memmove(bytes + k, bytes, size - k);
        memset(bytes, 0, k);
    }
}
