/* The builtins' declarations, one per builtin unit, for the table in builtin_generated.cpp.
 * A builtin unit exports nothing but its BUILTIN_DECL; its callbacks and private record stay
 * inside the unit. A builtin whose names are also names of the library (the logging
 * builtin's LOG_init and kin beside the data-file layer's) or of the console (the cut-point
 * and humidograph builtins' records beside those of the console's displays) keeps its units
 * in a namespace of its own and is listed here inside it, for example
 *     namespace control_log { extern const BUILTIN_DECL BDCL_LOGGING; }
 * and its table row names control_log::BDCL_LOGGING. */
#ifndef KIV2_CONTROL_BGENERATE_H
#define KIV2_CONTROL_BGENERATE_H

#include "builtin.h"

extern const BUILTIN_DECL BDCL_CONTAMINATION;
extern const BUILTIN_DECL BDCL_BYPASS;
extern const BUILTIN_DECL BDCL_DISPLAYAGGREGATOR;
extern const BUILTIN_DECL BDCL_CONTROL_SKEL;
namespace control_cutpoints { extern const BUILTIN_DECL BDCL_CUTPOINTS; }
namespace control_humidograph { extern const BUILTIN_DECL BDCL_HUMIDOGRAPH; }
namespace control_log { extern const BUILTIN_DECL BDCL_LOGGING; }

#endif
