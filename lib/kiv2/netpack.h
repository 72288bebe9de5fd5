/* NETPACK: the tabular text form of message structures, one comma-separated column per value,
 * in which the control program's external-program bridge hands messages to station tools and
 * takes them back. The form is described in the README, "External-program lines". */
#ifndef KIV2_NETPACK_H
#define KIV2_NETPACK_H

#include "netmsg.h"
#include <string>
#include <string_view>

/* Appends a text in the escaped form of a text column (no comma, no control character), the
 * form the bridge also gives source and destination bus names in. */
void NETPACK_format_text(std::string_view text, std::string &out);
/* Decodes an escaped text; FALSE for a raw control character, an unknown escape or a zero
 * byte, with the reason in `why` (may be none). */
BOOL NETPACK_parse_text(std::string_view text, std::string &out, std::string *why);

/* Appends the column names of a structure, each behind `prefix` (none: ""), separated by
 * commas. FALSE, and nothing appended, for an unknown structure. */
BOOL NETPACK_format_tabular_header(const char *dsname, const char *prefix, std::string &out);

/* Appends the values of a structure in columns. `size` must be the structure's size.
 * FALSE, and nothing appended, for an unknown structure or a wrong size. */
BOOL NETPACK_format_ds_tabular(const void *data, const char *dsname, size_t size,
                               std::string &out);

/* Reads the columns of `text` into `buf` (`size` bytes, the structure's size). The whole text
 * must hold exactly the structure's columns, each well formed and in range; otherwise FALSE
 * and `buf` is left untouched. `why` (may be none) receives the reason of a refusal. */
BOOL NETPACK_parse_ds_tabular(void *buf, const char *dsname, size_t size, const char *text,
                              std::string *why);
BOOL NETPACK_read_ds_tabular_raw(void *buf, const char *dsname, size_t size, const char *text);

/* The same texts written to a KIVFILE write handle (no line end). FALSE, and nothing written,
 * for an unknown structure or a wrong size; FALSE too when the handle refuses the text. */
BOOL NETPACK_print_tabular_header_kivfile(const char *dsname, const char *prefix, int handle);
BOOL NETPACK_print_ds_tabular_raw_kivfile(const void *data, const char *dsname, size_t size,
                                          int handle);

#endif
