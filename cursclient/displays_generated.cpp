/* The display table: one row per display the console knows, in table order (the order in
 * which persistent displays are made and rows are tried). Rows join as their displays do. */
#include "display.h"
#include "displays/dispgen.h"

const DISPLAY_DEFN g_display_decls[] = {
    {"PERSISTENT_ERRORDISP", &DDCL_errordisp},
    {"PERSISTENT_HELP", &DDCL_help},
    {"PERSISTENT_LOGENTRY", &DDCL_logentry},
    {"PERSISTENT_MESSAGE", &DDCL_message},
    {"PERSISTENT_COMMONSTATE", &DDCL_commonstate},
    {"PERSISTENT_SCRESULTS", &DDCL_scresults},
    {"inst_skel", &DDCL_inst_skel},
    {"hygrometer", &DDCL_hygrometer},
    {"bestups", &DDCL_bestups},
    {"aethalometer", &DDCL_aethalometer},
    {"ain_simple", &DDCL_ain_simple},
    {"AINALL", &DDCL_ainall},
    {"AGGREGATE", &DDCL_aggregate},
    {"AVGSTATUS", &DDCL_avgstatus},
    {"CUTPOINTS", &DDCL_cutpoints},
    {"HUMIDOGRAPH", &DDCL_humidograph},
    {"filter", &DDCL_filter},
    {"orba3w", &DDCL_orba3w},
    {"nephM903", &DDCL_nephM903},
    {"pils", &DDCL_pils},
    {"pwd22", &DDCL_pwd22},
    {"tsitmf", &DDCL_tsitmf},
    {"watlow", &DDCL_watlow},
    {"zeno", &DDCL_zeno},
    {"psap", &DDCL_psap},
    {"psap3", &DDCL_psap3},
    {"maap", &DDCL_maap},
    {"ozonemon", &DDCL_ozonemon},
    {"pax", &DDCL_pax},
    {"grimm", &DDCL_grimm},
    {"lasair", &DDCL_lasair},
    {"sems", &DDCL_sems},
    {"umac", &DDCL_umac},
    {"lovepid", &DDCL_lovepid},
    {"rawdatarec", &DDCL_rawdatarec},
    {"cr1000", &DDCL_cr1000},
    {"genericpid", &DDCL_genericpid},
};

const size_t g_n_display_decls = sizeof g_display_decls / sizeof g_display_decls[0];
