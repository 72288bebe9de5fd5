// Calibration polynomials: reading coefficient texts, evaluation, the identity of an empty
// polynomial, refused texts and the volume integral.
#include "physunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Takes calibration polynomials from text to value: a comma-separated text is built into a
// PHYSUNITS_poly, which is then applied to a single reading or to a volume gathered over a time.
// One poly is built again and again, each build replacing what it held. An empty poly hands values
// back unchanged, so after a refused text only the build's return value tells that no calibration
// is in force.
TEST(Physunits, ReadsAndEvaluatesConstantFirst)
{
    PHYSUNITS_poly p;
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "1, 2 ,3"));
    EXPECT_EQ(p.n, 3);
    // Constant first: 1 + 2·2 + 3·4 = 17, and at -1 it is 1 - 2 + 3 = 2.
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, 2.0), 17.0);
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, -1.0), 2.0);
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "-2.5e-1"));
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, 1000.0), -0.25);
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "0.5,1.05"));
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, 2.0), 2.6);
    PHYSUNITS_freepoly(&p);
    // A freed poly may still be applied and acts as the identity.
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, 2.0), 2.0);
}

TEST(Physunits, EmptyTextIsTheIdentityAndMissingStaysMissing)
{
    PHYSUNITS_poly p;
    for (const char *text : {(const char *)nullptr, "", "  \t"}) {
        ASSERT_TRUE(PHYSUNITS_buildpoly(&p, text));
        EXPECT_EQ(p.n, 0);
        EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&p, 3.25), 3.25);
    }
    PHYSUNITS_poly zeroed{};
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly(&zeroed, -7.0), -7.0);
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "5,2"));
    EXPECT_EQ(PHYSUNITS_applypoly(&p, MISSING_VALUE), MISSING_VALUE);
    // NaN comes out as MISSING_VALUE, so callers have one value to test for.
    EXPECT_EQ(PHYSUNITS_applypoly(&p, std::nan("")), MISSING_VALUE);
    EXPECT_EQ(PHYSUNITS_applypoly(&zeroed, MISSING_VALUE), MISSING_VALUE);
}

TEST(Physunits, RefusedTextsGiveFalseAndNoCalibration)
{
    // Builds 17 coefficients; cutting the last ",0" leaves 16, the most a text may hold.
    std::string seventeen = "1";
    for (int i = 1; i < 17; ++i)
        seventeen += ",0";
    const std::string sixteen = seventeen.substr(0, seventeen.size() - 2);
    for (const std::string &bad : {std::string("1,abc"), std::string("1,,2"),
                                   std::string("1,"), std::string("2x"), std::string("1e400"),
                                   std::string("nan"), seventeen}) {
        PHYSUNITS_poly p;
        // A good polynomial goes in first, so n being 0 afterwards shows that the refusal cleared
        // it.
        ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "3,4"));
        EXPECT_FALSE(PHYSUNITS_buildpoly(&p, bad.c_str())) << bad;
        EXPECT_EQ(p.n, 0) << bad;
    }
    PHYSUNITS_poly p;
    EXPECT_TRUE(PHYSUNITS_buildpoly(&p, sixteen.c_str()));
    EXPECT_EQ(p.n, 16);
}

TEST(Physunits, IntegratedVolume)
{
    PHYSUNITS_poly p;
    // Linear: c0 over the sample time plus c1 times the volume.
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "0.5,1.05"));
    // The time is given in seconds and counts in minutes: 120 s is 2, hence 0.5·2 + 1.05·2 = 3.1.
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly_integrated(&p, 2.0, 120.0, 1.0), 0.5 * 2 + 1.05 * 2);
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly_integrated(&p, 2.0, 120.0, MISSING_VALUE), 3.1);
    EXPECT_EQ(PHYSUNITS_applypoly_integrated(&p, 2.0, MISSING_VALUE, 1.0), MISSING_VALUE);
    EXPECT_EQ(PHYSUNITS_applypoly_integrated(&p, MISSING_VALUE, 120.0, 1.0), MISSING_VALUE);

    // Quadratic at a steady flow equals the calibrated flow times the time.
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "0.2,1,0.1"));
    double flow = 3.0, seconds = 60.0, volume = flow * seconds / 60.0;
    // Volume 3 in one minute at flow 3: 0.2 + 3 + 0.1·9 = 4.1 on both sides.
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly_integrated(&p, volume, seconds, flow),
                     PHYSUNITS_applypoly(&p, flow) * seconds / 60.0);
    // A square term cannot be had from volume and time alone, so a missing flow makes the result
    // missing.
    EXPECT_EQ(PHYSUNITS_applypoly_integrated(&p, volume, seconds, MISSING_VALUE), MISSING_VALUE);

    // No constant: the time is not needed; no calibration: the volume as measured.
    ASSERT_TRUE(PHYSUNITS_buildpoly(&p, "0,2"));
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly_integrated(&p, 1.5, MISSING_VALUE, MISSING_VALUE), 3.0);
    PHYSUNITS_freepoly(&p);
    EXPECT_DOUBLE_EQ(PHYSUNITS_applypoly_integrated(&p, 1.5, MISSING_VALUE, MISSING_VALUE), 1.5);
}
