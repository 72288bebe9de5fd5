// The bus set-up read from the configuration: the server's host and the registration's tags.
#include "conf.h"
#include "kivmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one configuration tree for a scope and frees it at the end, so nodes from sub() must not
// outlive it. A Tree must not be copied, since both copies would free the same root.
struct Tree {
    CONF_node *root = CONF_alloc();
    ~Tree() { CONF_free(root); }
    CONF_node *sub(const char *path) { return CONF_lookup_tree(root, path); }
};

TEST(KivmsgConf, TheProgramsOwnHostComesBeforeTheStations)
{
    struct Case {
        const char *what;
        const char *global;
        const char *own;
        bool pass_local;
        const char *expected;
    } cases[] = {
        {"nothing set: the local server", nullptr, nullptr, true, nullptr},
        {"the station's host", "station-pc", nullptr, true, "station-pc"},
        {"the program's own host wins", "station-pc", "other:7600", true, "other:7600"},
        {"an empty own host falls back to the station's", "station-pc", "", true, "station-pc"},
        {"an empty station host is the local server", "", nullptr, true, nullptr},
        {"without a subtree only the station's counts", "station-pc", "other", false, "station-pc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        // Gives every case a CPC1 subtree, even when no own host is set. Otherwise sub() would
        // have no CPC1 entry to find.
        CONF_set(t.root, "CPC1;Port", "/dev/null");
        // A null field leaves the key unset, while "" sets it to an empty value; the cases cover
        // both.
        if (c.global)
            CONF_set(t.root, "Global;RemoteHost", c.global);
        if (c.own)
            CONF_set(t.root, "CPC1;RemoteHost", c.own);
        const char *host = KIVMSG_get_host_str(t.root, c.pass_local ? t.sub("CPC1") : nullptr);
        // Null is itself an expected answer, meaning the local server, and needs a pointer
        // comparison; an empty string would fail here.
        if (c.expected)
            EXPECT_STREQ(host, c.expected);
        else
            EXPECT_EQ(host, nullptr);
    }
    EXPECT_EQ(KIVMSG_get_host_str(nullptr, nullptr), nullptr);
}

std::vector<std::string> tags_of(const NET_SERVER_InstrumentInfo &ii)
{
    // Unused slots are kept as "", so the comparison also proves that nothing is left in them.
    std::vector<std::string> out;
    for (const auto &t : ii.tags)
        out.push_back(t.tag);
    return out;
}

TEST(KivmsgConf, TagsComeFromTheProgramsCommaList)
{
    // One character past the longest tag that fits, which is 31.
    const std::string long_tag(32, 'x');
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"one tag", "cncc", {"cncc", "", "", "", "", "", "", ""}},
        {"blanks around tags dropped, empty entries skipped", " cnc , ref,, psap ",
         {"cnc", "ref", "psap", "", "", "", "", ""}},
        {"a tag too long is skipped, the rest kept", "a," + long_tag + ",b", {"a", "b", "", "", "", "", "", ""}},
        {"at most eight", "1,2,3,4,5,6,7,8,9,10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"31 characters fit", std::string(31, 'y'), {std::string(31, 'y'), "", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        CONF_set(t.root, "CPC1;Tags", c.text.c_str());
        NET_SERVER_InstrumentInfo ii;
        // Fills the record with nonzero bytes, so the zero checks below show that
        // KIVMSG_register_init did the clearing.
        memset(&ii, 0x55, sizeof ii);
        KIVMSG_register_init(&ii);
        EXPECT_EQ(ii.type[0], 0);
        EXPECT_EQ(ii.id_ch, 0);
        // For " cnc , ref,, psap " the empty entry uses up no slot: psap lands in the third, right
        // after ref.
        KIVMSG_do_tags(&ii, t.root, t.sub("CPC1"));
        EXPECT_EQ(tags_of(ii), c.expected);
    }
    // With nothing configured and no subtree, all eight tags stay empty.
    Tree none;
    NET_SERVER_InstrumentInfo ii;
    KIVMSG_register_init(&ii);
    KIVMSG_do_tags(&ii, none.root, nullptr);
    EXPECT_EQ(tags_of(ii), std::vector<std::string>(8, ""));
}

} // namespace
