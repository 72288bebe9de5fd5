/* The tabular text form: column headers, exact round trips of every kind, and strict refusal
 * of malformed lines without touching the caller's buffer. */
#include "netpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Returns the header line of structure `ds`, with `prefix` put before every column name.
// EXPECT_TRUE records a refusal without ending the test, so the caller then goes on with a string
// that was never filled and may report a mismatch of its own.
std::string header(const char *ds, const char *prefix = "")
{
  std::string out;
  EXPECT_TRUE(NETPACK_format_tabular_header(ds, prefix, out)) << ds;
  return out;
}

// Writes `v` as one line of text. The size handed over is that of `T`, so `T` has to be the very
// structure that `ds` names: a size that differs from the registered one is refused.
template <typename T> std::string format(const T &v, const char *ds)
{
  std::string out;
  EXPECT_TRUE(NETPACK_format_ds_tabular(&v, ds, sizeof(v), out)) << ds;
  return out;
}

// Cuts out column `n`, counted from 0: in "a,b,c" with n = 1 the loop leaves start at 2 and "b" is
// returned. For the last column find gives npos, and substr clamps that huge length to the end of
// the line. `n` must be below the column count, as npos + 1 wraps to 0 and would start again at
// the first column.
std::string column(const std::string &line, size_t n)
{
  size_t start = 0;
  for (size_t i = 0; i < n; i++)
    start = line.find(',', start) + 1;
  return line.substr(start, line.find(',', start) - start);
}

TEST(Netpack, HeadersNameEveryColumn)
{
  EXPECT_EQ(header("NET_IO_Real"), "name,val");
  EXPECT_EQ(header("NET_IO_Real", "x."), "x.name,x.val");
  EXPECT_EQ(header("NET_LOG_MonitorMessage"), "flags,msgtime,msg");
  EXPECT_EQ(header("NET_SERVER_InstrumentInfo"),
            "type,display_name,id_ch,tags[0].tag,tags[1].tag,tags[2].tag,tags[3].tag,"
            "tags[4].tag,tags[5].tag,tags[6].tag,tags[7].tag");
  std::string mr = header("NET_IO_MultiReal");
  EXPECT_EQ(mr.substr(0, 34), "curtime,chans[0].name,chans[0].val");
  EXPECT_EQ(mr.substr(mr.size() - 15), "chans[63].val,n");
  // One column for curtime, two for each of the 64 channels and one for n make 130 columns, hence
  // 129 commas.
  EXPECT_EQ(std::count(mr.begin(), mr.end(), ','), 129);
  EXPECT_EQ(column(header("NET_TEST_Kinds"), 14), "ab[0]");
  // The preset text shows that a refused call leaves the caller's string alone instead of clearing
  // it.
  std::string out = "kept";
  EXPECT_FALSE(NETPACK_format_tabular_header("NET_NO_SUCH", "", out));
  EXPECT_EQ(out, "kept");
}

TEST(Netpack, ValuesAreWrittenReadably)
{
  NET_LOG_MonitorMessage mm{};
  mm.flags = 1;
  mm.msgtime = 1700000000.25;
  // Comma and quote must come out as hexadecimal escapes, because a raw comma would open a new
  // column. Newline, tab and backslash have short escapes, the control byte 0x01 a hexadecimal
  // one, and the two bytes of the UTF-8 micro sign pass through as they are.
  strcpy(mm.msg, "a,b\"c\nd\\e\tf\x01 \xc2\xb5g");
  EXPECT_EQ(format(mm, "NET_LOG_MonitorMessage"),
            "1,1700000000.25,a\\x2cb\\x22c\\nd\\\\e\\tf\\x01 \xc2\xb5g");

  NET_IO_Real r{};
  strcpy(r.name, "T_neph");
  r.val = MISSING_VALUE;
  EXPECT_EQ(format(r, "NET_IO_Real"), "T_neph,9.999e-99");

  NET_LOG_SwitchFiles sf{};
  sf.switchtime = 4294967295u; /* the last second of the 32-bit unsigned range, in 2106 */
  EXPECT_EQ(format(sf, "NET_LOG_SwitchFiles"), "4294967295");
}

/* Random structures of every family go through text and back unchanged. */
TEST(Netpack, EveryStructureRoundTripsExactly)
{
  // A fixed seed gives the same bytes on each run, so a failing structure can be reproduced.
  std::mt19937 rng(12345);
  for (size_t i = 0; i < _nds_list_count_ext; i++) {
    const NETDSD_entry *ds = _nds_list_ext[i];
    for (int round = 0; round < 20; round++) {
      std::vector<BYTE> raw(ds->total_size);
      for (BYTE &b : raw)
        b = BYTE(rng());
      /* Raw bytes hold texts without terminator and bytes past it: the first pass keeps
       * what the form carries, and from then on nothing may change. */
      std::string t1, t2, t3;
      // Both targets start zeroed, so bytes that parsing does not write, such as padding, cannot
      // make them differ.
      std::vector<BYTE> a(ds->total_size), b(ds->total_size);
      ASSERT_TRUE(NETPACK_format_ds_tabular(raw.data(), ds->name, raw.size(), t1));
      std::string why;
      ASSERT_TRUE(NETPACK_parse_ds_tabular(a.data(), ds->name, a.size(), t1.c_str(), &why))
          << ds->name << ": " << why << "\n" << t1;
      ASSERT_TRUE(NETPACK_format_ds_tabular(a.data(), ds->name, a.size(), t2));
      ASSERT_TRUE(NETPACK_parse_ds_tabular(b.data(), ds->name, b.size(), t2.c_str(), &why));
      EXPECT_EQ(t1, t2) << ds->name;
      // Bytes are compared, not fields, since random doubles can be NaN and a NaN is unequal even
      // to itself.
      EXPECT_EQ(a, b) << ds->name;
      // One structure has to stay one line, so a newline inside a text field may only appear
      // escaped.
      EXPECT_EQ(t1.find('\n'), std::string::npos);
    }
  }
}

TEST(Netpack, NumbersKeepEveryBit)
{
  // Both zeros, the smallest subnormal 5e-324, another subnormal, a value near the top of the
  // range and fractions with no exact binary form: the cases where too few digits or a lost sign
  // would show.
  const double doubles[] = {0.0, -0.0, MISSING_VALUE, 1.0 / 3.0, 1e308, 5e-324, -2.5e-310,
                            1700000000.123456789, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (double d : doubles) {
    NET_IO_Real in{}, out{};
    in.val = d;
    std::string text = format(in, "NET_IO_Real");
    ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&out, "NET_IO_Real", sizeof(out), text.c_str())) << text;
    // The bits are compared because 0.0 == -0.0 holds, and a dropped minus sign would pass an
    // ordinary comparison.
    EXPECT_EQ(memcmp(&in.val, &out.val, sizeof(double)), 0) << text;
  }
  NET_IO_Real n{};
  // NaN is read on its own and tested with isnan, as its bit pattern is not promised to survive.
  ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&n, "NET_IO_Real", sizeof(n), "x,nan"));
  EXPECT_TRUE(std::isnan(n.val));

  NET_TEST_Kinds k{};
  // Integers sit at the ends of their ranges, and the float is the smallest normal one, so a
  // conversion through a narrower or wrongly signed type changes the value.
  k.s = -32768;
  k.us = 65535;
  k.i = std::numeric_limits<int32_t>::min();
  k.ui = 4294967295u;
  k.f = 1.17549435e-38f;
  k.ad[2] = 0.1;
  NET_TEST_Kinds back{};
  std::string text = format(k, "NET_TEST_Kinds");
  ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&back, "NET_TEST_Kinds", sizeof(back), text.c_str()));
  EXPECT_EQ(memcmp(&k, &back, sizeof(k)), 0) << text;
}

/* A known line for the structure of every kind, so that the column count is that of its header. */
std::string kinds_line()
{
  NET_TEST_Kinds k{};
  return format(k, "NET_TEST_Kinds");
}

// Returns a copy of `line` with column `n`, counted from 0, replaced: "a,b,c" with n = 1 and "x"
// gives "a,x,c". `line` is taken by value, so the caller's good line can serve every case. A value
// without a comma keeps the column count.
std::string with_column(std::string line, size_t n, const std::string &value)
{
  size_t start = 0;
  for (size_t i = 0; i < n; i++)
    start = line.find(',', start) + 1;
  size_t end = line.find(',', start);
  return line.replace(start, (end == std::string::npos ? line.size() : end) - start, value);
}

// Finds the position of a column by its full header name, such as "locks[1].id", so that the cases
// can name fields and need no counting when the structure changes.
size_t column_of(const char *name)
{
  std::string h = header("NET_TEST_Kinds");
  size_t n = 0, start = 0;
  while (true) {
    size_t end = h.find(',', start);
    if (h.substr(start, end - start) == name)
      return n;
    if (end == std::string::npos)
      ADD_FAILURE() << "no column " << name;
    start = end + 1;
    n++;
  }
}

// Whatever its sign bit, a value that is no number is written as the "nan" readers take.
TEST(Netpack, NoNumberIsWrittenAsNan)
{
  // The second value has its sign bit set, which printf-style formatting may show as "-nan".
  for (double nan : {std::nan(""), -std::nan("")}) {
    NET_IO_Real r{};
    r.val = nan;
    EXPECT_EQ(format(r, "NET_IO_Real"), ",nan");
    NET_TEST_Kinds k{};
    k.f = float(nan);
    k.ad[1] = nan;
    std::string text = format(k, "NET_TEST_Kinds");
    EXPECT_EQ(text.find("-nan"), std::string::npos) << text;
    EXPECT_NE(text.find(",nan,"), std::string::npos) << text;
    NET_TEST_Kinds back{};
    ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&back, "NET_TEST_Kinds", sizeof(back), text.c_str())) << text;
    EXPECT_TRUE(std::isnan(back.f) && std::isnan(back.ad[1]));
  }
}

TEST(Netpack, MalformedLinesAreRefusedWhole)
{
  // The base line is valid, and each case spoils one column of it, so the refusal can only come
  // from that column.
  const std::string good = kinds_line();
  struct Case { const char *column; const char *value; const char *reason; };
  // Numbers lie just past their limits, such as 256 for a byte or 65536 for 16 bits, or carry
  // something strict reading rejects: a plus sign, blanks, a 0x prefix, trailing letters. 1e39
  // would fit a double but not a float. The 16 characters for `str` are one too many.
  const Case cases[] = {
      {"b", "256", "not a number in range"},      {"b", "-1", "not a number in range"},
      {"b", "", "not a number in range"},         {"y", "+1", "not a number in range"},
      {"y", " 1", "not a number in range"},       {"y", "1 ", "not a number in range"},
      {"us", "65536", "not a number in range"},   {"i", "2147483648", "not a number in range"},
      {"ui", "0x10", "not a number in range"},    {"t", "-1", "not a number in range"},
      {"t", "4294967296", "not a number in range"}, {"d", "1e999", "not a number in range"},
      {"d", "1.5x", "not a number in range"},     {"f", "1e39", "not a number in range"},
      {"c", "ab", "longer than 1"},               {"str", "0123456789abcdef", "longer than 15"},
      {"str", "a\\qb", "unknown escape"},         {"str", "a\\x4", "two hexadecimal digits"},
      {"str", "a\\x00", "zero byte"},             {"str", "a\\", "inside an escape"},
      {"str", "a\rb", "raw control character"},   {"bin", "00112233", "10 hexadecimal digits"},
      {"bin", "001122334g", "not a hexadecimal"}, {"one.val", "x", "not a number in range"},
      {"locks[1].id", "1.0", "not a number in range"},
  };
  for (const Case &c : cases) {
    std::string line = with_column(good, column_of(c.column), c.value);
    NET_TEST_Kinds buf;
    // The good line comes from a zeroed structure, so even a partial write of its valid columns
    // would show against 0xab.
    memset(&buf, 0xab, sizeof(buf));
    std::string why;
    EXPECT_FALSE(NETPACK_parse_ds_tabular(&buf, "NET_TEST_Kinds", sizeof(buf), line.c_str(), &why))
        << c.column << "=" << c.value;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.column << "=" << c.value << ": " << why;
    EXPECT_NE(why.find(c.column), std::string::npos) << why;
    for (size_t i = 0; i < sizeof(buf); i++)
      ASSERT_EQ(reinterpret_cast<BYTE *>(&buf)[i], 0xab) << "buffer touched by " << c.column;
  }
}

TEST(Netpack, ColumnCountAndSizeMustMatch)
{
  NET_IO_Real r;
  memset(&r, 0xab, sizeof(r));
  std::string why;
  // An empty line still holds one empty column, the name, so `val` is what is missing. A trailing
  // comma opens a third, empty column and is refused like a third value.
  struct { const char *text; size_t size; const char *ds; const char *reason; } cases[] = {
      {"T", sizeof(r), "NET_IO_Real", "val missing"},
      {"", sizeof(r), "NET_IO_Real", "val missing"},
      {"T,1,2", sizeof(r), "NET_IO_Real", "more than the 2 columns"},
      {"T,1,", sizeof(r), "NET_IO_Real", "more than the 2 columns"},
      {"T,1", sizeof(r) - 1, "NET_IO_Real", "is 40 bytes, not 39"},
      {"T,1", sizeof(r), "NET_NO_SUCH", "unknown structure"},
  };
  for (auto &c : cases) {
    EXPECT_FALSE(NETPACK_parse_ds_tabular(&r, c.ds, c.size, c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
    EXPECT_EQ(reinterpret_cast<BYTE *>(&r)[0], 0xab);
  }
  EXPECT_FALSE(NETPACK_read_ds_tabular_raw(&r, "NET_IO_Real", sizeof(r), nullptr));
  std::string out = "kept";
  EXPECT_FALSE(NETPACK_format_ds_tabular(&r, "NET_IO_Real", sizeof(r) + 1, out));
  EXPECT_EQ(out, "kept");

  /* A text as long as its field allows is taken. */
  ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&r, "NET_IO_Real", sizeof(r),
                                          "0123456789012345678901234567890,2.5"));
  // These 31 characters and their terminator fill the 32 bytes that the 8-byte value leaves of the
  // 40.
  EXPECT_STREQ(r.name, "0123456789012345678901234567890");
  EXPECT_EQ(r.val, 2.5);
}

TEST(Netpack, TextsKeepEveryCharacter)
{
  NET_IO_Real in{}, out{};
  strcpy(in.name, "a,b\"c\\d\ne\r\x7f\xff");
  std::string text = format(in, "NET_IO_Real");
  ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&out, "NET_IO_Real", sizeof(out), text.c_str()));
  EXPECT_STREQ(out.name, in.name);
  /* Upper-case hexadecimal digits and raw quotes are read too. */
  ASSERT_TRUE(NETPACK_read_ds_tabular_raw(&out, "NET_IO_Real", sizeof(out), "\\x2C\"q\",1"));
  // The escaped comma is decoded only after the line is split into columns, so it becomes part of
  // the name and does not end it.
  EXPECT_STREQ(out.name, ",\"q\"");
}

} // namespace
