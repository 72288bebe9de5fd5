/* The dew point from temperature and relative humidity (the Magnus-free form with the
 * latent heat of water over the gas constant, 5423 K). */
#include "dewpoint.h"

#include "consts.h"
#include "util.h"

#include <cmath>

double calc_td(double t, double rh)
{
    if (UTIL_is_missing(t) || UTIL_is_missing(rh) || !std::isfinite(t) || !std::isfinite(rh))
        return MISSING_VALUE;
    if (!(rh > 0.0 && rh <= 100.0 && t > -50.0 && t <= 50.0))
        return MISSING_VALUE;
    return 1.0 / (std::log(rh / 100.0) / -5423.0 + 1.0 / (t + 273.15)) - 273.15;
}
