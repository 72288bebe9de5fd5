// The station displays' pure parts: the summary's rows, the bypass status texts, the
// humidograph's sensors, rows and setpoint dialog values, and the time of day they print.
#include "test_console_globals.h"

#include "aggregate_logic.h"
#include "avgstatus_logic.h"
#include "daytime.h"
#include "humidograph_logic.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace console;

// Marks a value that is absent. It compares equal to itself, as the exact checks against it below
// rely on, so unlike NaN it can be found with ==.
const double M = MISSING_VALUE;
// 2026-03-02 10:40:00 UTC.
const double T1040 = 1772409600 + 10 * 3600 + 40 * 60;

// Zero has to count as a time while -1, the missing marker, NaN and a value far out of range do
// not, so a check for "t > 0" would be wrong at midnight.
TEST(ConsoleStationTime, TimesOfDay)
{
    struct Case {
        double t;
        const char *hms;
    } cases[] = {
        {0, "00:00:00"},              // midnight is an ordinary time
        {T1040 + 59.999, "10:40:59"}, // rounded down to the second
        {-1, ""},
        {M, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {1e300, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DAYTIME_hms(c.t), c.hms) << c.t;
        // The second function returns eight blanks, the width of "hh:mm:ss", where the first
        // returns an empty text, so a column printed with it keeps its place.
        EXPECT_EQ(DAYTIME_hms_or_blanks(c.t), *c.hms ? c.hms : "        ") << c.t;
    }
}

// Fills the five value columns with one number, so a row shows at once whether a column was
// dropped or scaled differently. A time of -1 means that there is none.
NET_DISPAGGREGATOR_One one(double v, double t_min = -1, double t_max = -1)
{
    return {v, v, v, v, v, t_min, t_max};
}

TEST(ConsoleStationSummary, QuantityRowsKeepTheirColumnsAndSkipEmptyQuantities)
{
    // The minimum's time is 0 and prints as 00:00:00. The label takes 19 characters and a value 8,
    // which puts the times in the same place on rows of different quantities.
    EXPECT_EQ(AGGREGATE_print_line("N cncc       (1/cc)", one(1000, 0, T1040), 1),
              "N cncc       (1/cc)  1000.0  1000.0  1000.0  1000.0  1000.0  00:00:00 10:40:00");
    // The last argument scales the values for display: 12.34e-6 times 1e6 is 12.34, printed as
    // 12.3. Neither -1 nor the missing marker is a time, and the row then ends after the last
    // value without trailing blanks.
    EXPECT_EQ(AGGREGATE_print_line("Bsp blue     (1/Mm)", one(12.34e-6, -1, M), 1e6),
              "Bsp blue     (1/Mm)    12.3    12.3    12.3    12.3    12.3");
    // Only times: no row.
    EXPECT_EQ(AGGREGATE_print_line("x", one(M, T1040, T1040), 1), "");
    // One present value out of five is enough for a row. The absent ones become dashes of the same
    // width, so the 5.0 stays in the second column.
    NET_DISPAGGREGATOR_One partial = {M, 5, M, M, M, -1, -1};
    EXPECT_EQ(AGGREGATE_print_line("Alpha GR", partial, 1),
              "Alpha GR            -------     5.0 ------- ------- -------");
    EXPECT_EQ(AGGREGATE_title(""), "Halvor aerosol monitoring station");
    EXPECT_EQ(AGGREGATE_title("TST"), "Halvor aerosol monitoring station - TST");
    // A tab and an escape character each come out as one blank, so a station name cannot move the
    // cursor or switch terminal modes. The octal escape ends after three digits, which makes the
    // following T a letter of its own.
    EXPECT_EQ(AGGREGATE_title("T\tS\033T"), "Halvor aerosol monitoring station - T S T");
    EXPECT_EQ(AGGREGATE_header1(60), "                            Latest ---Latest 60 Averages---  "
                                     "-------Time------");
}

TEST(ConsoleStationSummary, WindStackCutAndFilterRows)
{
    // Without values the flags decide: 0 gives no row, 4 gives dashes and the sector note. Flags 3
    // lack the bit of value 4, so the last case has no note, and its times 1 and 2 are not
    // printed.
    NET_DISPAGGREGATOR_One none = one(M);
    EXPECT_EQ(AGGREGATE_wind_dir_row(none, 0), "");
    EXPECT_EQ(AGGREGATE_wind_dir_row(none, 4),
              "Wind Dir.     (deg) ------- ------- -------     OUT OF SECTOR");
    EXPECT_EQ(AGGREGATE_wind_dir_row(one(350, 1, 2), 3),
              "Wind Dir.     (deg)   350.0   350.0   350.0");

    struct Flow {
        double dP;
        const char *row;
    } flows[] = {{1013.25 / 273.15, "Q stack      (slpm)  2011.0"}, {0, ""}, {-1, ""}, {M, ""},
                 {std::numeric_limits<double>::quiet_NaN(), ""}};
    // NaN needs its own case because it fails every ordered comparison: a test for "dP <= 0" alone
    // would let it through to the calculation.
    for (const Flow &f : flows)
        EXPECT_EQ(AGGREGATE_stack_row(f.dP), f.row) << f.dP;

    // A current size of 0 is the coarse cut; 1, 2 and even -1 read as fine. The next change at
    // 1200.5 seconds after 10:40:00 is 11:00:00.5, cut to 11:00:00, and without a valid next time
    // the NEXT part is left out.
    struct Cut {
        int cur;
        double next;
        const char *row;
    } cuts[] = {
        {0, T1040 + 1200.5, "Cut size     Coarse (10 um)  NEXT  11:00:00"},
        {1, -1, "Cut size        Fine (1 um)"},
        {2, -1, "Cut size        Fine (1 um)"},
        {-1, M, "Cut size        Fine (1 um)"},
    };
    for (const Cut &c : cuts) {
        NET_CUTPOINTS_Status s = {{c.cur}, T1040, {-1}, c.next};
        EXPECT_EQ(AGGREGATE_cut_row(s, true), c.row) << c.cur;
        // With false as the second argument there is no row, whatever the status holds.
        EXPECT_EQ(AGGREGATE_cut_row(s, false), "");
    }
    NET_FILTER_Status f = {};
    // The filter is counted from 0 in the status and from 1 on the display, so 7 shows as 8. The
    // row without a bypass is padded to the length of the other, so drawing it over "(BYPASSED)"
    // leaves nothing behind.
    f.current_filter = 7;
    EXPECT_EQ(AGGREGATE_filter_row(f), "Active Filter             8           ");
    f.bypassed = TRUE;
    EXPECT_EQ(AGGREGATE_filter_row(f), "Active Filter             8 (BYPASSED)");
}

TEST(ConsoleStationBypass, RowsFollowTheStateAndTheClock)
{
    // While "on" is false, "until" is the end of the flush that follows a release; an end equal to
    // the current time is already over. In the flags, 2 adds "CNC" and 4 adds "Wind", so 7 = 1 + 2
    // + 4 names both. A flush in progress does not set the warning.
    struct Case {
        BOOL on;
        double until;
        unsigned flags;
        const char *bypass, *contam;
        bool warn;
    } cases[] = {
        {FALSE, -1, 0, "Not bypassed", "Not contaminated", false},
        {FALSE, T1040, 0, "Not bypassed", "Not contaminated", false}, // ends now
        {FALSE, T1040 + 1, 0, "Bypass released - flushing for   1.0 seconds (10:40:01)",
         "Contamination clear - flushing for   1.0 seconds (10:40:01)", false},
        {TRUE, -1, 1, "Bypassed", "Contaminated", true},
        {TRUE, -1, 7, "Bypassed", "Contaminated - Wind CNC", true},
        {TRUE, -1, 3, "Bypassed", "Contaminated - CNC", true},
        {TRUE, -1, 5, "Bypassed", "Contaminated - Wind", true},
    };
    for (const Case &c : cases) {
        NET_LOG_AVG_Bypass b = {c.on, c.until};
        NET_LOG_AVG_Contamination k = {c.on, c.until};
        AVGSTATUS_row rb = AVGSTATUS_bypass_row(b, T1040), rc = AVGSTATUS_contam_row(k, c.flags, T1040);
        EXPECT_EQ(rb.text, c.bypass);
        EXPECT_EQ(rc.text, c.contam);
        EXPECT_EQ(rb.warn, c.warn);
        EXPECT_EQ(rc.warn, c.warn);
    }
    // A flush replaces the kept one when it ends later: T1040 + 30 beats -1, and T1040 + 10 does
    // not beat T1040 + 30. A NaN must be refused, since once kept it would make later comparisons
    // false.
    NET_LOG_AVG_Flush kept = {-1}, later = {T1040 + 30}, earlier = {T1040 + 10};
    EXPECT_TRUE(AVGSTATUS_takes_flush(kept, later));
    EXPECT_FALSE(AVGSTATUS_takes_flush(later, earlier));
    NET_LOG_AVG_Flush nan = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_FALSE(AVGSTATUS_takes_flush(kept, nan));
    EXPECT_EQ(AVGSTATUS_flush_row(later, T1040), "System flushing for  30.0 seconds (10:40:30)");
    // At its very end the flush is over and the row is empty, the same limit as for the bypass
    // row.
    EXPECT_EQ(AVGSTATUS_flush_row(later, T1040 + 30), "");
}

TEST(ConsoleStationHumidograph, SensorsComeFromTheConfigurationOrTheDefaults)
{
    std::vector<HUMIDOGRAPH_sens_defn> d = HUMIDOGRAPH_sensors(nullptr);
    ASSERT_EQ(d.size(), 7u);
    EXPECT_STREQ(d[0].name, "Sample");
    EXPECT_STREQ(d[0].ident_Td, "Td_V11");
    EXPECT_EQ(d[1].type, HG_ST_NEPH_INLET);
    EXPECT_EQ(d[6].type, HG_ST_NEPH);

    CONF_node *conf = CONF_alloc();
    ASSERT_NE(conf, nullptr);
    const char *base = "DisplayVariables;Humidograph;Sensors;";
    // The ASSERT inside returns from the lambda, not from the test, so a failed key is reported
    // but the lines after the call still run.
    auto set = [&](const std::string &k, const char *v) {
        ASSERT_TRUE(CONF_set(conf, (base + k).c_str(), v));
    };
    set("a;Name", "LongSensorName");
    set("a;Ident", "X");
    set("a;Td;Ident", "TdX");
    set("b;Type", "neph"); // no name: dropped
    set("c;Name", "Wet");
    set("c;Type", "NEPHINLET");
    set("c;RH;Ident", "wet");
    std::vector<HUMIDOGRAPH_sens_defn> s = HUMIDOGRAPH_sensors(conf);
    // The tree is freed before the checks, so the sensor list has to hold its own copies of the
    // names and identifiers.
    CONF_free(conf);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_STREQ(s[0].name, "LongSens");
    EXPECT_EQ(s[0].type, HG_ST_IO);
    // The sensor's common "Ident" serves RH and T, while the key under "Td" overrides it for the
    // dew point. Sensor "c" has no common one, so its T stays empty.
    EXPECT_STREQ(s[0].ident_RH, "X");
    EXPECT_STREQ(s[0].ident_T, "X");
    EXPECT_STREQ(s[0].ident_Td, "TdX");
    EXPECT_EQ(s[1].type, HG_ST_NEPH_INLET);
    EXPECT_STREQ(s[1].ident_RH, "wet");
    EXPECT_STREQ(s[1].ident_T, "");
}

TEST(ConsoleStationHumidograph, RowsAndRatio)
{
    // The ratio is wet over reference: 30e-6 / 20e-6 = 1.5. A reference of 0 gives the missing
    // marker instead of a division by zero.
    struct Ratio {
        double ref, wet, f;
    } ratios[] = {{20e-6, 30e-6, 1.5}, {0, 30e-6, M}, {M, 1, M}, {1, M, M}};
    for (const Ratio &r : ratios)
        EXPECT_DOUBLE_EQ(f_rh(r.ref, r.wet), r.f);

    HUMIDOGRAPH_sens_defn s = HUMIDOGRAPH_sensors(nullptr)[0];
    // A sensor straight from the defaults has no readings yet, and without readings there is no
    // row. The dew point of 7.9 further down is worked out from RH 45 and T 20.
    EXPECT_EQ(HUMIDOGRAPH_sensor_row(s), "");
    s.RH = 45;
    s.T = 20;
    EXPECT_EQ(HUMIDOGRAPH_sensor_row(s), "Sample    45.0   20.0   7.9   ----  ----");
    s.RH = 101; // no dew point above saturation
    EXPECT_EQ(HUMIDOGRAPH_sensor_row(s), "Sample    ****   20.0 -----   ----  ----");

    // The fourth number is the range: in these rows -1 prints as H and 0 as L. The third keeps its
    // sign, and -100.0 widens its column by one character instead of being cut.
    NET_HUMIDOGRAPH_Status st = {{50, 60, 5, -1}, T1040, {70, 80, -100, 0}, T1040 + 1200};
    EXPECT_EQ(HUMIDOGRAPH_current_row(st), "CurrSP    10:40:00  50.0   60.0  +5.0    H");
    EXPECT_EQ(HUMIDOGRAPH_next_row(st, true), "NextSP    11:00:00  70.0   80.0 -100.0    L");
    EXPECT_EQ(HUMIDOGRAPH_next_row(st, false), "NextSP    NONE");
    st.time_cur = -1;
    EXPECT_EQ(HUMIDOGRAPH_current_row(st).substr(0, 19), "CurrSP             ");
}

TEST(ConsoleStationHumidograph, SetpointDialogNeverTurnsAMissingValueIntoZero)
{
    // A missing setpoint opens as an empty field, and an empty field reads back as missing, so
    // confirming the dialog untouched does not send a 0.
    EXPECT_EQ(HUMIDOGRAPH_entry_text(M, "%.1f"), "");
    EXPECT_EQ(HUMIDOGRAPH_entry_text(42, "%.1f"), "42.0");
    EXPECT_EQ(HUMIDOGRAPH_entry_text(-20, "%+5.1f"), "-20.0");
    // Blanks around a number are ignored. The text "1e400" is beyond the range of a double and
    // "nan" would parse as a number, so both need an explicit refusal. The valid values are exact
    // in binary, which allows EXPECT_EQ.
    struct Value {
        const char *text;
        double v;
    } values[] = {{"", M}, {"   ", M}, {"55.0", 55}, {" -20.5 ", -20.5}, {"x", M}, {"nan", M},
                  {"1e400", M}};
    for (const Value &v : values)
        EXPECT_EQ(HUMIDOGRAPH_entry_value(v.text), v.v) << v.text;
    EXPECT_EQ(HUMIDOGRAPH_entry_value(nullptr), M);

    // H, L, unchanged, H; any range other than 0 and -1 is H.
    EXPECT_EQ(HUMIDOGRAPH_next_range(1), 0);
    // The steps form a ring, 1 to 0 to -1 and back to 1, so repeated presses reach the three
    // states in turn.
    EXPECT_EQ(HUMIDOGRAPH_next_range(0), -1);
    EXPECT_EQ(HUMIDOGRAPH_next_range(-1), 1);
    EXPECT_EQ(HUMIDOGRAPH_range_state(7), 1);
    EXPECT_EQ(HUMIDOGRAPH_range_label(-1), "Setpoint channel D (pump range): unchanged");
    EXPECT_EQ(HUMIDOGRAPH_range_label(0), "Setpoint channel D (pump range): L");
    EXPECT_EQ(HUMIDOGRAPH_range_label(2), "Setpoint channel D (pump range): H");
}

} // namespace
