/*
 * Turns one relay cycle into controller gains: the swing gives the ultimate gain, the period
 * serves unchanged as the ultimate period, and the rule picks the factors that scale both.
 */
#include "pid_tuning.h"

#include "util.h"

#include <cmath>
#include <numbers>

BOOL PIDTUNE_gains(int rule, double amplitude, double high, double low, double period,
                   NET_GENERICPID_Params *out)
{
    if (UTIL_is_missing(high) || UTIL_is_missing(low) || !std::isfinite(high) ||
        !std::isfinite(low) || high == low)
        return FALSE;
    // Amplitude 10 with high 52 and low 48 gives 80 / (4π), about 6.37. The fabs lets high and low
    // come in either order.
    const double ku = 8.0 * amplitude / (std::numbers::pi * std::fabs(high - low));
    const double pu = period;
    switch (rule) {
    case GENERICPID_TUNE_TLC_PID:
        *out = {0.45455 * ku, 2.2 * pu, 0.15873 * pu};
        break;
    case GENERICPID_TUNE_TLC_PI:
        *out = {0.3125 * ku, 2.2 * pu, 0};
        break;
    case GENERICPID_TUNE_ZN_PID:
        *out = {0.58824 * ku, 0.5 * pu, 0.125 * pu};
        break;
    case GENERICPID_TUNE_ZN_PI:
        *out = {0.45455 * ku, 0.83333 * pu, 0};
        break;
    case GENERICPID_TUNE_ZN_P:
        *out = {0.5 * ku, 0, 0};
        break;
    default:
        *out = {MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
        break;
    }
    return TRUE;
}
