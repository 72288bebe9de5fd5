/*
 * Formats values into strings and writes pieces of text or missing values in place, for callers
 * that compose whole rows.
 */
#include "rowtext.h"

#include "consts.h"
#include "sfmt.h"

#include <cstdarg>
#include <cstring>

std::string ROWTEXT_alt(const char *fmt, ...)
{
    SFMT_buffer b = SFMT_BUFFER_INIT;
    va_list ap;
    va_start(ap, fmt);
    BOOL ok = SFMT_valtprintfcat(&b, fmt, ap);
    va_end(ap);
    // Copied into the string before the buffer is destroyed.
    std::string s = ok ? SFMT_get_buffer(&b) : "";
    SFMT_destroy(&b);
    return s;
}

void ROWTEXT_place(std::string &row, size_t at, const std::string &text)
{
    // Only grows the row; a longer row keeps its text beyond the piece.
    if (row.size() < at + text.size())
        row.resize(at + text.size(), ' ');
    row.replace(at, text.size(), text);
}

double ROWTEXT_value(const double *at)
{
    double v;
    memcpy(&v, at, sizeof v);
    return v;
}

void ROWTEXT_fill_missing(double *at, size_t n)
{
    const double missing = MISSING_VALUE;
    for (size_t i = 0; i < n; i++)
        memcpy(&at[i], &missing, sizeof missing);
}
