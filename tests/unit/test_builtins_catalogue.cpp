/* The catalogue rows of the control builtins' families and of the common nephelometer
 * family: each type carries its structure, of the wire size (offsets are checked at compile
 * time in the family headers). */
#include "netmsg.h"

#include <gtest/gtest.h>

namespace {

// Each message type is followed from its constant to its catalogue entry, and from the expected
// structure name to that structure's size. The table spells out numbers and sizes as literals, so
// a renumbered constant or a resized structure shows up as a mismatch. The abort message is
// checked apart from the table because it has no structure to look up.
TEST(BuiltinsCatalogue, TypesTieTheirStructures)
{
    // Types may share a structure: 90 and 91 both carry NET_CUTPOINTS_Scanning, and 129 and 130
    // share theirs.
    const struct { int type, number; const char *ds; size_t size; } ties[] = {
        {MSG_COMMON_NEPH_AVERAGE, 39, "NET_COMMON_Neph_Avg", 112},
        {MSG_COMMON_NEPH_INSTANT, 40, "NET_COMMON_Neph_Instant", 216},
        {MSG_COMMON_NEPH_SPANCHECK_DURATION, 42, "NET_COMMON_Neph_SpancheckDuration", 32},
        {MSG_COMMON_NEPH_SPANCHECK_ISSUE, 43, "NET_COMMON_Neph_SpancheckIssue", 40},
        {MSG_COMMON_NEPH_SPANCHECK_PHASE, 44, "NET_COMMON_Neph_SpancheckPhase", 12},
        {MSG_COMMON_NEPH_SPANCHECK_RESULTS, 45, "NET_COMMON_Neph_SpancheckResults", 712},
        {MSG_CUTPOINTS_CHANGE_CUTPOINT, 89, "NET_CUTPOINTS_Cutpoint", 4},
        {MSG_CUTPOINTS_SCANNING, 90, "NET_CUTPOINTS_Scanning", 1},
        {MSG_CUTPOINTS_SET_SCANNING, 91, "NET_CUTPOINTS_Scanning", 1},
        {MSG_CUTPOINTS_STATUS, 92, "NET_CUTPOINTS_Status", 24},
        {MSG_DISPAGGREGATOR_ALL, 93, "NET_DISPAGGREGATOR_All", 1044},
        {MSG_HUMIDOGRAPH_CHANGE_SETPOINT, 128, "NET_HUMIDOGRAPH_Setpoint", 28},
        {MSG_HUMIDOGRAPH_SCANNING, 129, "NET_HUMIDOGRAPH_Scanning", 1},
        {MSG_HUMIDOGRAPH_SET_SCANNING, 130, "NET_HUMIDOGRAPH_Scanning", 1},
        {MSG_HUMIDOGRAPH_STATUS, 131, "NET_HUMIDOGRAPH_Status", 72},
        {MSG_LOG_AVG_FLUSH, 150, "NET_LOG_AVG_Flush", 8},
    };
    for (const auto &t : ties) {
        EXPECT_EQ(t.type, t.number) << t.ds;
        const NETMSG_entry *e = NETPACK_find_msg_by_type(t.type);
        // Fatal, because the entry is dereferenced next; it ends the whole test, not just this
        // row.
        ASSERT_NE(e, nullptr) << t.number;
        EXPECT_STREQ(e->ds_tie, t.ds);
        // Looked up by the expected name rather than the entry's own, so the size is still checked
        // when the names differ.
        const NETDSD_entry *ds = NETPACK_find_ds(t.ds);
        ASSERT_NE(ds, nullptr) << t.ds;
        EXPECT_EQ(ds->total_size, t.size) << t.ds;
    }
    const NETMSG_entry *abort = NETPACK_find_msg_by_type(MSG_COMMON_NEPH_SPANCHECK_ABORT);
    ASSERT_NE(abort, nullptr);
    EXPECT_STREQ(abort->ds_tie, ""); // carries no data
    EXPECT_EQ(NET_COMMON_NEPH_SC_SAMPLE_AIR, 5);
}

} // namespace
