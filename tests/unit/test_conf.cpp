// The configuration tree: file syntax, round trips, errors with their texts, lookups and sets,
// walking children, booleans and the station's default tree.
#include "conf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// A stream holding `text` (any bytes), ready to read.
FILE *stream_of(const std::string &text)
{
    FILE *fp = tmpfile();
    // The size is passed explicitly so that zero bytes inside the text reach the parser. The
    // rewind is needed before a stream that was just written can be read.
    fwrite(text.data(), 1, text.size(), fp);
    rewind(fp);
    return fp;
}

// Loads into a tree that may already hold nodes, which lets tests check merging and failed loads.
// The result is kept until the stream is closed, and CONF_error can still be read by the caller
// afterwards.
BOOL load_text(CONF_node *tree, const std::string &text)
{
    FILE *fp = stream_of(text);
    BOOL ok = CONF_load(tree, fp);
    fclose(fp);
    return ok;
}

std::string write_text(const CONF_node *tree)
{
    FILE *fp = tmpfile();
    EXPECT_TRUE(CONF_write(tree, fp));
    std::string out;
    rewind(fp);
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = getc(fp)) != EOF)
        out.push_back(char(c));
    fclose(fp);
    return out;
}

// Every name, value (or its absence) and child order, through the public walk.
std::string dump(const CONF_node *node, int depth = 0)
{
    // Two blanks per level show the nesting. The angle brackets make leading and trailing blanks
    // visible and keep an empty value, "<>", apart from no value at all, so two equal dumps mean
    // equal trees.
    std::string out(size_t(depth) * 2, ' ');
    out += "<" + std::string(CONF_name(node)) + ">";
    const char *v = CONF_value(node);
    out += v ? " = <" + std::string(v) + ">" : " (no value)";
    out += "\n";
    for (int i = 0; i < CONF_num_children(node); ++i)
        out += dump(CONF_child(node, i), depth + 1);
    return out;
}

// Owns a tree for the length of a test. The destructor frees it even when a failed ASSERT leaves
// the test early.
struct Tree {
    CONF_node *t = CONF_alloc();
    ~Tree() { CONF_free(t); }
};

// The odd spots are intended: Autodetect has both a value and children, one comment is indented, a
// section header is itself a path, and 60 is followed by blanks that must be dropped.
const char *const STATION_TEXT = R"(# comment
[Global]
RemoteHost = station-pc

[CPC1]
Port = /dev/ttyUSB0:9600,8,N,1
DisplayName = "Main CPC"
Autodetect = BOTH
Autodetect;Start;SampleLimit = 10

  # indented comment
[Control;Log]
Type = LOGGING
AvgInterval =    60   
)";

} // namespace

TEST(ConfSyntax, ReadsSectionsPathsAndQuotedValues)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, STATION_TEXT));
    EXPECT_STREQ(CONF_lookup(tree.t, "Global;RemoteHost"), "station-pc");
    EXPECT_STREQ(CONF_lookup(tree.t, "CPC1;Port"), "/dev/ttyUSB0:9600,8,N,1");
    EXPECT_STREQ(CONF_lookup(tree.t, "CPC1;DisplayName"), "Main CPC");
    EXPECT_STREQ(CONF_lookup(tree.t, "CPC1;Autodetect"), "BOTH");
    EXPECT_STREQ(CONF_lookup(tree.t, "CPC1;Autodetect;Start;SampleLimit"), "10");
    EXPECT_STREQ(CONF_lookup(tree.t, "Control;Log;AvgInterval"), "60");
    // Start was created only as a step on the way to SampleLimit. It exists as a node but has no
    // value, so the lookup of its value gives null while the lookup of the node succeeds.
    EXPECT_EQ(CONF_lookup(tree.t, "CPC1;Autodetect;Start"), nullptr);
    EXPECT_NE(CONF_lookup_tree(tree.t, "CPC1;Autodetect;Start"), nullptr);
    EXPECT_EQ(CONF_lookup(tree.t, "CPC1;Missing"), nullptr);
}

TEST(ConfSyntax, KeepsFirstAppearanceOrderAndRepeatedKeyReplaces)
{
    Tree tree;
    // The second [S] reopens the first. Its b replaces the value and keeps the old place at the
    // front, while the new key d goes to the end.
    ASSERT_TRUE(load_text(tree.t, "[S]\nb = 1\na = 2\nc;x = 3\n[T]\nk = v\n[S]\nb = 9\nd = 4\n"));
    EXPECT_EQ(dump(tree.t), "<> (no value)\n"
                            "  <S> (no value)\n"
                            "    <b> = <9>\n"
                            "    <a> = <2>\n"
                            "    <c> (no value)\n"
                            "      <x> = <3>\n"
                            "    <d> = <4>\n"
                            "  <T> (no value)\n"
                            "    <k> = <v>\n");
}

TEST(ConfSyntax, QuotingEscapesAndLineEnds)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, "[\"Main CPC\";Set]\r\n"
                                  "\"a = b\" = \"  two  \"\r\n"
                                  "esc = \"q\\\"b\\\\n\\n\\t\\x41\"\n"
                                  "raw = C:\\dir # not a comment\n"
                                  "empty =\n"
                                  "quoted_empty = \"\"\n"
                                  "last = no newline"));
    // The path is given in parts and ended by nullptr, without which the call would read past its
    // arguments.
    CONF_node *set = CONF_lookup_tree_va(tree.t, "Main CPC", "Set", nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(CONF_lookup(set, "a = b"), "  two  ");
    EXPECT_STREQ(CONF_lookup(set, "esc"), "q\"b\\n\n\tA");
    // Without quotes a backslash is plain text, and '#' starts a comment only at the beginning of
    // a line, not after a value.
    EXPECT_STREQ(CONF_lookup(set, "raw"), "C:\\dir # not a comment");
    EXPECT_STREQ(CONF_lookup(set, "empty"), "");
    EXPECT_STREQ(CONF_lookup(set, "quoted_empty"), "");
    // The final line counts even without a line end.
    EXPECT_STREQ(CONF_lookup(set, "last"), "no newline");
}

TEST(ConfSyntax, EmptySectionMakesItsNodeAndEmptyHeaderIsTheRoot)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, "[Empty]\n[]\ntop = 1\n"));
    CONF_node *empty = CONF_lookup_tree(tree.t, "Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CONF_num_children(empty), 0);
    // "[]" leads back to the root, so a key after it is found without a section name.
    EXPECT_STREQ(CONF_lookup(tree.t, "top"), "1");
}

TEST(ConfRoundTrip, WriteThenLoadGivesTheSameTree)
{
    Tree tree;
    // A leaf first, then sections, a top-level node with a value and children, nested nodes
    // holding both, names and values that need quotes, empty values and empty nodes, and a
    // top-level leaf after the sections.
    ASSERT_TRUE(CONF_set(tree.t, "first", "1"));
    ASSERT_TRUE(CONF_set(tree.t, "CPC1;Autodetect", "BOTH"));
    ASSERT_TRUE(CONF_set(tree.t, "CPC1;Autodetect;Start;SampleLimit", "10"));
    ASSERT_TRUE(CONF_set(tree.t, "CPC1;DisplayName", "Main CPC"));
    ASSERT_TRUE(CONF_set(tree.t, "CPC1;Empty", ""));
    ASSERT_TRUE(CONF_set(tree.t, "SpotAdvanceTR", "0.7"));
    ASSERT_TRUE(CONF_set(tree.t, "SpotAdvanceTR;B", "0.5"));
    // CONF_set splits at ';' and takes everything else literally, so this makes a chain of seven
    // names. Blanks, '#', brackets, '=', a quote and a backslash all mean something in a file, and
    // the writer has to protect them.
    ASSERT_TRUE(CONF_set(tree.t, "Odd; name ;#hash;[x];a=b;q\"t;back\\slash", "v"));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;values;lead", "  padded "));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;values;quote", "\"starts with a quote"));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;values;ctl", "tab\there\nnew\rline\x01\x7f"));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;values;hash", "#not a comment"));
    // The literal is split before the C, which would otherwise be read as another hex digit of the
    // escape.
    ASSERT_TRUE(CONF_set(tree.t, "Odd;values;utf8", "25 \xc2\xb0""C"));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;bare;node", nullptr));
    ASSERT_TRUE(CONF_set(tree.t, "Odd;after", "x"));
    ASSERT_TRUE(CONF_set(tree.t, "Lonely", nullptr));
    // Written without quotes, this name would look like a section header followed by a key.
    ASSERT_TRUE(CONF_set(tree.t, " [Top] = #1", "top value"));
    ASSERT_TRUE(CONF_set(tree.t, " [Top] = #1;child", "c"));
    ASSERT_TRUE(CONF_set(tree.t, "last", ""));

    std::string text = write_text(tree.t);
    Tree back;
    ASSERT_TRUE(load_text(back.t, text)) << CONF_error() << "\n" << text;
    EXPECT_EQ(dump(back.t), dump(tree.t)) << text;
    // Writing the reloaded tree must give the same bytes, so repeated saves do not change a file.
    EXPECT_EQ(write_text(back.t), text);
}

TEST(ConfRoundTrip, LoadedKeysSurviveASave)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, STATION_TEXT));
    ASSERT_TRUE(CONF_set(tree.t, "Windows;MESSAGING;XPos", "3"));
    Tree back;
    ASSERT_TRUE(load_text(back.t, write_text(tree.t)));
    EXPECT_EQ(dump(back.t), dump(tree.t));
    EXPECT_STREQ(CONF_lookup(back.t, "CPC1;Autodetect;Start;SampleLimit"), "10");
}

TEST(ConfErrors, EachNamesTheLineAndLeavesTheTreeAlone)
{
    struct Case {
        std::string text, error;
    };
    // With "k = " in front this makes 65540 bytes, over the limit of 65536. A comment line has to
    // respect the limit too.
    const std::string longest(65536, 'x');
    // Several inputs start with a valid line, such as "a = 1", before the bad one. None of it may
    // reach the tree. The text with a zero byte is given an explicit length, since it would
    // otherwise end at the zero.
    const Case cases[] = {
        {"a = 1\nb = \"open\n", "<stream>:2: unterminated quoted text"},
        {"b = \"ends in escape\\", "<stream>:1: unterminated quoted text"},
        {"[Sect\nk = v\n", "<stream>:1: missing ']' in a section header"},
        {"[Sect] x\n", "<stream>:1: text after ']'"},
        {"\n\njust a key\n", "<stream>:3: missing '=' after the key"},
        {" = value\n", "<stream>:1: empty key"},
        {"a;;b = 1\n", "<stream>:1: empty name in a path"},
        {"[a;]\n", "<stream>:1: empty name in a path"},
        {"\"a;b\" = 1\n", "<stream>:1: ';' inside a quoted name"},
        {"a\"b = 1\n", "<stream>:1: unexpected '\"' in a name"},
        {"a]b = 1\n", "<stream>:1: unexpected ']' in a name"},
        {"k = \"v\" trailing\n", "<stream>:1: text after the closing quote"},
        {"k = \"\\q\"\n", "<stream>:1: unknown escape '\\q'"},
        {"k = \"\\x4\"\n", "<stream>:1: '\\x' needs two hex digits"},
        {"k = \"\\x00\"\n", "<stream>:1: '\\x00' is not allowed"},
        {std::string("ok = 1\nk = a\0b\n", 14), "<stream>:2: unexpected byte 0x00"},
        {"k = bell\a\n", "<stream>:1: unexpected byte 0x07"},
        {"k = a\rb\n", "<stream>:1: unexpected byte 0x0D"},
        {"k = del\x7f\n", "<stream>:1: unexpected byte 0x7F"},
        {"k = " + longest + "\n", "<stream>:1: line longer than 65536 bytes"},
        {"k = 1\n" + std::string(65537, '#'), "<stream>:2: line longer than 65536 bytes"},
    };
    for (const Case &c : cases) {
        Tree tree;
        ASSERT_TRUE(load_text(tree.t, "[Kept]\nkey = old\n"));
        std::string before = dump(tree.t);
        EXPECT_FALSE(load_text(tree.t, c.text)) << c.error;
        // The expected side is a std::string, so this compares the texts and not two pointers.
        EXPECT_EQ(CONF_error(), c.error);
        EXPECT_EQ(dump(tree.t), before) << c.error;
    }
}

TEST(ConfErrors, LongestLineAndDeepestPathAreAccepted)
{
    Tree tree;
    std::string key = "k = ";
    // Four bytes of key and 65532 of value make exactly 65536. The line end is not counted.
    ASSERT_TRUE(load_text(tree.t, key + std::string(65536 - key.size(), 'v') + "\n"));
    EXPECT_EQ(strlen(CONF_lookup(tree.t, "k")), 65536 - key.size());

    // 64 names joined by ';', the deepest path allowed.
    std::string deep = "a";
    for (int i = 1; i < 64; ++i)
        deep += ";a";
    EXPECT_TRUE(load_text(tree.t, deep + " = 1\n"));
    // The section counts as a level: x and the 64 names make 65. CONF_set keeps the same limit for
    // its paths.
    EXPECT_FALSE(load_text(tree.t, "[x]\n" + deep + " = 1\n"));
    EXPECT_STREQ(CONF_error(), "<stream>:2: path deeper than 64 levels");
    EXPECT_TRUE(CONF_set(tree.t, deep.c_str(), "2"));
    EXPECT_FALSE(CONF_set(tree.t, (deep + ";a").c_str(), "2"));
}

TEST(ConfErrors, ByteOrderMarkIsSkipped)
{
    Tree tree;
    // These three bytes are the UTF-8 byte order mark some editors put first. If they were kept,
    // the line would no longer begin with '[' and the section would be lost.
    ASSERT_TRUE(load_text(tree.t, "\xEF\xBB\xBF[Global]\nA = 1\n"));
    EXPECT_STREQ(CONF_lookup(tree.t, "Global;A"), "1");
}

TEST(ConfLoad, SecondFileAddsToAndOverridesTheFirst)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, "[S]\na = 1\nb = 2\n"));
    // A load merges into the tree: a stays, b changes in its place, and c and T are appended.
    ASSERT_TRUE(load_text(tree.t, "[S]\nb = 20\nc = 30\n[T]\nx = y\n"));
    EXPECT_EQ(dump(tree.t), "<> (no value)\n"
                            "  <S> (no value)\n"
                            "    <a> = <1>\n"
                            "    <b> = <20>\n"
                            "    <c> = <30>\n"
                            "  <T> (no value)\n"
                            "    <x> = <y>\n");
}

TEST(ConfLookup, NullTreesBadPathsAndParts)
{
    // Null trees are answered with null, zero or FALSE, so the result of a failed lookup can be
    // passed on without a check.
    EXPECT_EQ(CONF_lookup(nullptr, "a"), nullptr);
    EXPECT_EQ(CONF_lookup_tree(nullptr, "a"), nullptr);
    EXPECT_EQ(CONF_lookup_va(nullptr, "a", "b", nullptr), nullptr);
    EXPECT_EQ(CONF_lookup_tree_va(nullptr, "a", nullptr), nullptr);
    EXPECT_FALSE(CONF_set(nullptr, "a", "1"));
    EXPECT_EQ(CONF_num_children(nullptr), 0);
    EXPECT_EQ(CONF_child(nullptr, 0), nullptr);
    EXPECT_EQ(CONF_name(nullptr), nullptr);
    EXPECT_EQ(CONF_value(nullptr), nullptr);
    EXPECT_FALSE(CONF_write(nullptr, stdout));
    CONF_free(nullptr);

    Tree tree;
    ASSERT_TRUE(load_text(tree.t, "[Aggregate]\nTag;Filter = F1\nBUS1;Tag;Filter = F2\n"
                                  "[Config;Wavelength]\n3 = 520;Green\n"));
    // A part may itself be a path, so names and paths can be mixed freely.
    EXPECT_STREQ(CONF_lookup_va(tree.t, "Aggregate", "BUS1", "Tag;Filter", nullptr), "F2");
    EXPECT_STREQ(CONF_lookup_va(tree.t, "Aggregate;Tag", "Filter", nullptr), "F1");
    // An empty part spoils the whole path and is not skipped, which would have found F1.
    EXPECT_EQ(CONF_lookup_va(tree.t, "Aggregate", "", "Tag;Filter", nullptr), nullptr);
    // The ';' in a value is ordinary text; it separates names only in keys and headers.
    EXPECT_STREQ(CONF_lookup_va(tree.t, "Config", "Wavelength", "3", nullptr), "520;Green");
    EXPECT_EQ(CONF_lookup(tree.t, "Aggregate;"), nullptr);
    EXPECT_EQ(CONF_lookup(tree.t, ";Aggregate"), nullptr);
    EXPECT_EQ(CONF_lookup(tree.t, "aggregate;tag;filter"), nullptr);
    CONF_node *agg = CONF_lookup_tree(tree.t, "Aggregate");
    // An entirely empty or null path is different from an empty name within one: it means the
    // starting node itself.
    EXPECT_EQ(CONF_lookup_tree(agg, ""), agg);
    EXPECT_EQ(CONF_lookup_tree(tree.t, nullptr), tree.t);
    EXPECT_STREQ(CONF_lookup(CONF_lookup_tree(agg, "Tag;Filter"), ""), "F1");
}

TEST(ConfLookup, WalkChildrenByIndex)
{
    Tree tree;
    ASSERT_TRUE(load_text(tree.t, "[Setpoint]\n0 = 0.3\n30:00 = 0.5\nsub;x = 1\n"));
    CONF_node *sp = CONF_lookup_tree(tree.t, "Setpoint");
    ASSERT_EQ(CONF_num_children(sp), 3);
    EXPECT_STREQ(CONF_name(CONF_child(sp, 0)), "0");
    EXPECT_STREQ(CONF_value(CONF_child(sp, 0)), "0.3");
    EXPECT_STREQ(CONF_name(CONF_child(sp, 1)), "30:00");
    EXPECT_STREQ(CONF_value(CONF_child(sp, 1)), "0.5");
    EXPECT_STREQ(CONF_name(CONF_child(sp, 2)), "sub");
    EXPECT_EQ(CONF_value(CONF_child(sp, 2)), nullptr);
    // Indexes below 0 or past the last child give null.
    EXPECT_EQ(CONF_child(sp, 3), nullptr);
    EXPECT_EQ(CONF_child(sp, -1), nullptr);
    // The root's name is empty but not null, which separates it from a null node.
    EXPECT_STREQ(CONF_name(tree.t), "");
}

TEST(ConfSet, SetsReplacesClearsAndRefusesBadPaths)
{
    Tree tree;
    // The value comes first, then the parts of the path, then the closing nullptr.
    EXPECT_TRUE(CONF_set_va(tree.t, "5", "Windows", "type:source", "XPos", nullptr));
    EXPECT_STREQ(CONF_lookup(tree.t, "Windows;type:source;XPos"), "5");
    EXPECT_TRUE(CONF_set_va(tree.t, "6", "Windows;type:source", "XPos", nullptr));
    EXPECT_STREQ(CONF_lookup(tree.t, "Windows;type:source;XPos"), "6");
    // Two different spellings of the same path must reach one node, so the second call replaces
    // the value and adds no second child.
    EXPECT_EQ(CONF_num_children(CONF_lookup_tree(tree.t, "Windows;type:source")), 1);
    // Setting null removes the value but keeps the node.
    EXPECT_TRUE(CONF_set(tree.t, "Windows;type:source;XPos", nullptr));
    EXPECT_EQ(CONF_lookup(tree.t, "Windows;type:source;XPos"), nullptr);
    EXPECT_NE(CONF_lookup_tree(tree.t, "Windows;type:source;XPos"), nullptr);
    EXPECT_FALSE(CONF_set(tree.t, "", "x"));
    EXPECT_FALSE(CONF_set(tree.t, nullptr, "x"));
    EXPECT_FALSE(CONF_set(tree.t, "a;;b", "x"));
    EXPECT_FALSE(CONF_set_va(tree.t, "x", "a", "", nullptr));
    // Both refused paths begin with a, so its absence shows that a path is checked as a whole
    // before any node is made.
    EXPECT_EQ(CONF_lookup_tree(tree.t, "a"), nullptr);
}

TEST(ConfBool, StationRule)
{
    struct Case {
        const char *text;
        BOOL expect;
    };
    // A text is true if it starts with T or t, or with a whole number other than zero. "12abc"
    // therefore counts and "0.5" does not, because its leading number is 0. Blanks may come before
    // a number but not before a T, and "yes" is false.
    const Case cases[] = {{"TRUE", TRUE}, {"true", TRUE}, {"T", TRUE},  {"tx", TRUE},
                          {"1", TRUE},    {"-3", TRUE},   {" 7", TRUE}, {"12abc", TRUE},
                          {"FALSE", FALSE}, {"yes", FALSE}, {"0", FALSE}, {"", FALSE},
                          {" true", FALSE}, {"0.5", FALSE}};
    for (const Case &c : cases)
        EXPECT_EQ(CONF_bool(c.text, FALSE), c.expect) << c.text;
    // Without a text the caller's default decides.
    EXPECT_EQ(CONF_bool(nullptr, TRUE), TRUE);
    EXPECT_EQ(CONF_bool(nullptr, FALSE), FALSE);
}

class ConfDefault : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must be an array and not a pointer to a literal, because mkdtemp replaces the X's
        // in place with the name it picked.
        char tmpl[] = "/tmp/kiv2-conf-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(system(("mkdir -p " + dir_ + "/etc").c_str()), 0);
        // The machine running the tests may have a station's variables set. Clearing them keeps
        // its real configuration out of the results.
        unsetenv("KIV2_CONF");
        unsetenv("KIV");
    }
    void TearDown() override
    {
        unsetenv("KIV2_CONF");
        unsetenv("KIV");
        ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0);
    }
    void write(const std::string &path, const std::string &text)
    {
        FILE *fp = fopen(path.c_str(), "w");
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(fp, nullptr);
        fputs(text.c_str(), fp);
        fclose(fp);
    }
    std::string dir_;
};

TEST_F(ConfDefault, NamedFileComesFirstThenTheStationDirectory)
{
    write(dir_ + "/etc/kiv2.conf", "[Global]\nFrom = kiv\n");
    write(dir_ + "/other.conf", "[Global]\nFrom = named\n");
    setenv("KIV", dir_.c_str(), 1);
    CONF_node *t = CONF_get_default();
    EXPECT_STREQ(CONF_lookup(t, "Global;From"), "kiv");
    CONF_free(t);

    setenv("KIV2_CONF", (dir_ + "/other.conf").c_str(), 1);
    t = CONF_get_default();
    EXPECT_STREQ(CONF_lookup(t, "Global;From"), "named");
    CONF_free(t);

    // An empty variable is treated like an unset one, so the search goes on to the station
    // directory.
    setenv("KIV2_CONF", "", 1);
    t = CONF_get_default();
    EXPECT_STREQ(CONF_lookup(t, "Global;From"), "kiv");
    CONF_free(t);
}

TEST_F(ConfDefault, MissingOrBadFileGivesNoTreeAndSaysWhy)
{
    EXPECT_EQ(CONF_get_default(), nullptr);
    EXPECT_STREQ(CONF_error(), "no configuration: neither KIV2_CONF nor KIV is set");

    setenv("KIV", dir_.c_str(), 1);
    EXPECT_EQ(CONF_get_default(), nullptr);
    EXPECT_EQ(std::string(CONF_error()),
              "cannot open configuration " + dir_ + "/etc/kiv2.conf: No such file or directory");

    // The second line has no '='. For a named file the message carries its path in place of
    // "<stream>".
    write(dir_ + "/etc/kiv2.conf", "[Global]\nRemoteHost\n");
    EXPECT_EQ(CONF_get_default(), nullptr);
    EXPECT_EQ(std::string(CONF_error()),
              dir_ + "/etc/kiv2.conf:2: missing '=' after the key");
}

namespace {

// Texts drawn from the characters that matter to the syntax.
std::string random_text(std::mt19937 &rng, bool allow_semicolon)
{
    // The bytes of the two-byte character are drawn one at a time, so broken UTF-8 turns up as
    // well and has to survive unchanged.
    static const std::string chars = "ab Z09_.:;=#[]\"\\\t\n\r\x01\x7f\xc3\xa9 ";
    std::string out;
    int len = int(rng() % 6);
    for (int i = 0; i < len; ++i) {
        char c = chars[rng() % chars.size()];
        // A ';' inside a name would split the path and make a different tree, so names get a
        // harmless letter instead. Values may keep it.
        if (c == ';' && !allow_semicolon)
            c = 'x';
        out.push_back(c);
    }
    return out;
}

} // namespace

TEST(ConfRoundTrip, RandomTreesComeBackWhole)
{
    // The fixed seed gives the same trees on every run, so a failure can be repeated.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        Tree tree;
        int sets = 1 + int(rng() % 12);
        for (int i = 0; i < sets; ++i) {
            std::string path;
            int depth = 1 + int(rng() % 4);
            for (int d = 0; d < depth; ++d) {
                std::string name = random_text(rng, false);
                // CONF_set refuses empty names, and a draw has no characters one time in six, so a
                // plain name stands in.
                path += (d ? ";" : "") + (name.empty() ? std::string("n") : name);
            }
            // About one node in five is set without a value, which must stay distinct from the
            // empty values also drawn.
            bool no_value = rng() % 5 == 0;
            std::string value = random_text(rng, true);
            ASSERT_TRUE(CONF_set(tree.t, path.c_str(), no_value ? nullptr : value.c_str()));
        }
        std::string text = write_text(tree.t);
        Tree back;
        ASSERT_TRUE(load_text(back.t, text)) << CONF_error() << "\n" << text;
        ASSERT_EQ(dump(back.t), dump(tree.t)) << text;
    }
}

TEST(ConfErrors, ArbitraryBytesLoadWholeOrNotAtAll)
{
    std::mt19937 rng(7);
    // The last entry is built by length, since a literal holding just a zero byte would become an
    // empty string. "\\x4" is an escape that lacks its second digit.
    static const std::string fragments[] = {"[", "]", "=", ";", "\"", "\\", "#", "\n", " ",
                                         "a", "b", "\t", "x1", "\\x4", std::string(1, '\0')};
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        int n = int(rng() % 40);
        for (int i = 0; i < n; ++i)
            input += fragments[rng() % (sizeof fragments / sizeof fragments[0])];
        Tree tree;
        ASSERT_TRUE(CONF_set(tree.t, "Kept;key", "old"));
        std::string before = dump(tree.t);
        // A refused input must leave the tree as it was and give a message that names the stream.
        if (!load_text(tree.t, input)) {
            EXPECT_EQ(dump(tree.t), before);
            // Searching backwards from position 0 can only match at the start, so this tests for a
            // prefix.
            EXPECT_EQ(std::string(CONF_error()).rfind("<stream>:", 0), 0u);
            continue;
        }
        Tree back;
        // Whatever was accepted must survive being written and read again, however strange the
        // input was.
        ASSERT_TRUE(load_text(back.t, write_text(tree.t))) << CONF_error();
        EXPECT_EQ(dump(back.t), dump(tree.t));
    }
}
