/* The buffer logger's ring and CSV rows: column formats, missing texts by mode, the ring's
 * order once it wraps, the mode keyword, and the file replaced in one step. */
#include "orba_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double M = MISSING_VALUE;

// An entry in which every field has a known value, so that a whole row can be compared as text.
// Only the time and the first `ba` vary.
BUFFER_ENTRY entry(FTIME t, double ba = 1.23e-5)
{
    BUFFER_ENTRY e;
    e.start_time = t;
    e.system_flags = 0x0010;
    e.orba_flags = 0x0100;
    e.ba[0] = ba;
    e.ba[1] = 2.5e-6;
    e.ba[2] = 0;
    e.ir[0] = 0.9;
    e.ir[1] = 0.85;
    e.ir[2] = 1;
    e.Q = 1.234;
    e.T_sample = 25.25;
    e.T_case = 30;
    return e;
}

// `system_flags` is not assigned here: the rows expect 0000 for it, the default of the type. The
// flags have no missing form, so 0xFFFF must be printed as it is.
BUFFER_ENTRY all_missing(FTIME t)
{
    BUFFER_ENTRY e;
    e.start_time = t;
    e.orba_flags = 0xFFFF;
    for (int i = 0; i < 3; ++i)
        e.ba[i] = e.ir[i] = M;
    e.Q = e.T_sample = e.T_case = M;
    return e;
}

// The three `ba` values are printed multiplied by a million, so 1.23e-5 becomes 0012.30. 25.25 is
// an exact tie at one decimal and comes out as 025.2, rounded to the even digit.
TEST(OrbaBufferRow, ValuesInTheirColumnFormats)
{
    // 2024-03-01 12:34:56.75 UTC: the fraction is cut, not rounded.
    EXPECT_EQ(ORBABUF_format_row(entry(1709296496.75), MVCM_NORMAL),
              "2024-03-01 12:34:56,0010,0100,0012.30,0002.50,0000.00,00.9000000,00.8500000,"
              "01.0000000,1.234,025.2,030.0\n");
}

// The missing texts of each mode: of a start time that is no date, and of the nine values.
const struct {
    ORBABUF_mvc_mode mode;
    // `date` replaces a start time that is no date. `columns` begins with a comma and covers the
    // nine values after the flags, so it can be appended to them directly; in blank mode that
    // leaves nine commas.
    const char *date, *columns;
} MISSING_BY_MODE[] = {
    {MVCM_NORMAL, "9999-99-99 99:99:99",
     ",9999.99,9999.99,9999.99,99.999999,99.999999,99.999999,9.999,999.99,999.99"},
    {MVCM_BLANK, "", ",,,,,,,,,"},
    {MVCM_ZERO, "0000-00-00 00:00:00",
     ",0000.00,0000.00,0000.00,00.0000000,00.0000000,00.0000000,0.000,000.0,000.0"},
    {MVCM_ZERORAW, "0", ",0,0,0,0,0,0,0,0,0"},
};

TEST(OrbaBufferRow, MissingValuesByMode)
{
    // Time 0 is a valid date, the start of 1970, so here only the nine values may turn into
    // missing texts.
    for (const auto &c : MISSING_BY_MODE)
        EXPECT_EQ(ORBABUF_format_row(all_missing(0), c.mode),
                  std::string("1970-01-01 00:00:00,0000,FFFF") + c.columns + "\n")
            << "mode " << c.mode;
}

// A start time that is no date of years 1970 to 9999 (missing, not finite, huge) gets the
// date's missing text by mode, never a made-up date; the rest of the row stays.
TEST(OrbaBufferRow, StartTimesThatAreNoDateAreWrittenAsMissing)
{
    // MISSING_VALUE is a tiny positive number and would pass for 1970 if it were not tested for.
    // 1e300 and -1e20 do not fit a 64-bit integer, so they have to be caught before any
    // conversion. The last value is the first second of the year 10000.
    const double no_dates[] = {NAN, INFINITY, -INFINITY, M, 1e300, -1e20, -1, 253402300800.0};
    for (const auto &m : MISSING_BY_MODE)
        for (double t : no_dates) {
            std::string row = ORBABUF_format_row(entry(t), m.mode);
            // The first comma ends the date. In blank mode it is the first character of the row,
            // and the date is compared as an empty text.
            EXPECT_EQ(row.substr(0, row.find(',')), m.date) << "mode " << m.mode << ", time " << t;
            EXPECT_EQ(row.substr(row.find(',')), ",0010,0100,0012.30,0002.50,0000.00,00.9000000,"
                                                 "00.8500000,01.0000000,1.234,025.2,030.0\n");
        }
    // Half a second before the limit is still a date, and cutting the fraction keeps it from being
    // rounded into the year 10000.
    EXPECT_EQ(ORBABUF_format_row(entry(253402300799.5), MVCM_NORMAL).substr(0, 19), "9999-12-31 23:59:59");
}

TEST(OrbaBufferRow, NonFiniteValuesAreWrittenAsMissing)
{
    BUFFER_ENTRY e = entry(0);
    e.Q = NAN;
    EXPECT_NE(ORBABUF_format_row(e, MVCM_NORMAL).find(",9.999,"), std::string::npos);
}

TEST(OrbaBufferMode, Keywords)
{
    // Case does not matter, but the whole text must match: "BLANK " with its trailing blank is
    // unknown and, like null or an empty text, gives the normal mode.
    const struct {
        const char *text;
        ORBABUF_mvc_mode mode;
    } cases[] = {
        {nullptr, MVCM_NORMAL}, {"NORMAL", MVCM_NORMAL}, {"blank", MVCM_BLANK},
        {"BLANK ", MVCM_NORMAL}, {"zero", MVCM_ZERO},    {"ZeRo", MVCM_ZERO},
        {"SingleZero", MVCM_ZERORAW}, {"", MVCM_NORMAL}, {"other", MVCM_NORMAL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ORBABUF_parse_mvc_mode(c.text), c.mode) << (c.text ? c.text : "(none)");
}

TEST(OrbaBufferRing, KeepsTheLatestOldestFirst)
{
    ORBABUF_ring ring(3);
    EXPECT_EQ(ORBABUF_format_file(ring, MVCM_NORMAL), ORBABUF_HEADER);
    for (int i = 1; i <= 2; ++i)
        ring.add(entry(i));
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring.at(0).start_time, 1);
    EXPECT_EQ(ring.at(1).start_time, 2);
    // Seven entries go through three slots, so the write position wraps more than once and 5, 6
    // and 7 remain.
    for (int i = 3; i <= 7; ++i)
        ring.add(entry(i));
    ASSERT_EQ(ring.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ring.at(i).start_time, 5 + double(i));
    std::string file = ORBABUF_format_file(ring, MVCM_NORMAL);
    // rfind with position 0 can only match at the start, so this checks that the file begins with
    // the header.
    EXPECT_EQ(file.rfind(ORBABUF_HEADER, 0), 0u);
    EXPECT_NE(file.find("00:00:05"), std::string::npos);
    EXPECT_LT(file.find("00:00:05"), file.find("00:00:07"));
    EXPECT_EQ(file.find("00:00:04"), std::string::npos);
}

TEST(OrbaBufferRing, OneEntry)
{
    ORBABUF_ring ring(1);
    ring.add(entry(1));
    ring.add(entry(2));
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.at(0).start_time, 2);
}

class OrbaBufferFile : public ::testing::Test {
protected:
    // mkdtemp writes the final name into its argument, which therefore has to be a local array and
    // not a literal.
    void SetUp() override
    {
        char tmpl[] = "/tmp/orbabufXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // A file that cannot be opened reads as an empty string, so the comparison in the test fails
    // and shows it.
    static std::string read(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

TEST_F(OrbaBufferFile, ReplacesTheWholeFileAndLeavesNoTemporary)
{
    std::string path = dir_ + "/orba.csv";
    std::string error;
    // The first text is the longer one, so if the file were overwritten in place without being
    // cut, its tail would remain after "second".
    ASSERT_TRUE(ORBABUF_replace_file(path, "first, a longer text\n", error)) << error;
    ASSERT_TRUE(ORBABUF_replace_file(path, "second\n", error)) << error;
    EXPECT_EQ(read(path), "second\n");
    std::string listing;
    // The listing goes to the parent directory because the shell creates the output file before ls
    // runs, and inside `dir_` it would list itself. With -A a leftover temporary whose name starts
    // with a dot shows too.
    std::system(("ls -A '" + dir_ + "' > '" + dir_ + "/../orbabuf.ls'").c_str());
    listing = read(dir_ + "/../orbabuf.ls");
    unlink((dir_ + "/../orbabuf.ls").c_str());
    EXPECT_EQ(listing, "orba.csv\n");
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IRGRP) << "outside readers need the file readable";
}

TEST_F(OrbaBufferFile, FailureKeepsTheOldFileAndSaysWhy)
{
    std::string error;
    EXPECT_FALSE(ORBABUF_replace_file(dir_ + "/missing/orba.csv", "x\n", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    std::string path = dir_ + "/orba.csv";
    ASSERT_TRUE(ORBABUF_replace_file(path, "old\n", error));
    // Root may write whatever the permission bits say, so the refusal can only be provoked as
    // another user.
    if (geteuid() != 0) {
        // Without write permission on the directory no entry can be created or renamed in it, even
        // though the old file itself stays writable.
        chmod(dir_.c_str(), 0555);
        EXPECT_FALSE(ORBABUF_replace_file(path, "new\n", error));
        // Write permission has to come back before TearDown, which could not delete the file
        // otherwise. The check above is an EXPECT, so this line runs even when it fails.
        chmod(dir_.c_str(), 0755);
        EXPECT_EQ(read(path), "old\n");
    }
}

} // namespace
