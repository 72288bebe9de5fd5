// The CCN client's parsers and computations: status and count lines (embedded lines, alarm
// words, missing fields), the setpoint text, the setpoint link's lines, the schedule's
// initial choice, calibration steps and the model program's request.
#include "ccn_compute.h"
#include "ccn_protocol.h"

#include "util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what one call of the parser reports. The lines are copied in, so the checks can read
// them after the parser has returned.
struct Parsed {
    std::vector<CCN_status_line> status;
    std::vector<CCN_count_line> counts;
    std::string order; // "H" and "C" in the order the lines were taken
};

BOOL parse(const std::string &line, Parsed &p)
{
    // The sink takes plain function pointers, which a lambda can become only if it captures
    // nothing. The target therefore travels as the sink's last member and comes back to each
    // callback as the void pointer.
    CCN_report_sink sink = {
        [](const CCN_status_line *s, void *u) {
            auto *q = static_cast<Parsed *>(u);
            q->status.push_back(*s);
            q->order += "H";
        },
        [](const CCN_count_line *c, void *u) {
            auto *q = static_cast<Parsed *>(u);
            q->counts.push_back(*c);
            q->order += "C";
        },
        &p};
    return CCN_parse_report(line.c_str(), &sink);
}

// These are 18 fields, numbered 0 to 17. The alarm word would be field 18, so this text alone is
// an incomplete status line and the cases append the alarm.
const std::string H = "H,0,05.00,1,20,25,30,24,25,35,23,50,500,1000,80,3.5,10,4.2";
// These are 25 fields, numbered 0 to 24, a complete count line. Anything appended starts at field
// 25, where an embedded status line is looked for.
const std::string C = "C,3,523.4,0.5,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,0";

TEST(CcnProtocol, StatusAndCountLines)
{
    // The low byte of the alarm is kept, and a negative one also sets 0x100: -3 becomes 0xFD +
    // 0x100 = 0x1FD, while 300, which is 0x12C, becomes 0x2C. An alarm of -1 in this table means
    // that it is not checked.
    struct Case {
        const char *what;
        std::string line;
        bool ok;
        std::string order;
        int alarm;
    } cases[] = {
        {"status", H + ",0", true, "H", 0},
        {"negative alarm", H + ",-3", true, "H", 0x1FD},
        {"alarm beyond a byte", H + ",300", true, "H", 0x2C},
        {"count line", C, true, "C", -1},
        {"count line with status at 25", C + "," + H + ",7", true, "HC", 7},
        {"status with counts at 18", H + "," + C, true, "CH", 0},
        {"status with alarm and counts at 19", H + ",1," + C, true, "CH", 1},
        {"neither H nor C", "X,1,2,3", false, "", -1},
        {"empty line", "", false, "", -1},
        {"status lacking its alarm", H, false, "", -1},
        {"count lacking bins", "C,3,523.4,0.5,1,2", false, "", -1},
        {"bad embedded status", C + ",H,1,2", true, "C", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p;
        EXPECT_EQ(parse(c.line, p), c.ok ? TRUE : FALSE);
        // An embedded line is reported before the line that carries it, hence "HC" for a count
        // line with a status inside. A broken embedded status does not spoil its carrier, which is
        // still reported.
        EXPECT_EQ(p.order, c.order);
        if (c.alarm >= 0 && !p.status.empty()) {
            EXPECT_EQ(p.status.back().alarm, c.alarm);
        }
    }
}

TEST(CcnProtocol, ValuesLandInTheirFields)
{
    Parsed p;
    ASSERT_TRUE(parse(C + "," + "H,0,05.00,0,20,25,,24,25,35,23,50,500,1000,80,3.5,10,4.2,0", p));
    ASSERT_EQ(p.counts.size(), 1u);
    const CCN_count_line &c = p.counts[0];
    EXPECT_EQ(c.bin_number, 3);
    EXPECT_EQ(c.cnc, 523.4);
    // The 0.5 in field 3 goes to the last element, dN[20], while the 20 numbers after it fill
    // dN[0] to dN[19]. Copying the fields straight across in order would shift every bin by one.
    EXPECT_EQ(c.dN[20], 0.5);
    EXPECT_EQ(c.dN[0], 1);
    EXPECT_EQ(c.dN[19], 20);
    ASSERT_EQ(p.status.size(), 1u);
    const CCN_status_line &s = p.status[0];
    EXPECT_FALSE(s.stable);
    EXPECT_EQ(s.v[CCN_SS_SETTING], 5);
    EXPECT_EQ(s.v[CCN_T1], 20);
    EXPECT_TRUE(UTIL_is_missing(s.v[CCN_T3])); // an empty field is no number
    EXPECT_EQ(s.v[CCN_Q_SHEATH], 500);
    EXPECT_EQ(s.v[CCN_V_PROP_VALVE], 4.2);
}

TEST(CcnCompute, SetpointText)
{
    // The text has a fixed width of five characters. Values too large for it stop at 99.99;
    // negative and missing ones become zero.
    struct Case {
        double sp;
        const char *text;
    } cases[] = {{123, "99.99"}, {-5, "00.00"}, {5, "05.00"}, {12.5, "12.50"},
                 {MISSING_VALUE, "00.00"}};
    for (const Case &c : cases) {
        char text[16];
        CCN_setpoint_text(c.sp, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.sp;
    }
}

TEST(CcnCompute, SetpointLinkLines)
{
    // A decimal point is required, so "12" is refused, though digits before it are not. Blanks may
    // follow but not lead, signs are refused, and the value must lie below 40.
    struct Case {
        const char *text;
        bool valid;
        double v;
    } cases[] = {{"12.50", true, 12.5}, {"0.00", true, 0},   {"1.5 ", true, 1.5},
                 {".5", true, 0.5},     {"12", false, 0},    {" 1.5", false, 0},
                 {"40.00", false, 0},   {"-1.0", false, 0},  {"+1.0", false, 0},
                 {"1.5x", false, 0},    {"", false, 0},      {"1.2.3", false, 0},
                 {"39.99", true, 39.99}};
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(CCN_tdma_value(c.text, &v), c.valid ? TRUE : FALSE) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_DOUBLE_EQ(v, c.v) << c.text;
        }
    }
}

TEST(CcnCompute, ScheduleInitialChoice)
{
    // This H is a time in seconds and hides the status text of the same name above.
    const double H = 1.8e9; // the hour's start
    // Entries 00:00 = 10 and 30:00 = 20 at 12:20: the 30:00 entry is chosen, 00:00 never.
    double tl = -1;
    EXPECT_FALSE(CCN_schedule_chosen(H, H, tl));
    EXPECT_TRUE(CCN_schedule_chosen(H + 1800, H, tl));
    tl = H + 1800;
    // A later entry of the hour wins over an earlier one; an earlier one does not.
    EXPECT_TRUE(CCN_schedule_chosen(H + 2400, H, tl));
    EXPECT_FALSE(CCN_schedule_chosen(H + 600, H, tl));
}

TEST(CcnCompute, CalibrationSteps)
{
    struct Case {
        const char *value;
        double dT, v, d; // -1: missing
    } cases[] = {{"0.5;1000;50", 0.5, 1000, 50}, {"1.0,2000,100", 1.0, 2000, 100},
                 {"0.5;;50", 0.5, -1, 50},       {"0.5", 0.5, -1, -1},
                 {"x;1000", -1, 1000, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        double dT, v, d;
        CCN_parse_step(c.value, &dT, &v, &d);
        // The first pair is spelled out because the element type is deduced from it; the braced
        // pairs after it could not supply one.
        for (auto [got, want] : {std::pair{dT, c.dT}, {v, c.v}, {d, c.d}}) {
            if (want < 0)
                EXPECT_TRUE(UTIL_is_missing(got));
            else
                EXPECT_DOUBLE_EQ(got, want);
        }
    }
}

NET_CCN_Avg average(double q_sample, double q_sheath)
{
    // Everything but the two flows is set to values the model accepts, so a refusal in the flow
    // cases comes from the flows.
    NET_CCN_Avg a = {};
    a.Q_sample = q_sample;
    a.Q_sheath = q_sheath;
    a.P_sample = 1000;
    a.T_inlet = 25;
    a.T1 = 20;
    a.T3 = 30;
    return a;
}

TEST(CcnCompute, ModelRequest)
{
    NET_CCN_DMTModelResults r = {};
    NET_CCN_Avg a = average(50, 500);
    // The flows add up to 550 cm^3/min, which is 9.166667e-6 m^3/s, and their ratio is 500 / 50 =
    // 10. The pressure goes from 1000 hPa to 1e5 Pa and the temperatures gain 273.15.
    ASSERT_TRUE(CCN_model_inputs(&a, 1.8e9, &r));
    char line[256];
    CCN_model_request(&r, line, sizeof line);
    EXPECT_STREQ(line, "9.166667E-06, 1.000000E+01, 1.000000E+05, 2.981500E+02, 2.931500E+02, "
                       "3.031500E+02, 'nul'\n");
    EXPECT_EQ(r.start_time, 1.8e9);

    // Each case breaks one rule where it can: 300 and 3000 keep a ratio of 10 but total 5.5e-5
    // m^3/s, while 200 and 300 stay below the flow limit at about 8.3e-6 and fail on their ratio
    // of 1.5.
    struct Case {
        const char *what;
        NET_CCN_Avg a;
    } refused[] = {
        {"total flow above 1e-5 m^3/s", average(300, 3000)},
        {"no sample flow", average(0, 500)},
        {"missing sheath flow", average(50, MISSING_VALUE)},
        {"ratio below 2", average(200, 300)},
    };
    for (const Case &c : refused)
        EXPECT_FALSE(CCN_model_inputs(&c.a, 0, &r)) << c.what;
    NET_CCN_Avg hot = average(50, 500);
    hot.T3 = 50; // 323 K
    EXPECT_FALSE(CCN_model_inputs(&hot, 0, &r));
    NET_CCN_Avg low = average(50, 500);
    low.P_sample = 400;
    EXPECT_FALSE(CCN_model_inputs(&low, 0, &r));
}

} // namespace
