// Records of a data file: every variable type and format against the exact text written,
// the header lines, undefined names and the field and time syntax.
#include "log_record.h"

#include "avg.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiv2_log;

namespace {

// The expected record lines below spell this instant out as 2026-12-21T10:00:00Z, so the number
// and those strings must change together.
const FTIME kT = 1797847200; // 2026-12-21T10:00:00Z

// Value callback in the shape LVT_FUNCTION rows take: it reads the double behind data, scales it
// by a million and prints it with the row's own format. With 1.23e-5 and "*@04.2f" it writes
// 0012.30.
BOOL scale_bap(void *data, LOG_record_var_defn_s *vd, SFMT_buffer *out)
{
    double v = *(double *)data;
    // The marker has to be tested before scaling, because the product would no longer equal it.
    // Returning FALSE makes the record write its missing text, 9999.99 for "*@04.2f".
    if (v == MISSING_VALUE)
        return FALSE;
    return SFMT_altprintf(out, vd->fmt, v * 1e6);
}

// Header callback that is called with n counting up from 0 and ends its lines by returning FALSE.
// It gives one line, at n 0, built from the text in hdr_data.
BOOL get_wavelength(void *hdr_data, int n, LOG_record_var_defn_s *vd, SFMT_buffer *out)
{
    if (n != 0)
        return FALSE;
    return SFMT_altprintf(out, "!var;%s;Wavelength;0,%s", vd->hdrname, (const char *)hdr_data);
}

// Has no n at which it stops of its own accord, so the header test can show that record_header
// sets the bound.
BOOL endless(void *, int n, LOG_record_var_defn_s *, SFMT_buffer *out)
{
    return SFMT_altprintf(out, "!x;%d", n);
}

// Fills a table row by position, so the order in the braces must stay that of the fields of
// LOG_map_defn. The defaults let a plain variable be written without callbacks or description.
LOG_map_defn row(const char *name, const char *fmt, const char *missing, LOG_VAR_TYPE type,
                 void *data, LRD_map_func map = nullptr, void *hdr_data = nullptr,
                 LRD_hdr_func hdr = nullptr, const char *desc = nullptr)
{
    return {name, fmt, missing, type, data, map, hdr_data, hdr, desc};
}

// Tables are passed without a length; this row with its null name and LVT_END marks where they
// stop.
const LOG_map_defn kEnd = row(nullptr, nullptr, nullptr, LVT_END, nullptr);

// Runs the whole path for one line: make_record resolves the list against the table, then
// record_line reads the variables and formats them at kT. A refused record gives "(no record)",
// which matches no expected line. The problems are dropped here; tests that need them call
// make_record themselves.
std::string line_of(const LOG_map_defn *table, const char *list, bool keep = true)
{
    std::vector<std::string> problems;
    auto rec = make_record("a", list, table, keep, problems);
    return rec ? record_line(*rec, kT) : "(no record)";
}

} // namespace

// One row per case: the variable, its value, and the exact field it gives.
TEST(LogRecordValues, EveryTypeAndFormat)
{
    // The rows hold the addresses of these variables, not their values, so they are read when the
    // line is written.
    static double d_val = 12.34, d_missing = MISSING_VALUE, d_nan = NAN, bap = 1.23e-5;
    // Fields up to 40 characters widen as the value needs; beyond, the value is missing.
    static double d_huge = 4e307, d_wide = -1e36, d_widest = 1e37, bap_huge = 1e300;
    // As a double, 1e38 has 38 digits before the point, so two decimals make 41 characters and the
    // field falls back to 99.99. By the same count 1e37 with two decimals is exactly 40 and is
    // written, while three decimals push it to 41.
    static double d_bound = 1e38;
    static double bap_missing = MISSING_VALUE;
    static BYTE b_val = 10;
    static WORD w_val = 0x12, w_all = 0xFFFF;
    static DWORD dw_val = 7;
    // Its low 32 bits are zero, so a "%d" that cut the value would print a believable 0. The row
    // with that format expects its missing text instead.
    static QWORD q_val = 1ull << 40;
    static char text_plain[] = "SN 1234";
    static char text_comma[] = "SN 1234, rev \"B\"";
    static AVG_shifting avg, avg_empty;
    static AVG_fixed fixed;
    AVG_shift_init(&avg);
    AVG_shift_init(&avg_empty);
    // The missing value must not count: (1 + 2 + 3) / 3 gives the expected 2.00.
    for (double v : {1.0, 2.0, 3.0, MISSING_VALUE})
        AVG_shift_add(&avg, v);
    // Room for three values but two added, so the expected 5.00 shows that the mean is taken over
    // what was added and not over the capacity.
    ASSERT_TRUE(AVG_fixed_init(&fixed, 3));
    AVG_fixed_add(&fixed, 4);
    AVG_fixed_add(&fixed, 6);

    struct Case {
        // A null missing text leaves the choice to the format: a star format gives nines in its
        // own width, "*@02.3f" becoming 99.999, and a printf format such as "%.2f" gives an empty
        // field. A text set in the row wins over both.
        LOG_map_defn row;
        const char *field;
    } cases[] = {
        {row("D", "*@03.1f", nullptr, LVT_DOUBLE, &d_val), "012.3"},
        {row("D", "*@02.3f", nullptr, LVT_DOUBLE, &d_missing), "99.999"},
        {row("D", "*@02.3f", nullptr, LVT_DOUBLE, &d_nan), "99.999"},
        {row("D", "*@02.3f", "NA", LVT_DOUBLE, &d_missing), "NA"},
        {row("D", "%.2f", nullptr, LVT_DOUBLE, &d_val), "12.34"},
        {row("D", "%.2f", nullptr, LVT_DOUBLE, &d_missing), ""},
        {row("D", "*+01.4.02e", nullptr, LVT_DOUBLE, &d_val), "+1.2340e+01"},
        {row("D", "*@02.2f", nullptr, LVT_DOUBLE, &d_huge), "99.99"},
        {row("D", "*@02.2f", "NA", LVT_DOUBLE, &d_huge), "NA"},
        {row("D", "%.2f", nullptr, LVT_DOUBLE, &d_huge), ""},
        {row("D", "*@02.1f", nullptr, LVT_DOUBLE, &d_wide), "-1000000000000000042420637374017961984.0"},
        {row("D", "*@02.2f", nullptr, LVT_DOUBLE, &d_widest), "9999999999999999538762658202121142272.00"},
        {row("D", "*@02.3f", nullptr, LVT_DOUBLE, &d_widest), "99.999"},
        {row("D", "*@02.2f", nullptr, LVT_DOUBLE, &d_bound), "99.99"},
        {row("D", "*+01.4.02e", nullptr, LVT_DOUBLE, &d_huge), "+4.0000e+307"},
        {row("B", "*@04.2f", nullptr, LVT_FUNCTION, &bap_huge, scale_bap), "9999.99"},
        {row("A", "*@01.2f", nullptr, LVT_AVG_SHIFTING, &avg), "2.00"},
        {row("A", "*@01.2f", nullptr, LVT_AVG_SHIFTING_RUNNING, &avg), "2.00"},
        {row("A", "*@01.2f", nullptr, LVT_AVG_SHIFTING, &avg_empty), "9.99"},
        {row("A", "*@01.2f", nullptr, LVT_AVG_FIXED, &fixed), "5.00"},
        {row("F", "%04X", "FFFF", LVT_WORD, &w_val), "0012"},
        {row("F", "%hd", nullptr, LVT_WORD, &w_all), "-1"},
        {row("F", "%01X", "F", LVT_BYTE, &b_val), "A"},
        {row("F", "%03X", "FFF", LVT_BYTE, &b_val), "00A"},
        {row("N", "%04d", "9999", LVT_DWORD, &dw_val), "0007"},
        {row("Q", "%llu", nullptr, LVT_QWORD, &q_val), "1099511627776"},
        {row("Q", "%d", "X", LVT_QWORD, &q_val), "X"},              // too narrow: never cut
        {row("S", "%s", "9999", LVT_PTR, text_plain), "SN 1234"},
        {row("S", "%s", "9999", LVT_PTR, text_comma), "\"SN 1234, rev \"\"B\"\"\""},
        {row("S", "%s", "9999", LVT_PTR, nullptr), "9999"},
        {row("B", "*@04.2f", nullptr, LVT_FUNCTION, &bap, scale_bap), "0012.30"},
        {row("B", "*@04.2f", nullptr, LVT_FUNCTION, &bap_missing, scale_bap), "9999.99"},
        {row("B", "*@04.2f", "-", LVT_FUNCTION, &bap), "-"},          // no callback
        {row("M", "*@04.2f", "-", LVT_MVC, &d_val), "-"},             // not supported
        {row("X", "%d", "-", LVT_DOUBLE, &d_val), "-"},               // format of another type
        {row("X", "%s", "-", LVT_WORD, &w_val), "-"},
        {row("X", "%d %d", "-", LVT_WORD, &w_val), "-"},
        {row("X", "%n", "-", LVT_WORD, &w_val), "-"},
        {row("X", "%*d", "-", LVT_WORD, &w_val), "-"},
        {row("C", "const", nullptr, LVT_WORD, &w_val), "const"},
        {row("W", "%04X", "FFFF", LVT_WORD, nullptr), "FFFF"},
    };
    for (const Case &c : cases) {
        // A table of one row plus the end mark, with the row's own name as the list, keeps each
        // case apart from the others.
        LOG_map_defn table[] = {c.row, kEnd};
        EXPECT_EQ(line_of(table, c.row.name), std::string("a,2026-12-21T10:00:00Z,") + c.field + "\n")
            << "format " << c.row.fmt << " type " << c.row.type;
    }
    // The rows point at these averages, so they can be released only after the loop has written
    // its lines.
    AVG_shift_delete(&avg);
    AVG_shift_delete(&avg_empty);
    AVG_fixed_delete(&fixed);
}

TEST(LogRecordValues, ListsStarEmptyAndUndefinedNames)
{
    static double x = 1.5, y = 2.5;
    LOG_map_defn table[] = {
        row("X", "*@01.1f", nullptr, LVT_DOUBLE, &x),
        row("Y", "*@01.1f", nullptr, LVT_DOUBLE, &y),
        kEnd,
    };
    // A star takes the variables in table order.
    EXPECT_EQ(line_of(table, "*"), "a,2026-12-21T10:00:00Z,1.5,2.5\n");
    // A named list sets the column order itself, and a repeated name gives a repeated column.
    EXPECT_EQ(line_of(table, "Y;X;Y"), "a,2026-12-21T10:00:00Z,2.5,1.5,2.5\n");
    // An empty list is still a valid record: key and time, with no comma after them.
    EXPECT_EQ(line_of(table, ""), "a,2026-12-21T10:00:00Z\n");
    // The empty name between the semicolons is skipped, while the undefined Q keeps an empty
    // column so that later columns do not shift. With keep false that column goes too.
    EXPECT_EQ(line_of(table, "X;;Q;Y", true), "a,2026-12-21T10:00:00Z,1.5,,2.5\n");
    EXPECT_EQ(line_of(table, "X;;Q;Y", false), "a,2026-12-21T10:00:00Z,1.5,2.5\n");

    std::vector<std::string> problems;
    make_record("a", "X;Q", table, true, problems);
    // Only the undefined name is reported; X adds nothing to the list.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("no variable \"Q\""), std::string::npos);
}

TEST(LogRecordValues, BadKeysAreRefused)
{
    LOG_map_defn table[] = {kEnd};
    // A comma, quote or line break in the key would upset the fields of every line it starts, and
    // a leading "!" would make records look like header lines.
    for (const char *key : {"", "!a", "a,b", "a\"", "a\nb"}) {
        std::vector<std::string> problems;
        EXPECT_EQ(make_record(key, "", table, true, problems), nullptr) << key;
        EXPECT_EQ(problems.size(), 1u);
    }
    std::vector<std::string> problems;
    EXPECT_EQ(make_record(nullptr, "", table, true, problems), nullptr);
}

// Checks the order of the header: the !row line first, then for each variable its description
// followed by its callback's lines.
TEST(LogRecordHeader, ColumnsDescriptionsAndCallbackLines)
{
    static double ext = 1, t = 2;
    static WORD flags = 0;
    // Reaches the header through get_wavelength, which writes it as it stands. The description of
    // T, by contrast, is quoted because of its comma.
    static char wl[] = "656;Aerodyne CAPS";
    LOG_map_defn table[] = {
        row("F1", "%04X", "FFFF", LVT_WORD, &flags, nullptr, nullptr, nullptr, "System flags"),
        row("BeR", "*04.3f", nullptr, LVT_DOUBLE, &ext, nullptr, wl, get_wavelength,
            "Aerosol light extinction coefficient (Mm-1)"),
        row("T", "*02.2f", nullptr, LVT_DOUBLE, &t, nullptr, nullptr, nullptr,
            "Temperature, sample (C)"),
        row("E", "*02.2f", nullptr, LVT_DOUBLE, &t, nullptr, nullptr, endless, ""),
        kEnd,
    };
    std::vector<std::string> problems;
    auto a = make_record("a", "F1;BeR;T", table, true, problems);
    // With keep true the undefined Q stays in the !row line, matching the empty field it gets in
    // the records.
    auto m = make_record("m", "F1;Q;E", table, true, problems);
    // Shared by both record_header calls. The call for a enters F1, which is why the later one for
    // m leaves its description out; swapping the calls would move the line to m.
    std::set<std::string> described;
    EXPECT_EQ(record_header(*a, described),
              "!row;a,Time,F1,BeR,T\n"
              "!var;F1;Description,System flags\n"
              "!var;BeR;Description,Aerosol light extinction coefficient (Mm-1)\n"
              "!var;BeR;Wavelength;0,656;Aerodyne CAPS\n"
              "!var;T;Description,\"Temperature, sample (C)\"\n");
    std::string mh = record_header(*m, described);
    EXPECT_EQ(mh.substr(0, mh.find('\n') + 1), "!row;m,Time,F1,Q,E\n");
    EXPECT_EQ(mh.find("F1;Description"), std::string::npos); // described once per file
    // Numbers 0 to 63 are written, so a callback is cut off after 64 lines.
    EXPECT_NE(mh.find("!x;63\n"), std::string::npos);          // an endless callback ends
    EXPECT_EQ(mh.find("!x;64\n"), std::string::npos);
}

TEST(LogRecordSyntax, FieldsAndTimes)
{
    EXPECT_EQ(csv_field("12.3"), "12.3");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    // A record must stay on one line, so the line feed and the carriage return each become one
    // space.
    EXPECT_EQ(csv_field("two\nlines\r"), "two lines ");

    EXPECT_EQ(utc_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_text(kT), "2026-12-21T10:00:00Z");
    EXPECT_EQ(utc_text(kT + 0.25), "2026-12-21T10:00:00.250Z");
    // Rounding to milliseconds must carry: 59.9996 s becomes 60.000 s, which is the next minute
    // with no fraction, not a second numbered 60.
    EXPECT_EQ(utc_text(kT + 59.9996), "2026-12-21T10:01:00Z");
    // This is 2 to the power 32, one past what an unsigned 32-bit second count holds.
    EXPECT_EQ(utc_text(4294967296.0), "2106-02-07T06:28:16Z");
    // Times that cannot be given as a date come out as plain numbers, so the line still gets a
    // time field.
    EXPECT_EQ(utc_text(-1), "-1.000");
    EXPECT_EQ(utc_text(NAN), "nan");
}

TEST(LogRecordSyntax, FormatKinds)
{
    struct Case {
        const char *fmt;
        ValueKind kind;
        bool star;
        // Width of the integer the conversion reads. The value rows above depend on it: a 64-bit
        // variable is refused when the format takes 32.
        int bits;
    } cases[] = {
        {"*@03.1f", ValueKind::real, true, 32},  {"*01.3.02E", ValueKind::real, true, 32},
        {"%04X", ValueKind::integer, false, 32}, {"%hd", ValueKind::integer, false, 32},
        {"%llu", ValueKind::integer, false, 64}, {"%lX", ValueKind::integer, false, 64},
        {"%s", ValueKind::text, false, 32},      {"%-8.3f", ValueKind::real, false, 32},
        {"100%% **", ValueKind::constant, false, 32}, {"", ValueKind::constant, false, 32},
        {"%d%d", ValueKind::bad, false, 32},     {"%*d", ValueKind::bad, false, 32},
        {"%ls", ValueKind::bad, false, 32},      {"%Lf", ValueKind::bad, false, 32},
        {"%p", ValueKind::bad, false, 32},       {"%", ValueKind::bad, false, 32},
    };
    for (const Case &c : cases) {
        FormatInfo f = classify_format(c.fmt);
        EXPECT_EQ(f.kind, c.kind) << c.fmt;
        // For bad and constant formats the star and bits in the table are mere filler and are not
        // compared; bits count for integers alone.
        if (c.kind != ValueKind::bad && c.kind != ValueKind::constant) {
            EXPECT_EQ(f.star, c.star) << c.fmt;
            if (c.kind == ValueKind::integer) {
                EXPECT_EQ(f.int_bits, c.bits) << c.fmt;
            }
        }
    }
}
