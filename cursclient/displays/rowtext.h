/* Building the text rows of the station displays: the library's alt printf into a string,
 * and placing a piece at a column of a row. Rows are built whole, so the layout can be tested
 * without a terminal. */
#ifndef KIV2_CURSCLIENT_ROWTEXT_H
#define KIV2_CURSCLIENT_ROWTEXT_H

#include <string>

/* One piece of text at a window row and column. */
struct ROWTEXT_piece {
    int row;
    int col;
    std::string text;
};

/* SFMT_altprintf into a string ("" when the library cannot format). */
std::string ROWTEXT_alt(const char *fmt, ...);
/* Writes `text` into `row` from offset `at`, padding the row with blanks up to there. */
void ROWTEXT_place(std::string &row, size_t at, const std::string &text);
/* The double at `at`, read byte by byte: the bus structures are packed, so a pointer into one
 * of their arrays may lie off a double's alignment. */
double ROWTEXT_value(const double *at);
/* Sets the `n` doubles from `at` to the missing value, byte by byte for the same reason. */
void ROWTEXT_fill_missing(double *at, size_t n);

#endif
