/* Library start-up and clean-up, and the title printed before every stderr text. */
#ifndef KIV2_LIBKIV_H
#define KIV2_LIBKIV_H

#include "consts.h"

/* Prefix of every start-up and error text a program prints to stderr ("prefix: "). */
extern char g_dbg_msg_title[];

BOOL LIBKIV_init(const char *identity);
void LIBKIV_cleanup(void);

#endif
