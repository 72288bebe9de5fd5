/* CONF writer: puts a tree into the file syntax so that the reader gives back the same tree.
 * Top-level nodes with children become sections; every node with a value becomes one line,
 * in the tree's order, so that reading makes the nodes in the same order. A node with neither
 * value nor children is written as a section header of its own, which makes it. */
#include "conf_node.h"

#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

bool name_needs_quotes(const std::string &name)
{
    // A name at the start of the file must not read back as a byte order mark.
    if (name.empty() || is_blank(name.front()) || is_blank(name.back()) ||
        name.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return true;
    for (unsigned char c : name)
        if (is_control(c) || strchr("\"[]=#;\\", c))
            return true;
    return false;
}

bool value_needs_quotes(const std::string &value)
{
    if (value.empty() || is_blank(value.front()) || is_blank(value.back()) ||
        value.front() == '"')
        return true;
    for (unsigned char c : value)
        if (is_control(c))
            return true;
    return false;
}

std::string quote(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (is_control(c)) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string name_text(const std::string &name)
{
    return name_needs_quotes(name) ? quote(name) : name;
}

std::string path_text(const std::vector<std::string> &levels)
{
    std::string out;
    for (const std::string &name : levels) {
        if (!out.empty())
            out += ';';
        out += name_text(name);
    }
    return out;
}

class Writer {
public:
    explicit Writer(FILE *fp) : fp_(fp) {}

    void top_level(const CONF_node_s &node)
    {
        std::vector<std::string> own{node.name};
        if (node.has_value) {
            enter({});
            line(own, node.value);
        }
        if (!node.children.empty() || !node.has_value)
            enter(own, true);
        std::vector<std::string> relative;
        subtree(node, own, relative);
    }

private:
    void subtree(const CONF_node_s &node, const std::vector<std::string> &section,
                 std::vector<std::string> &relative)
    {
        for (const auto &child : node.children) {
            relative.push_back(child->name);
            if (child->has_value) {
                enter(section);
                line(relative, child->value);
            } else if (child->children.empty()) {
                std::vector<std::string> own = section;
                own.insert(own.end(), relative.begin(), relative.end());
                enter(own, true);
            }
            subtree(*child, section, relative);
            relative.pop_back();
        }
    }

    /* Makes `section` the current one; `force` writes the header even when it already is
     * (a header of its own is what makes an empty node). */
    void enter(const std::vector<std::string> &section, bool force = false)
    {
        if (section == current_ && !force)
            return;
        if (started_)
            fputc('\n', fp_);
        fprintf(fp_, "[%s]\n", path_text(section).c_str());
        current_ = section;
        started_ = true;
    }

    void line(const std::vector<std::string> &key, const std::string &value)
    {
        fprintf(fp_, "%s = %s\n", path_text(key).c_str(),
                (value_needs_quotes(value) ? quote(value) : value).c_str());
        started_ = true;
    }

    FILE *fp_;
    std::vector<std::string> current_;
    bool started_ = false;
};

} // namespace

BOOL CONF_write(const CONF_node *tree, FILE *fp)
{
    if (!tree || !fp)
        return FALSE;
    try {
        Writer writer(fp);
        for (const auto &child : tree->children)
            writer.top_level(*child);
    } catch (const std::exception &) {
        return FALSE;
    }
    return fflush(fp) == 0 && !ferror(fp) ? TRUE : FALSE;
}
