// The eavesdropper's port list from the station configuration, and its layout in columns.
#include "ser_portlist.h"

#include "conf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Configuration text is loaded into a tree, and the instrument list read from that tree is
// compared entry by entry; the column layout is then checked separately on lists made up in
// memory. The first test covers which sections yield an entry, where its name comes from and how
// long texts are cut. The second needs no configuration, just a number of ports and a terminal
// size.
unsigned long g_tick = 1;

namespace {

// The list is taken before the tree is freed and read by the tests afterwards, so its entries must
// not depend on the tree's nodes.
std::vector<SER_instrument_def> list_of(const std::string &text)
{
    CONF_node *tree = CONF_alloc();
    // The cast drops const for fmemopen; mode "r" keeps the text from being written.
    FILE *fp = fmemopen((void *)text.data(), text.size(), "r");
    EXPECT_TRUE(CONF_load(tree, fp));
    fclose(fp);
    auto out = SER_load_instrument_list(tree);
    CONF_free(tree);
    return out;
}

TEST(EavesPortList, EntriesComeFromPortAndDisplayNameChildren)
{
    // The path holds colons of its own, so the settings cannot be split off at the first colon.
    std::string by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4-port0";
    auto l = list_of("[CPC1]\nPort = /dev/ttyS1:9600,8,N,1\n"
                     "[SKEL]\nport = " + by_path + ":4800\nDisplayName = Main template\n"
                     "displayname = Second name\n"
                     "[PIPE]\nPort = =pipe:7\n"
                     "[EMPTY]\nPort =\nInner;Port = /dev/ttyS3\n"
                     "[BAD]\nPort = /dev/ttyS4:9600,9\n"
                     "[LONG]\nPort = /dev/" + std::string(300, 'p') + "\n"
                     "DisplayName = " + std::string(40, 'n') + "\n");
    // Seven sections give six entries: EMPTY itself yields none, but its child Inner does, at its
    // place in the order.
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0].name, "CPC1");
    EXPECT_EQ(l[0].port_name, "/dev/ttyS1");
    EXPECT_EQ(l[1].name, "Second name") << "the later child counts, names without case";
    EXPECT_EQ(l[1].port_name, by_path) << "colons inside the path stay";
    EXPECT_EQ(l[2].port_name, "=pipe:7") << "a virtual port stays whole";
    EXPECT_EQ(l[3].name, "Inner") << "an empty port is not listed; its children are searched";
    EXPECT_EQ(l[3].port_name, "/dev/ttyS3");
    EXPECT_EQ(l[4].port_name, "/dev/ttyS4:9600,9") << "a text the rules refuse stays whole";
    // Both texts are longer than their limits and are cut, not refused: the port of 305 characters
    // to SER_PORT_MAX, the name of 40 to 31.
    EXPECT_EQ(l[5].port_name.size(), (size_t)SER_PORT_MAX);
    EXPECT_EQ(l[5].name, std::string(31, 'n'));
    EXPECT_TRUE(list_of("").empty());
    EXPECT_TRUE(SER_load_instrument_list(nullptr).empty());
}

TEST(EavesPortList, LayoutSplitsTallListsIntoColumnsThatFit)
{
    // Each list holds n equal entries, so the width depends on one pair of texts: a port four
    // characters shorter makes the column 28 wide instead of 32.
    auto ports = [](int n, const std::string &port) {
        return std::vector<SER_instrument_def>(n, SER_instrument_def{port, "name"});
    };
    struct Case {
        int n, lines, cols;
        std::string port;
        int width, rows;
    } cases[] = {
        {30, 24, 80, "/dev/ttyS1", 32, 16},  // 31 > 19.2: two columns of 16
        {30, 24, 60, "/dev/ttyS1", 32, 31},  // two do not fit in 60 columns: one of 31
        {3, 24, 80, "/dev/ttyS1", 32, 4},    // one column with "Other"
        {0, 24, 80, "", 5, 1},               // only "Other"
        {100, 1, 200, "/dev/x", 28, 2},      // a tiny terminal still ends
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // The layout counts "Other" as an entry: 30 ports make 31, or 16 rows in two columns.
        // These need 2 * 32 = 64 characters, which 80 hold and 60 do not.
        SER_list_layout lay = SER_portlist_layout(ports(c.n, c.port), c.lines, c.cols);
        EXPECT_EQ(lay.width, c.width);
        EXPECT_EQ(lay.rows, c.rows);
    }
}

} // namespace
