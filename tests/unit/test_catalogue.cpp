/* The catalogue: numbering, names, structure ties, group matching and the received-size check. */
#include "netmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// A row's position in the table is its message number, and both lookups must return the address of
// the row itself, not a copy. Comparing addresses by name also rules out duplicate names: a lookup
// can give just one of two rows with the same name, so the check of the other row would fail.
TEST(Catalogue, NumbersAndNamesHoldEverywhere)
{
  ASSERT_EQ(_nmsg_list_count_ext, 270u);
  for (size_t i = 0; i < _nmsg_list_count_ext; i++) {
    EXPECT_EQ(size_t(_nmsg_list_ext[i].msg), i);
    EXPECT_EQ(NETPACK_find_msg_by_type(int(i)), &_nmsg_list_ext[i]);
    EXPECT_EQ(NETPACK_find_msg_by_name(_nmsg_list_ext[i].name), &_nmsg_list_ext[i]);
  }
  /* Spot checks across the list: its order, not the alphabet's, gives the numbers. */
  struct { int n; const char *name; } spots[] = {
      {0, "MSG_AETHALOMETER_REPORT"}, {22, "MSG_ORBA3W_AVERAGE"}, {37, "MSG_COMMON_CNC_AVERAGE"},
      {55, "MSG_CONTAMINATION_UNBYPASSMUTLI"}, {141, "MSG_IO_SET_REAL"}, {151, "MSG_LOG_FLUSH"},
      {153, "MSG_LOG_MONITOR"}, {192, "MSG_NOTIFY_CLIENT_TERMINATE"},
      {234, "MSG_SERVER_INSTRUMENTINFO"}, {267, "MSG_ZENO_STATUS"}, {268, "NET_SERVER_ADDFILTER"},
      {269, "NET_SERVER_DELETFILTER"}};
  for (auto &s : spots) {
    // The lookup is asserted first because the next line reads through the pointer; a null would
    // crash the run instead of failing the test.
    ASSERT_NE(NETPACK_find_msg_by_type(s.n), nullptr);
    EXPECT_STREQ(NETPACK_find_msg_by_type(s.n)->name, s.name);
  }
  // The loop above compares rows with their own numbers, so it would still pass if the table and
  // the constants shifted together. Fixed numbers catch that.
  EXPECT_EQ(MSG_LOG_SET_STATE, 160);
  EXPECT_EQ(NET_SERVER_DELETFILTER, 269);
}

// 269 is the last number, so -1 and 270 are the nearest values outside the range. Names must match
// in case, and a null name is answered with null like an unknown one.
TEST(Catalogue, LookupsRefuseWhatIsNotThere)
{
  EXPECT_EQ(NETPACK_find_msg_by_type(-1), nullptr);
  EXPECT_EQ(NETPACK_find_msg_by_type(270), nullptr);
  EXPECT_EQ(NETPACK_find_msg_by_name("MSG_NO_SUCH"), nullptr);
  EXPECT_EQ(NETPACK_find_msg_by_name("msg_log_flush"), nullptr);
  EXPECT_EQ(NETPACK_find_msg_by_name(nullptr), nullptr);
  EXPECT_EQ(NETPACK_find_ds("NET_NO_SUCH"), nullptr);
  EXPECT_EQ(NETPACK_find_ds(nullptr), nullptr);
}

TEST(Catalogue, EveryTieNamesAKnownStructure)
{
  for (size_t i = 0; i < _nmsg_list_count_ext; i++) {
    const NETMSG_entry &e = _nmsg_list_ext[i];
    ASSERT_NE(e.ds_tie, nullptr);
    // An empty tie is allowed and stands for a type without a structure, so only a tie with text
    // in it is looked up. The pointer itself must not be null, even then.
    if (e.ds_tie[0]) {
      EXPECT_NE(NETPACK_find_ds(e.ds_tie), nullptr) << e.name << " ties " << e.ds_tie;
    }
  }
}

TEST(Catalogue, DescriptorsDescribeTheWireLayout)
{
  struct { const char *name; size_t size; } sizes[] = {
      {"NET_SERVER_InstrumentInfo", 321}, {"NET_IO_Real", 40}, {"NET_IO_MultiReal", 2572},
      {"NET_IO_DigitalIn", 1028}, {"NET_IO_DigitalOut", 1032}, {"NET_IO_LockID", 4},
      {"NET_LOG_Info", 1}, {"NET_LOG_MonitorMessage", 8204}, {"NET_LOG_AVG_Bypass", 12},
      {"NET_LOG_AVG_ContamFlags", 2}, {"NET_LOG_SwitchFiles", 4}, {"NET_LOG_AVG_Flush", 8}};
  for (auto &s : sizes) {
    const NETDSD_entry *ds = NETPACK_find_ds(s.name);
    ASSERT_NE(ds, nullptr) << s.name;
    EXPECT_EQ(ds->total_size, s.size) << s.name;
  }
  // The text starts at 12 and holds 8192 bytes, which gives the total of 8204 checked above.
  const NETDSD_entry *mm = NETPACK_find_ds("NET_LOG_MonitorMessage");
  ASSERT_EQ(mm->count_fields, 3u);
  EXPECT_EQ(mm->fields[0].ft, NETDSD_FT_BYTE);
  EXPECT_EQ(mm->fields[1].ft, NETDSD_FT_FTIME);
  EXPECT_EQ(mm->fields[1].offset, 4u);
  EXPECT_EQ(mm->fields[2].ft, NETDSD_FT_STRING);
  EXPECT_EQ(mm->fields[2].offset, 12u);
  EXPECT_EQ(mm->fields[2].count, 8192u);
  const NETDSD_entry *ii = NETPACK_find_ds("NET_SERVER_InstrumentInfo");
  ASSERT_EQ(ii->count_fields, 4u);
  EXPECT_EQ(ii->fields[3].ft, NETDSD_FT_BIN);
  EXPECT_STREQ(ii->fields[3].type_name, "NET_SERVER_InstrumentTag");
  EXPECT_EQ(ii->fields[3].count, 8u);
  // The size covers the whole array: 8 tags of 32 bytes are 256. That leaves 65 of the 321 bytes
  // for the three fields before it.
  EXPECT_EQ(ii->fields[3].size, 256u);
  EXPECT_STREQ(NETPACK_find_ds("NET_LOG_SwitchFiles")->fields[0].type_name, "time_t");

  /* Fields lie inside their structure, in order, without overlap. */
  for (size_t i = 0; i < _nds_list_count_ext; i++) {
    const NETDSD_entry *ds = _nds_list_ext[i];
    // This holds the first byte after the previous field. A field may start later than that, which
    // leaves room for padding, but not earlier. The last field may end exactly at the total size.
    size_t end = 0;
    for (size_t k = 0; k < ds->count_fields; k++) {
      EXPECT_GE(ds->fields[k].offset, end) << ds->name << "." << ds->fields[k].name;
      end = ds->fields[k].offset + ds->fields[k].size;
    }
    EXPECT_LE(end, ds->total_size) << ds->name;
  }
}

/* The subscriptions in use: for each group text, exactly the types its subscribers act on.
 * "io" also brings 140, since every type under "io,output" is under "io". */
TEST(Catalogue, GroupsDeliverWhatTheirSubscribersActOn)
{
  // Adding words to a group narrows it: "io" brings 136, 140 and 141, while "io,output" leaves
  // 140.
  struct Case { const char *group; std::vector<int> types; };
  const Case cases[] = {
      {"log", {147, 148, 149, 150, 151, 154, 155, 161}},
      {"io", {136, 140, 141}},
      {"io,output", {140}},
      {"cr1000,output", {87}},
      {"orba3w,state", {24, 29, 36}},
      {"orba3w,flow", {25, 26, 27, 30, 31, 32}},
      {"bypass", {48, 49, 50, 54, 55, 56}},
      {"ccn,scancontrol", {18}},
      {"ccn,calibration", {19, 21}},
      {"common,cnc,instant", {38}},
      {"caps,issuezero", {10}},
      {"filter", {94, 95, 96, 97, 98, 99, 100, 101, 102, 103}},
      /* Word order, blanks, case and empty words do not matter. */
      {" output , IO ,", {140}},
      {"no-such-word", {}},
  };
  for (const Case &c : cases) {
    // Comparing whole sets catches both a type that fails to arrive and one that arrives without
    // being wanted.
    std::set<int> want(c.types.begin(), c.types.end()), got;
    for (size_t i = 0; i < _nmsg_list_count_ext; i++)
      if (NETMSG_matches_group(&_nmsg_list_ext[i], c.group))
        got.insert(int(i));
    EXPECT_EQ(got, want) << "group \"" << c.group << "\"";
  }
}

TEST(Catalogue, EmptyGroupMatchesEverything)
{
  // With no words left there is nothing a type could fail to match; "," holds only empty words.
  // The cast on nullptr is needed because the list must have one element type.
  for (const char *g : {(const char *)"", ",", (const char *)nullptr})
    EXPECT_TRUE(NETMSG_matches_group(NETPACK_find_msg_by_type(MSG_ZENO_STATUS), g));
  // The null that a failed lookup returns can be passed straight in and matches no group.
  EXPECT_FALSE(NETMSG_matches_group(nullptr, "log"));
}

TEST(Catalogue, ReceivedSizeMustMatchTheStructure)
{
  // A known type is accepted with its exact size or with no data at all, so MSG_LOG_MONITOR passes
  // with 8204 and 0 but not with 8203 or 8205. A number outside the table is refused even with
  // size 0.
  struct { int type; size_t size; bool ok; } cases[] = {
      {MSG_LOG_MONITOR, 8204, true},        {MSG_LOG_MONITOR, 8203, false},
      {MSG_LOG_MONITOR, 8205, false},       {MSG_LOG_MONITOR, 0, true},
      {MSG_CONTAMINATION_BYPASS, 4, true},  {MSG_CONTAMINATION_BYPASS, 0, true},
      {MSG_CONTAMINATION_BYPASS, 8, false}, {MSG_LOG_FLUSH, 0, true},
      {MSG_LOG_FLUSH, 1, false},            {MSG_IO_SET_REAL, 40, true},
      {MSG_IO_INSTANT, 2572, true},         {MSG_SERVER_INSTRUMENTINFO, 321, true},
      {MSG_LOG_AVG_BYPASS, 12, true},       {MSG_LOG_AVG_BYPASS, 16, false},
      {-1, 0, false},                       {270, 0, false},
  };
  for (auto &c : cases)
    EXPECT_EQ(bool(NETMSG_size_ok(c.type, c.size)), c.ok) << c.type << " size " << c.size;
}

TEST(Catalogue, TerminateStringsBoundsEveryText)
{
  NET_SERVER_InstrumentInfo ii;
  // Filling every byte leaves no terminator anywhere, so the lengths below can come only from the
  // call. A length of 31 means that the zero went into the last of 32 bytes.
  memset(&ii, 'x', sizeof(ii));
  NETMSG_terminate_strings(NETPACK_find_ds("NET_SERVER_InstrumentInfo"), &ii);
  EXPECT_EQ(strlen(ii.type), 31u);
  EXPECT_EQ(strlen(ii.display_name), 31u);
  // A single character is not a text and must keep its value.
  EXPECT_EQ(ii.id_ch, 'x');
  // The tags lie in a nested structure, so the call has to go into that field and end each element
  // of the array. The bounded length keeps the check inside the tag if one is left open.
  for (auto &t : ii.tags)
    EXPECT_EQ(strnlen(t.tag, sizeof(t.tag)), 31u);
}

TEST(Catalogue, TimeFieldsHoldUnsignedSeconds)
{
  NET_LOG_SwitchFiles sf{};
  EXPECT_TRUE(NETDS_put_time32(4102444800, &sf.switchtime)); /* 2100-01-01, past 2038 */
  EXPECT_EQ(time_t(sf.switchtime), time_t(4102444800));
  // 4294967295 is the largest value 32 unsigned bits hold. One more, or a negative time, is
  // refused, and the last check shows that the refused calls left the earlier value in place.
  EXPECT_TRUE(NETDS_put_time32(4294967295, &sf.switchtime));
  EXPECT_FALSE(NETDS_put_time32(4294967296, &sf.switchtime));
  EXPECT_FALSE(NETDS_put_time32(-1, &sf.switchtime));
  EXPECT_EQ(sf.switchtime, 4294967295u);
}

} // namespace
