/* The callbacks of each filter of the table, one block per filter unit. */
#ifndef EAVES_DFILTERS_H
#define EAVES_DFILTERS_H

#include "consts.h"

#include <cstdio>

/* Raw: every byte as it comes, marked by source. */
void DF_RAW_init(void);
void DF_RAW_destroy(void);
void DF_RAW_configure(void);
void DF_RAW_redraw(void);
BOOL DF_RAW_keypress(int key);
void DF_RAW_accept_data(BOOL echoed, const BYTE *bytes, size_t count);
size_t DF_RAW_generate_data(BYTE *buffer, size_t max);
BOOL DF_RAW_diskproc(FILE *replay);

#endif
