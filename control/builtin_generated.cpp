/* The builtin table: one row per builtin type, matched against an entry's "Type" in this
 * order. A new builtin adds its row here, in its place in the order, and its declaration to
 * builtins/bgenerate.h. */
#include "builtins/bgenerate.h"

const BUILTIN_DEFN g_builtin_decls[] = {
    {"CONTAMINATION", &BDCL_CONTAMINATION},
    {"BYPASS", &BDCL_BYPASS},
    {"CUTPOINTS", &control_cutpoints::BDCL_CUTPOINTS},
    {"DISPLAYAGGREGATOR", &BDCL_DISPLAYAGGREGATOR},
    {"HUMIDOGRAPH", &control_humidograph::BDCL_HUMIDOGRAPH},
    {"LOGGING", &control_log::BDCL_LOGGING},
    {"CONTROL_SKEL", &BDCL_CONTROL_SKEL},
};

const size_t g_n_builtin_decls = sizeof g_builtin_decls / sizeof g_builtin_decls[0];
