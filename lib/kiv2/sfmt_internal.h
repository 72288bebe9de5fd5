/* What the SFMT modules share among themselves; not part of the library's interface. */
#ifndef KIV2_SFMT_INTERNAL_H
#define KIV2_SFMT_INTERNAL_H

#include "sfmt.h"
#include <string>

/* Replaces the text from byte `at` (at most its length) on with `n` bytes of `data`, which
 * may lie in the buffer itself. FALSE, with the buffer unchanged, when memory runs out. */
BOOL sfmt_replace_from(SFMT_buffer *b, size_t at, const char *data, size_t n);

/* One '*' conversion (grammar in sfmt.h). */
struct SfmtStar {
    bool left = false, zero = false, plus = false, space = false, screen = false;
    int before = 0, after = 0, expdigits = 2;
    char conv = 'f';
};

/* Length of the '*' conversion that starts at `p` (which points at the '*'), filling
 * `spec`; 0 when no valid conversion starts there. */
size_t sfmt_star_parse(const char *p, SfmtStar *spec);
/* Appends `value` as `spec` prints it; may throw std::bad_alloc. */
void sfmt_star_render(std::string &out, const SfmtStar &spec, double value);

/* Appends the alt printf rendering of `fmt` to `out`; may throw std::bad_alloc. */
void sfmt_alt_format(std::string &out, const char *fmt, va_list ap);

#endif
