/* CONF reader: the file syntax of the configuration tree (sections, `key = value`, quoting).
 * A file is read whole into a scratch tree and joins the caller's tree only when it is
 * entirely good, so an error never leaves a tree half loaded. */
#include "conf_node.h"

#include <cerrno>
#include <cstring>

namespace {

/* Longest line taken, without its line end; a longer one is refused, never cut. */
constexpr size_t MAX_LINE = 65536;

/* A syntax error: what is wrong; the reader adds the source and line. */
struct SyntaxError {
    std::string what;
};

[[noreturn]] void fail(std::string what)
{
    throw SyntaxError{std::move(what)};
}

std::string byte_text(unsigned char c)
{
    char buf[8];
    snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

/* Reads one line into `line`; false at the end of the input. */
bool read_line(FILE *fp, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = getc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= MAX_LINE)
            fail("line longer than " + std::to_string(MAX_LINE) + " bytes");
        line.push_back(char(c));
    }
    if (ferror(fp))
        fail(std::string("read error: ") + strerror(errno));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

/* Text files only: a NUL or a control character other than tab means binary input. */
void check_bytes(const std::string &line)
{
    for (char ch : line) {
        unsigned char c = (unsigned char)ch;
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            fail("unexpected byte " + byte_text(c));
    }
}

class LineParser {
public:
    explicit LineParser(const std::string &text) : s_(text) {}

    void skip_blanks()
    {
        while (pos_ < s_.size() && is_blank(s_[pos_]))
            ++pos_;
    }
    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }
    void advance() { ++pos_; }

    /* Path levels up to `stop` (not taken); none when `stop` comes first. */
    std::vector<std::string> path(char stop)
    {
        std::vector<std::string> levels;
        skip_blanks();
        if (peek() == stop)
            return levels;
        for (;;) {
            levels.push_back(name(stop));
            if (peek() != ';')
                return levels;
            advance();
        }
    }

    /* The value: the rest of the line trimmed, or one quoted text. */
    std::string value()
    {
        skip_blanks();
        if (peek() != '"') {
            size_t end = s_.size();
            while (end > pos_ && is_blank(s_[end - 1]))
                --end;
            return s_.substr(pos_, end - pos_);
        }
        std::string text = quoted();
        skip_blanks();
        if (!at_end())
            fail("text after the closing quote");
        return text;
    }

private:
    std::string name(char stop)
    {
        skip_blanks();
        std::string text;
        if (peek() == '"') {
            text = quoted();
            if (text.find(';') != std::string::npos)
                fail("';' inside a quoted name");
        } else {
            while (!at_end() && peek() != ';' && peek() != stop) {
                char c = peek();
                if (c == '"' || c == '[' || c == ']' || c == '=')
                    fail(std::string("unexpected '") + c + "' in a name");
                text.push_back(c);
                advance();
            }
            while (!text.empty() && is_blank(text.back()))
                text.pop_back();
        }
        if (text.empty())
            fail("empty name in a path");
        skip_blanks();
        return text;
    }

    std::string quoted()
    {
        advance();
        std::string text;
        for (;;) {
            if (at_end())
                fail("unterminated quoted text");
            char c = peek();
            advance();
            if (c == '"')
                return text;
            text.push_back(c == '\\' ? escape() : c);
        }
    }

    char escape()
    {
        if (at_end())
            fail("unterminated quoted text");
        char c = peek();
        advance();
        switch (c) {
        case '\\': return '\\';
        case '"': return '"';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case 'x': return hex_escape();
        default: fail(std::string("unknown escape '\\") + c + "'");
        }
    }

    char hex_escape()
    {
        int v = 0;
        for (int i = 0; i < 2; ++i) {
            char c = peek();
            int d = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0)
                fail("'\\x' needs two hex digits");
            v = v * 16 + d;
            advance();
        }
        if (v == 0)
            fail("'\\x00' is not allowed");
        return char(v);
    }

    const std::string &s_;
    size_t pos_ = 0;
};

struct Reader {
    CONF_node_s scratch;
    std::vector<std::string> section;

    void header(LineParser &lp)
    {
        lp.advance();
        std::vector<std::string> levels = lp.path(']');
        if (lp.peek() != ']')
            fail("missing ']' in a section header");
        lp.advance();
        lp.skip_blanks();
        if (!lp.at_end())
            fail("text after ']'");
        check_depth(levels.size());
        section = levels;
        conf::make_path(&scratch, section);
    }

    void assignment(LineParser &lp)
    {
        std::vector<std::string> levels = lp.path('=');
        if (levels.empty())
            fail("empty key");
        if (lp.peek() != '=')
            fail("missing '=' after the key");
        lp.advance();
        std::string value = lp.value();
        check_depth(section.size() + levels.size());
        CONF_node_s *node = conf::make_path(conf::make_path(&scratch, section), levels);
        node->has_value = true;
        node->value = std::move(value);
    }

    void line(const std::string &text)
    {
        check_bytes(text);
        LineParser lp(text);
        lp.skip_blanks();
        if (lp.at_end() || lp.peek() == '#')
            return;
        if (lp.peek() == '[')
            header(lp);
        else
            assignment(lp);
    }

    static void check_depth(size_t depth)
    {
        if (depth > conf::MAX_DEPTH)
            fail("path deeper than " + std::to_string(conf::MAX_DEPTH) + " levels");
    }
};

/* A byte order mark that some editors put at the start of a text file is not content. */
void drop_bom(std::string &line)
{
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3);
}

} // namespace

BOOL CONF_load_named(CONF_node *tree, FILE *fp, const char *source_name)
{
    if (!source_name)
        source_name = "<stream>";
    if (!tree || !fp) {
        conf::report_error(std::string(source_name) + ": no tree or no file to read");
        return FALSE;
    }
    long line_no = 0;
    try {
        Reader reader;
        std::string text;
        while (++line_no, read_line(fp, text)) {
            if (line_no == 1)
                drop_bom(text);
            reader.line(text);
        }
        conf::merge(tree, &reader.scratch);
        return TRUE;
    } catch (const SyntaxError &e) {
        conf::report_error(std::string(source_name) + ":" + std::to_string(line_no) + ": " +
                           e.what);
    } catch (const std::exception &) {
        conf::report_error(std::string(source_name) + ": out of memory");
    }
    return FALSE;
}

BOOL CONF_load(CONF_node *tree, FILE *fp)
{
    return CONF_load_named(tree, fp, "<stream>");
}
