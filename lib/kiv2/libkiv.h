/* Library start-up and clean-up, and the title printed before every stderr text. */
#ifndef KIV2_LIBKIV_H
#define KIV2_LIBKIV_H

#include "consts.h"

/* Prefix of every start-up and error text a program prints to stderr ("prefix: "); an
 * identity longer than it holds is cut and ends in "...". */
#define G_DBG_MSG_TITLE_SIZE 80
extern char g_dbg_msg_title[G_DBG_MSG_TITLE_SIZE];

BOOL LIBKIV_init(const char *identity);
/* One line on stderr after the title (printf-style; at most 1023 characters of text). */
void LIBKIV_report(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void LIBKIV_cleanup(void);

#endif
