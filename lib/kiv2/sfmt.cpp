/* Growable text buffers: the storage behind SFMT_, and its printf family. The buffer keeps
 * the C shape (a plain struct the caller owns) so that it can live in globals and in the
 * private records of displays and clients. */
#include "sfmt.h"
#include "sfmt_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

/* Makes room for `extra` more bytes and the terminator; the text stays where it is on failure. */
bool reserve(SFMT_buffer *b, size_t extra)
{
    if (extra > SIZE_MAX - b->len - 1)
        return false;
    size_t need = b->len + extra + 1;
    if (need <= b->size)
        return true;
    size_t size = UTIL_roundup_p2(need < 64 ? 64 : need);
    if (size == 0)
        size = need;
    char *text = (char *)realloc(b->text, size);
    if (!text)
        return false;
    if (!b->text)
        text[0] = '\0';
    b->text = text;
    b->size = size;
    return true;
}

/* printf into a temporary, so that arguments may point into the buffer itself. */
BOOL vprintf_at(SFMT_buffer *b, size_t at, const char *fmt, va_list ap)
{
    if (!b || !fmt)
        return FALSE;
    va_list probe;
    va_copy(probe, ap);
    int n = vsnprintf(nullptr, 0, fmt, probe);
    va_end(probe);
    if (n < 0)
        return FALSE;
    try {
        std::string out((size_t)n, '\0');
        vsnprintf(out.data(), (size_t)n + 1, fmt, ap);
        return sfmt_replace_from(b, at, out.data(), out.size());
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
}

} // namespace

BOOL sfmt_replace_from(SFMT_buffer *b, size_t at, const char *data, size_t n)
{
    std::less<const char *> before;
    if (n && b->text && !before(data, b->text) && before(data, b->text + b->size)) {
        /* The data lies in the buffer itself, which may move while it grows. */
        try {
            std::string copy(data, n);
            return sfmt_replace_from(b, at, copy.data(), n);
        } catch (const std::bad_alloc &) {
            return FALSE;
        }
    }
    size_t keep = b->len;
    b->len = at;
    if (!reserve(b, n)) {
        b->len = keep;
        return FALSE;
    }
    if (n)
        memcpy(b->text + at, data, n);
    b->len = at + n;
    b->text[b->len] = '\0';
    return TRUE;
}

void SFMT_init(SFMT_buffer *b)
{
    if (!b)
        return;
    b->text = nullptr;
    b->len = 0;
    b->size = 0;
}

void SFMT_destroy(SFMT_buffer *b)
{
    if (!b)
        return;
    free(b->text);
    SFMT_init(b);
}

const char *SFMT_get_buffer(const SFMT_buffer *b)
{
    return (b && b->text) ? b->text : "";
}

BOOL SFMT_copy(SFMT_buffer *b, const char *text)
{
    if (!b || !text)
        return FALSE;
    return sfmt_replace_from(b, 0, text, strlen(text));
}

BOOL SFMT_append(SFMT_buffer *b, const char *text)
{
    if (!b || !text)
        return FALSE;
    return sfmt_replace_from(b, b->len, text, strlen(text));
}

BOOL SFMT_append_n(SFMT_buffer *b, const void *data, size_t n)
{
    if (!b || (!data && n))
        return FALSE;
    return sfmt_replace_from(b, b->len, (const char *)data, n);
}

BOOL SFMT_printf(SFMT_buffer *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = vprintf_at(b, 0, fmt, ap);
    va_end(ap);
    return ok;
}

BOOL SFMT_printfcat(SFMT_buffer *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = SFMT_vprintfcat(b, fmt, ap);
    va_end(ap);
    return ok;
}

BOOL SFMT_vprintfcat(SFMT_buffer *b, const char *fmt, va_list ap)
{
    return b ? vprintf_at(b, b->len, fmt, ap) : FALSE;
}
