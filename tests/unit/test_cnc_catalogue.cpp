/* The counter families' structures in the catalogue: the types tie them, and their
 * descriptors give the wire layout (sizes and offsets are also checked at compile time). */
#include "netmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row checks two links in turn: from the message number to the structure's name, then from
// that name to the descriptor and its size. A wrong tie and a wrong layout therefore fail at
// different lines.
TEST(CncCatalogue, TypesTieTheirStructures)
{
    // The instants of the single counters end with a nested average of 24 bytes, so the 3010 one
    // is 40 + 24 = 64 and the 3775 one 108 + 24 = 132. 132 is no multiple of 8, so these
    // structures carry no padding at the end to align their doubles. The BMI1710 average ties a
    // 120-byte reading, and its instant holds two of them: 8 + 120 + 120 + 4 = 252.
    const struct { int type; const char *ds; size_t size; } ties[] = {
        {MSG_COMMON_CNC_AVERAGE, "NET_COMMON_CNC_Avg", 16},
        {MSG_COMMON_CNC_INSTANT, "NET_COMMON_CNC_Instant", 24},
        {MSG_CPC_3010_AVERAGE, "NET_CPC_3010_Avg", 24},
        {MSG_CPC_3010_INSTANT, "NET_CPC_3010_Instant", 64},
        {MSG_CPC_3010_STATUS, "NET_CPC_3010_Status", 4},
        {MSG_CPC_3022_AVERAGE, "NET_CPC_3022_Avg", 24},
        {MSG_CPC_3022_INSTANT, "NET_CPC_3022_Instant", 80},
        {MSG_CPC_3022_STATUS, "NET_CPC_3022_Status", 4},
        {MSG_CPC_3703_AVERAGE, "NET_CPC_3703_Avg", 24},
        {MSG_CPC_3703_INSTANT, "NET_CPC_3703_Instant", 40},
        {MSG_CPC_3703_STATUS, "NET_CPC_3703_Status", 1},
        {MSG_CPC_3775_AVERAGE, "NET_CPC_3775_Avg", 24},
        {MSG_CPC_3775_INSTANT, "NET_CPC_3775_Instant", 132},
        {MSG_CPC_3775_STATUS, "NET_CPC_3775_Status", 4},
        {MSG_CPC_3781_AVERAGE, "NET_CPC_3781_Avg", 24},
        {MSG_CPC_3781_INSTANT, "NET_CPC_3781_Instant", 88},
        {MSG_CPC_3781_STATUS, "NET_CPC_3781_Status", 4},
        {MSG_CPC_3783_AVERAGE, "NET_CPC_3783_Avg", 24},
        {MSG_CPC_3783_INSTANT, "NET_CPC_3783_Instant", 156},
        {MSG_CPC_3783_STATUS, "NET_CPC_3783_Status", 6},
        {MSG_CPC_BMI1710_AVERAGE, "NET_CPC_BMI1710_Reading", 120},
        {MSG_CPC_BMI1710_INSTANT, "NET_CPC_BMI1710_Instant", 252},
        {MSG_CPC_BMI1710_STATUS, "NET_CPC_BMI1710_Status", 1},
        {MSG_CPC_PULSE_AVERAGE, "NET_CPC_Pulse_Avg", 24},
        {MSG_CPC_PULSE_INSTANT, "NET_CPC_Pulse_Instant", 40},
        {MSG_CPC_PULSE_STATUS, "NET_CPC_Pulse_Status", 1},
    };
    for (const auto &t : ties) {
        const NETMSG_entry *e = NETPACK_find_msg_by_type(t.type);
        // Both pointers are read right after their checks, so a missing entry has to end the test
        // here. The structure's name is printed because the failed pointer itself would not tell
        // which row was at fault.
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->ds_tie, t.ds);
        const NETDSD_entry *ds = NETPACK_find_ds(t.ds);
        ASSERT_NE(ds, nullptr) << t.ds;
        EXPECT_EQ(ds->total_size, t.size) << t.ds;
    }
    // The rows above use the constants for their lookups and would still pass if constants and
    // table moved together. The fixed numbers prevent that. Where the first and last type of a
    // counter are both given, as with 60 and 62, the one between them is held in place too.
    EXPECT_EQ(MSG_COMMON_CNC_AVERAGE, 37);
    EXPECT_EQ(MSG_COMMON_CNC_INSTANT, 38);
    EXPECT_EQ(MSG_CPC_3010_AVERAGE, 60);
    EXPECT_EQ(MSG_CPC_3010_STATUS, 62);
    EXPECT_EQ(MSG_CPC_3022_AVERAGE, 63);
    EXPECT_EQ(MSG_CPC_3703_AVERAGE, 66);
    EXPECT_EQ(MSG_CPC_3775_AVERAGE, 69);
    EXPECT_EQ(MSG_CPC_3775_STATUS, 71);
    EXPECT_EQ(MSG_CPC_3781_AVERAGE, 72);
    EXPECT_EQ(MSG_CPC_3783_STATUS, 77);
    EXPECT_EQ(MSG_CPC_BMI1710_STATUS, 80);
    EXPECT_EQ(MSG_CPC_PULSE_AVERAGE, 81);
    EXPECT_EQ(MSG_CPC_PULSE_STATUS, 83);
}

/* Field names, kinds and offsets as the bus contract gives them. */
TEST(CncCatalogue, DescriptorsGiveTheFields)
{
    // One expected field. The vector in each case lists the fields in wire order, since they are
    // later compared by position and not searched by name.
    struct Field { const char *name; NETDSD_field_type ft; size_t offset; };
    // Offsets follow from the sizes before them, but not always without a gap. A BOOL takes one
    // byte, as the 3703 status of size 1 shows, while a USHORT starts at an even offset: in the
    // 3022 status the flags sit at 2 and byte 1 is unused. In the 3010 status dip_error fills that
    // byte. The 3783 status has its last BOOL at 4 and a total of 6, so one byte follows it.
    const struct { const char *ds; std::vector<Field> fields; } cases[] = {
        {"NET_COMMON_CNC_Avg", {{"start_time", NETDSD_FT_FTIME, 0}, {"avg", NETDSD_FT_DOUBLE, 8}}},
        {"NET_COMMON_CNC_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"in", NETDSD_FT_DOUBLE, 8}, {"ra", NETDSD_FT_DOUBLE, 16}}},
        {"NET_CPC_3010_Avg",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"stddev_concentration", NETDSD_FT_DOUBLE, 16}}},
        {"NET_CPC_3010_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"display_concentration", NETDSD_FT_DOUBLE, 16}, {"T_condenser", NETDSD_FT_DOUBLE, 24},
          {"T_saturator", NETDSD_FT_DOUBLE, 32}, {"running", NETDSD_FT_BIN, 40}}},
        {"NET_CPC_3010_Status",
         {{"have_comms", NETDSD_FT_BOOL, 0}, {"dip_error", NETDSD_FT_BOOL, 1},
          {"flags", NETDSD_FT_USHORT, 2}}},
        {"NET_CPC_3022_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"display_concentration", NETDSD_FT_DOUBLE, 16}, {"T_condenser", NETDSD_FT_DOUBLE, 24},
          {"T_saturator", NETDSD_FT_DOUBLE, 32}, {"T_optics", NETDSD_FT_DOUBLE, 40},
          {"Q", NETDSD_FT_DOUBLE, 48}, {"running", NETDSD_FT_BIN, 56}}},
        {"NET_CPC_3022_Status", {{"have_comms", NETDSD_FT_BOOL, 0}, {"flags", NETDSD_FT_USHORT, 2}}},
        {"NET_CPC_3703_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"running", NETDSD_FT_BIN, 16}}},
        {"NET_CPC_3703_Status", {{"have_comms", NETDSD_FT_BOOL, 0}}},
        {"NET_CPC_Pulse_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"running", NETDSD_FT_BIN, 16}}},
        {"NET_CPC_Pulse_Status", {{"have_comms", NETDSD_FT_BOOL, 0}}},
        {"NET_CPC_3775_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"display_concentration", NETDSD_FT_DOUBLE, 16}, {"T_condenser", NETDSD_FT_DOUBLE, 24},
          {"T_saturator", NETDSD_FT_DOUBLE, 32}, {"T_optics", NETDSD_FT_DOUBLE, 40},
          {"T_cabinet", NETDSD_FT_DOUBLE, 48}, {"P_ambient", NETDSD_FT_DOUBLE, 56},
          {"P_orifice", NETDSD_FT_DOUBLE, 64}, {"P_nozzle", NETDSD_FT_DOUBLE, 72},
          {"I_laser", NETDSD_FT_DOUBLE, 80}, {"Q", NETDSD_FT_DOUBLE, 88},
          {"Q_inlet", NETDSD_FT_DOUBLE, 96}, {"liquid", NETDSD_FT_INT, 104},
          {"running", NETDSD_FT_BIN, 108}}},
        {"NET_CPC_3775_Status", {{"have_comms", NETDSD_FT_BOOL, 0}, {"flags", NETDSD_FT_USHORT, 2}}},
        {"NET_CPC_3783_Status",
         {{"have_comms", NETDSD_FT_BOOL, 0}, {"flags", NETDSD_FT_USHORT, 2}, {"full", NETDSD_FT_BOOL, 4}}},
        {"NET_CPC_3783_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"concentration", NETDSD_FT_DOUBLE, 8},
          {"display_concentration", NETDSD_FT_DOUBLE, 16}, {"T_inlet", NETDSD_FT_DOUBLE, 24},
          {"T_growth", NETDSD_FT_DOUBLE, 32}, {"T_condenser", NETDSD_FT_DOUBLE, 40},
          {"T_optics", NETDSD_FT_DOUBLE, 48}, {"T_water", NETDSD_FT_DOUBLE, 56},
          {"T_cabinet", NETDSD_FT_DOUBLE, 64}, {"Q_inlet", NETDSD_FT_DOUBLE, 72},
          {"P_absolute", NETDSD_FT_DOUBLE, 80}, {"P_vacuum", NETDSD_FT_DOUBLE, 88},
          {"P_nozzle", NETDSD_FT_DOUBLE, 96}, {"I_laser", NETDSD_FT_DOUBLE, 104},
          {"V_photo", NETDSD_FT_DOUBLE, 112}, {"V_pulse", NETDSD_FT_DOUBLE, 120},
          {"liquid", NETDSD_FT_INT, 128}, {"running", NETDSD_FT_BIN, 132}}},
        {"NET_CPC_BMI1710_Instant",
         {{"start_time", NETDSD_FT_FTIME, 0}, {"in", NETDSD_FT_BIN, 8}, {"ra", NETDSD_FT_BIN, 128},
          {"fill_count", NETDSD_FT_INT, 248}}},
    };
    for (const auto &c : cases) {
        const NETDSD_entry *ds = NETPACK_find_ds(c.ds);
        ASSERT_NE(ds, nullptr) << c.ds;
        // This has to be an assertion, because the loop indexes both lists with the same counter
        // and would run past the shorter one. It also catches a field added at the end of a
        // descriptor, which the comparison by position would miss.
        ASSERT_EQ(ds->count_fields, c.fields.size()) << c.ds;
        for (size_t i = 0; i < c.fields.size(); i++) {
            EXPECT_STREQ(ds->fields[i].name, c.fields[i].name) << c.ds;
            // The kind matters apart from the offset: a reader that walks the descriptor would
            // misread a field of the right place and the wrong kind.
            EXPECT_EQ(ds->fields[i].ft, c.fields[i].ft) << c.ds << "." << c.fields[i].name;
            EXPECT_EQ(ds->fields[i].offset, c.fields[i].offset) << c.ds << "." << c.fields[i].name;
        }
    }
    // NETDSD_FT_BIN says only that a field is a nested block, and the type name says which one.
    // Field 5 is "running", the last one: it starts at 40 and takes 24 bytes, which gives the 64
    // bytes of the whole structure.
    const NETDSD_entry *inst = NETPACK_find_ds("NET_CPC_3010_Instant");
    EXPECT_STREQ(inst->fields[5].type_name, "NET_CPC_3010_Avg");
    EXPECT_EQ(inst->fields[5].size, 24u);
}

/* The counters' instants reach the CCN client's subscription, and nothing else of theirs. */
TEST(CncCatalogue, CommonInstantIsWhatTheCcnSubscribes)
{
    // The list mixes near misses: the common average shares two of the three words, and the
    // counters' own instants share the last one. A match on some of the words instead of all of
    // them would let these through.
    for (int t : {MSG_COMMON_CNC_AVERAGE, MSG_COMMON_CNC_INSTANT, MSG_CPC_3010_AVERAGE,
                  MSG_CPC_3010_INSTANT, MSG_CPC_3010_STATUS, MSG_CPC_3022_INSTANT,
                  MSG_CPC_3703_INSTANT, MSG_CPC_3775_INSTANT, MSG_CPC_PULSE_INSTANT})
        EXPECT_EQ(NETMSG_matches_group(NETPACK_find_msg_by_type(t), "common,cnc,instant") != 0,
                  t == MSG_COMMON_CNC_INSTANT) << t;
}

} // namespace
