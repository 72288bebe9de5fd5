// The simulated load's integration step: the worked examples, the sub-steps that keep a fast
// time constant stable, and inputs that are no numbers.
#include "ioload_model.h"

#include "consts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct StepCase {
    const char *what;
    double response, inertial, limit, dt, want_output, want_inertia;
};

TEST(IoloadModel, OneStepFromZeroToAnInputOfOne)
{
    const StepCase cases[] = {
        {"lag only", 2, 2, 0, 0.1, 0.05, 0},
        {"with inertia", 2, 2, 1, 0.1, 0.055, 0.05},
        {"inertia held at its bound", 2, 2, 0.01, 0.1, 0.051, 0.01},
    };
    for (const StepCase &c : cases) {
        LOAD_model m;
        m.response_time = c.response;
        m.inertial_response_time = c.inertial;
        m.inertia_limit = c.limit;
        LOAD_step(&m, 1.0, c.dt);
        EXPECT_NEAR(m.output, c.want_output, 1e-12) << c.what;
        EXPECT_NEAR(m.inertia, c.want_inertia, 1e-12) << c.what;
    }
}

TEST(IoloadModel, ReachesSixtyThreePercentAfterOneTimeConstant)
{
    LOAD_model m;
    for (int k = 0; k < 20; ++k)
        LOAD_step(&m, 1.0, 0.1);
    EXPECT_NEAR(m.output, 1 - std::exp(-1.0), 0.02);
}

TEST(IoloadModel, LongPassOnAFastLoadStaysBounded)
{
    // A time constant of 0.1 s and passes of 0.2 s, or one stall of an hour.
    for (double dt : {0.2, 0.5, 3600.0}) {
        LOAD_model m;
        m.response_time = 0.1;
        for (int k = 0; k < 50; ++k)
            LOAD_step(&m, 3.0, dt);
        EXPECT_NEAR(m.output, 3.0, 1e-6) << dt;
    }
}

TEST(IoloadModel, TransformAndInputsThatAreNoNumbers)
{
    LOAD_model m;
    ASSERT_TRUE(PHYSUNITS_buildpoly(&m.transform, "0,2"));
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&m.transform, 3), 6);
    m.output = 6;
    for (double bad : {MISSING_VALUE, double(NAN), double(INFINITY)}) {
        LOAD_step(&m, bad, 0.5);
        EXPECT_DOUBLE_EQ(m.output, 6) << bad;
    }
    LOAD_step(&m, 3, 0); // no time passed
    LOAD_step(&m, 3, -1);
    EXPECT_DOUBLE_EQ(m.output, 6);
}

} // namespace
