/* The display table: one row per display the console knows, in table order (the order in
 * which persistent displays are made and rows are tried). Rows join as their displays do. */
#include "display.h"
#include "displays/dispgen.h"

const DISPLAY_DEFN g_display_decls[] = {
    {"inst_skel", &DDCL_inst_skel},
};

const size_t g_n_display_decls = sizeof g_display_decls / sizeof g_display_decls[0];
