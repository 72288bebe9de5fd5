/* The declarations of every display unit, one per row of the display table. */
#ifndef KIV2_CURSCLIENT_DISPGEN_H
#define KIV2_CURSCLIENT_DISPGEN_H

#include "display.h"

extern const DISPLAY_DECL DDCL_inst_skel;

#endif
