/* The aethalometer window's column order: present wavelengths ascending, equal ones in channel
 * order, then the channels without a wavelength, the higher index first. */
#include "aethalometer_order.h"
#include "test_console_globals.h"

#include "consts.h"

#include <array>
#include <gtest/gtest.h>

namespace {

constexpr double M = MISSING_VALUE;

TEST(AethalometerColumns, RankedByWavelength)
{
    const struct {
        const char *what;
        std::array<double, 7> wl;
        std::array<int, 7> order;
    } cases[] = {
        {"the defaults", {370, 470, 520, 590, 660, 880, 950}, {0, 1, 2, 3, 4, 5, 6}},
        {"880, 370, 520 then missing", {880, 370, 520, M, M, M, M}, {1, 2, 0, 6, 5, 4, 3}},
        {"equal wavelengths keep their order", {520, 370, 520, 370, M, 950, M}, {1, 3, 0, 2, 5, 6, 4}},
        {"none present", {M, M, M, M, M, M, M}, {6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::array<int, 7> order{};
        AETHDISP_rank(c.wl.data(), order.data());
        EXPECT_EQ(order, c.order);
    }
}

} // namespace
