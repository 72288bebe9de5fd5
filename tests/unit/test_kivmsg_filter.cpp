// Subscriptions and the delivery rule: group, type and tag filters, addressed messages and
// the registration table that tag filters read.
#include "kivmsg_filter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills the tag slots in order and leaves the rest of the record zero, so unused tags read as "".
// The copy has no bounds check: pass at most eight tags of up to 31 characters.
NET_SERVER_InstrumentInfo info_with_tags(std::initializer_list<const char *> tags)
{
    NET_SERVER_InstrumentInfo ii = {};
    int i = 0;
    for (const char *t : tags)
        strcpy(ii.tags[i++].tag, t);
    return ii;
}

// Builds a filter that is expected to be valid. A type of -1 or a null tag or group leaves that
// condition open. A refusal fails the test with its reason, but the function still returns.
KIVMSG_filter make(int type, const char *tag, const char *group)
{
    KIVMSG_filter f;
    std::string reason;
    EXPECT_TRUE(KIVMSG_filter_make(type, tag, group, f, reason)) << reason;
    return f;
}

// Several filters in a row are alternatives, whereas the conditions inside one filter must all
// hold.
struct FilterCase {
    const char *what;
    std::vector<KIVMSG_filter> filters;
    int type;
    const char *source;
    bool passes;
};

TEST(KivmsgFilter, BroadcastsPassTheFiltersTheirSubscribersNeed)
{
    // "ANY" and "GHOST" stay unregistered on purpose: group and type filters work without a table
    // entry, while the tag filter refuses such a source.
    KIVMSG_instrument_table table;
    table.set("CPC1", info_with_tags({"cnc", "cncc"}));
    table.set("NEPH", info_with_tags({"ref"}));
    // A tag filter matches a source's tags or its name: "cnc" takes CPC1 by tag, "NEPH" takes NEPH
    // by name although its only tag is "ref". Adding "output" to "io" narrows the group, so
    // channel values no longer pass.
    std::vector<FilterCase> cases = {
        {"no filter takes everything", {}, MSG_IO_INSTANT, "ANY", true},
        {"log group takes a flush", {make(-1, nullptr, "log")}, MSG_LOG_FLUSH, "ANY", true},
        {"log group refuses channel values", {make(-1, nullptr, "log")}, MSG_IO_INSTANT, "ANY", false},
        {"io group takes channel values", {make(-1, nullptr, "io")}, MSG_IO_INSTANT, "ANY", true},
        {"io,output takes digital sets", {make(-1, nullptr, "io,output")}, MSG_IO_SET_DIGITAL, "ANY", true},
        {"io,output refuses channel values", {make(-1, nullptr, "io,output")}, MSG_IO_INSTANT, "ANY", false},
        {"type filter takes its type", {make(MSG_IO_INSTANT, nullptr, nullptr)}, MSG_IO_INSTANT, "ANY", true},
        {"type filter refuses another", {make(MSG_IO_INSTANT, nullptr, nullptr)}, MSG_IO_RUNNINGAVG, "ANY", false},
        {"tag filter takes a tagged source", {make(-1, "cnc", nullptr)}, MSG_IO_INSTANT, "CPC1", true},
        {"tag filter takes the source named so", {make(-1, "NEPH", nullptr)}, MSG_LOG_FLUSH, "NEPH", true},
        {"tag filter refuses other sources", {make(-1, "cnc", nullptr)}, MSG_IO_INSTANT, "NEPH", false},
        {"tag filter refuses an unregistered source", {make(-1, "cnc", nullptr)}, MSG_IO_INSTANT, "GHOST", false},
        {"type and tag both needed", {make(MSG_COMMON_CNC_INSTANT, "cnc", nullptr)}, MSG_IO_INSTANT, "CPC1", false},
        {"type and tag both met", {make(MSG_COMMON_CNC_INSTANT, "cnc", nullptr)}, MSG_COMMON_CNC_INSTANT, "CPC1", true},
        {"any one of several filters", {make(-1, nullptr, "log"), make(-1, "ref", nullptr)}, MSG_IO_INSTANT, "NEPH", true},
        {"none of several filters", {make(-1, nullptr, "log"), make(-1, "ref", nullptr)}, MSG_IO_INSTANT, "CPC1", false},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(KIVMSG_filters_match(c.filters, c.type, c.source, table)), c.passes);
    }
}

TEST(KivmsgFilter, TagFiltersReadTheTableAsItIsAtDelivery)
{
    KIVMSG_instrument_table table;
    // Made once and never rebuilt; only the table changes below, so each new result must come from
    // a fresh lookup.
    std::vector<KIVMSG_filter> filters = {make(-1, "cnc", nullptr)};
    EXPECT_FALSE(KIVMSG_filters_match(filters, MSG_IO_INSTANT, "CPC1", table));
    table.set("CPC1", info_with_tags({"cnc"}));
    EXPECT_TRUE(KIVMSG_filters_match(filters, MSG_IO_INSTANT, "CPC1", table));
    table.set("CPC1", info_with_tags({"other"}));
    EXPECT_FALSE(KIVMSG_filters_match(filters, MSG_IO_INSTANT, "CPC1", table));
    // Restores the matching tag first, so that the refusal after drop() is due to the drop and not
    // to the "other" tag.
    table.set("CPC1", info_with_tags({"cnc"}));
    table.drop("CPC1");
    EXPECT_FALSE(KIVMSG_filters_match(filters, MSG_IO_INSTANT, "CPC1", table));
}

// A message addressed to the subscriber arrives whatever the filters say. Otherwise bit 0 of the
// flags must be set and the filters must pass: flags 7 (binary 111) to "OTHER" reaches ME without
// a filter, flags 0 does not.
TEST(KivmsgFilter, AddressedMessagesIgnoreFiltersAndBitZeroAlsoBroadcasts)
{
    KIVMSG_instrument_table table;
    std::vector<KIVMSG_filter> log_only = {make(-1, nullptr, "log")};
    struct Case {
        const char *what;
        uint32_t flags;
        const char *dest;
        // The rows with {} bind this reference to a temporary vector, which lives as long as the
        // array only because the rows are brace-initialized aggregates. Giving Case a constructor
        // would leave the reference dangling.
        const std::vector<KIVMSG_filter> &filters;
        bool reaches;
    } cases[] = {
        {"addressed to me, filtered", 0, "ME", log_only, true},
        {"addressed to another", 0, "OTHER", {}, false},
        {"addressed to another with bit 0, no filter", 7, "OTHER", {}, true},
        {"addressed to another with bit 0, filter refuses", 1, "OTHER", log_only, false},
        {"broadcast, filter refuses", 1, "", log_only, false},
        {"broadcast, no filter", 1, "", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bool(KIVMSG_delivers("ME", c.filters, table, MSG_IO_INSTANT, c.flags, "SRC", c.dest)),
                  c.reaches);
    }
}

TEST(KivmsgFilter, FiltersThatCannotBeHonouredAreRefused)
{
    KIVMSG_filter f;
    std::string reason;
    EXPECT_FALSE(KIVMSG_filter_make(999, nullptr, nullptr, f, reason));
    // The reason must name the refused type number, so the caller can report it.
    EXPECT_NE(reason.find("999"), std::string::npos);
    // Tags end at 31 characters and groups at 63; one more is refused rather than cut. The last
    // check takes both at their limit.
    EXPECT_FALSE(KIVMSG_filter_make(-1, std::string(32, 't').c_str(), nullptr, f, reason));
    EXPECT_FALSE(KIVMSG_filter_make(-1, nullptr, std::string(64, 'g').c_str(), f, reason));
    EXPECT_TRUE(KIVMSG_filter_make(-1, std::string(31, 't').c_str(), std::string(63, 'g').c_str(), f, reason));
}

TEST(KivmsgFilter, TableKeepsTheLatestRegistrationOfAName)
{
    KIVMSG_instrument_table table;
    EXPECT_EQ(table.find("X"), nullptr);
    NET_SERVER_InstrumentInfo a = info_with_tags({"one"}), b = info_with_tags({"two"});
    strcpy(a.type, "first");
    strcpy(b.type, "second");
    table.set("X", a);
    // The second registration replaces the first whole, so tag "one" no longer matches afterwards.
    table.set("X", b);
    // Stops the test here on null, because the next line dereferences the result.
    ASSERT_NE(table.find("X"), nullptr);
    EXPECT_STREQ(table.find("X")->type, "second");
    EXPECT_TRUE(table.name_or_tag("X", "two"));
    EXPECT_FALSE(table.name_or_tag("X", "one"));
    // The unused tag slots of X hold "", so an empty name must be refused explicitly or it would
    // match them.
    EXPECT_FALSE(table.name_or_tag("X", ""));
}

} // namespace
