/* SFMT: growable text buffers, and the library's printf with its '*' conversion for
 * measured values.
 *
 * A buffer always holds a terminated text. A zero-filled SFMT_buffer (SFMT_BUFFER_INIT, or
 * a global) is a valid empty buffer. Every call that changes a buffer gives FALSE when it
 * could not (no memory, a NULL argument, a format that printf refuses) and then leaves the
 * buffer as it was.
 *
 * ---- The '*' conversion of SFMT_altprintf ------------------------------------------------
 * The alt printf formats take every ordinary printf conversion ("%5d", "%-16s", "%04X",
 * "%*d", ...) and, besides, '*' conversions, each of which prints one double argument:
 *
 *     '*' [flags] [before] '.' [after] ['.' expdigits] ('f' | 'e' | 'E')
 *
 *   before     least number of characters before the decimal point, the sign included
 *              (0 or absent: no least number)
 *   after      digits after the point (absent: 0, and then no point is printed)
 *   expdigits  least number of exponent digits, e and E only (absent: 2)
 *   f          fixed point, like printf's %f;  e / E  one digit, the point, `after` digits
 *              and the exponent, like %e / %E
 *   flags      '-' left-aligns in the field; '0' pads with zeros after the sign; '+'
 *              always prints a sign; ' ' puts a blank where a positive value has no sign;
 *              '@' asks for the data-file form (the default); '~' for the screen form
 *              (it wins when both are given)
 * Each number is at most 99. The field's width is before + (1 + after when after > 0)
 * (+ 2 + expdigits for e and E); shorter results are padded to it.
 * Examples: "*@02.3f" prints 1.5 as "01.500", "*~5.1f" prints -2.34 as "   -2.3",
 * "*+01.4.02e" prints 1234.5 as "+1.2345e+03", "*~1.2.1E" prints 1500 as "1.50E+3".
 * Rounding is correct to the nearest (as printf's).
 *
 * The missing value (9.999e-99) and values that are no number (NaN, infinities) print a
 * placeholder instead:
 *   data-file form  nines in every digit position, the point and exponent in place:
 *                   "*@02.3f" gives "99.999", "*01.3.02E" gives "9.999E+99"; a reader that
 *                   knows nothing of the program sees an out-of-range sentinel
 *   screen form     '-' as wide as a zero printed by the same conversion ("*~4.1f" gives
 *                   "------", "*~.1f" gives "---"), so an operator sees at a glance that
 *                   there is no value and the columns around it stay in place
 * A value too large for its field never prints wrong digits:
 *   data-file form  the field widens to hold the whole value (data files are delimited,
 *                   so a wider column loses nothing)
 *   screen form     when before > 0 and the digits before the point (for e and E: the
 *                   exponent's digits) do not fit, '*' as wide as a zero would print, so
 *                   a neighbouring column on the screen never cuts a number short; a sign
 *                   may take one column beyond `before` ("*~3.1f" prints -123.4 whole)
 * A zero that rounds from a negative value prints without the sign ("*2.1f" of -0.01
 * gives " 0.0"). The digits of '*' conversions never depend on the locale.
 *
 * "**" prints one '*'; a '*' that does not begin a valid conversion prints as it stands.
 * In the ordinary conversions, widths and precisions above 4096 count as 4096, %n writes
 * nothing (its pointer is skipped), and a conversion that printf does not know (or a
 * positional argument, "%1$d") ends the formatting: the rest of the format is copied as it
 * stands, since the arguments after it can no longer be told apart. */
#ifndef KIV2_SFMT_H
#define KIV2_SFMT_H

#include "consts.h"
#include <cstdarg>

typedef struct SFMT_buffer {
    char *text;  /* the text, or NULL while nothing was ever stored */
    size_t len;  /* its length without the terminator */
    size_t size; /* bytes allocated */
} SFMT_buffer;

#define SFMT_BUFFER_INIT {NULL, 0, 0}

void SFMT_init(SFMT_buffer *b);
/* Frees the text; the buffer is empty and can be used again. */
void SFMT_destroy(SFMT_buffer *b);
/* The text, never NULL ("" for an empty or NULL buffer); valid until the next change. */
const char *SFMT_get_buffer(const SFMT_buffer *b);

/* Replaces the text. */
BOOL SFMT_copy(SFMT_buffer *b, const char *text);
/* Appends a text, or `n` bytes of `data` (which may hold any bytes). */
BOOL SFMT_append(SFMT_buffer *b, const char *text);
BOOL SFMT_append_n(SFMT_buffer *b, const void *data, size_t n);

/* printf into the buffer: SFMT_printf replaces the text, the others append. */
BOOL SFMT_printf(SFMT_buffer *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
BOOL SFMT_printfcat(SFMT_buffer *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
BOOL SFMT_vprintfcat(SFMT_buffer *b, const char *fmt, va_list ap);

/* The alt printf (ordinary conversions and '*' conversions, see above). */
BOOL SFMT_altprintf(SFMT_buffer *b, const char *fmt, ...);
BOOL SFMT_altprintfcat(SFMT_buffer *b, const char *fmt, ...);
BOOL SFMT_valtprintfcat(SFMT_buffer *b, const char *fmt, va_list ap);

#endif
