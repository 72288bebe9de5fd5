/* The external programs' line form: header and message lines for a child, and the parser of
 * the lines a child writes. A line is refused whole or taken whole; never in part. */
#include "external_line.h"

#include <cstdio>

namespace {

/* Control characters shown as escapes ("\x1b", "\x00"), so that a report can neither drive
 * the terminal it is read on nor be cut short by a zero byte. */
std::string shown_escaped(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out += char(c);
            continue;
        }
        char esc[8];
        snprintf(esc, sizeof esc, "\\x%02x", c);
        out += esc;
    }
    return out;
}

/* A line quoted in a report: whole when short, else its start and its length, so that a
 * flood of long lines cannot flood the program's own log. */
std::string quoted(std::string_view line)
{
    const size_t shown = 200;
    if (line.size() <= shown)
        return shown_escaped(line);
    return shown_escaped(line.substr(0, shown)) + "... (" + std::to_string(line.size()) +
           " bytes)";
}

BOOL refuse(std::string &error, std::string_view line, const char *reason = nullptr)
{
    error = "Error parsing message: " + quoted(line);
    if (reason)
        error += std::string(": ") + reason;
    return FALSE;
}

/* A flags field: hexadecimal digits, "0x" or "0X" before them allowed, at most 32 bits. */
bool parse_flags(std::string_view text, DWORD *flags)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + (unsigned)digit;
        if (value > 0xFFFFFFFFull)
            return false;
    }
    *flags = (DWORD)value;
    return true;
}

/* The field of `line` that starts at `from` and ends before the next ',' (or the end);
 * `next` becomes the position after that ',' or npos when the field was the last. */
std::string_view field(std::string_view line, size_t from, size_t *next)
{
    size_t comma = line.find(',', from);
    *next = comma == std::string_view::npos ? comma : comma + 1;
    return line.substr(from, comma == std::string_view::npos ? comma : comma - from);
}

BOOL parse_values(std::string_view line, std::string_view values, EXTERNAL_line_msg *out,
                  std::string &error)
{
    const char *ds_name = out->msg->ds_tie;
    const NETDSD_entry *ds = NETPACK_find_ds(ds_name);
    if (!ds) {
        error = std::string("Error on structure lookup, message type ") + out->msg->name +
                ", structure " + ds_name + ", from: " + quoted(line);
        return FALSE;
    }
    out->data.assign(ds->total_size, 0);
    std::string why;
    if (!NETPACK_parse_ds_tabular(out->data.data(), ds->name, ds->total_size,
                                  std::string(values).c_str(), &why))
        return refuse(error, line, why.c_str());
    out->ds_name = ds->name;
    return TRUE;
}

BOOL parse(std::string_view line, EXTERNAL_line_msg *out, std::string &error)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.empty())
        return refuse(error, line);
    if (line.find('\0') != std::string_view::npos)
        return refuse(error, line, "the line holds a zero byte");
    size_t next;
    std::string name(field(line, 0, &next));
    out->msg = NETPACK_find_msg_by_name(name.c_str());
    if (!out->msg) {
        error = "Unable to find message " + quoted(name) + ", from string: " + quoted(line);
        return FALSE;
    }
    if (next == std::string_view::npos)
        return refuse(error, line);
    field(line, next, &next); /* the source: the message goes out under the program's name */
    if (next == std::string_view::npos)
        return refuse(error, line);
    std::string_view dest = field(line, next, &next);
    if (next == std::string_view::npos)
        return refuse(error, line);
    std::string_view flags_text = field(line, next, &next);
    if (flags_text.empty())
        return refuse(error, line);
    if (!parse_flags(flags_text, &out->flags))
        return refuse(error, line, "the flags are not a hexadecimal number of 32 bits");
    std::string why;
    if (!NETPACK_parse_text(dest, out->dest, &why))
        return refuse(error, line, ("the destination: " + why).c_str());
    if (out->dest.size() > EXTERNAL_MAX_BUS_NAME)
        return refuse(error, line, "the destination is longer than 31 characters");
    if (out->dest.empty())
        out->flags |= 1;
    out->data.clear();
    out->ds_name = nullptr;
    if (!*out->msg->ds_tie)
        return TRUE; /* fields after the flags are ignored for a type without data */
    std::string_view values = next == std::string_view::npos ? "" : line.substr(next);
    return parse_values(line, values, out, error);
}

} // namespace

BOOL EXTERNAL_format_header(const NETMSG_entry *msg, std::string &out)
{
    out = std::string(msg->name) + ",SOURCE,DESTINATION,FLAGS";
    if (!*msg->ds_tie)
        return TRUE;
    if (!NETPACK_find_ds(msg->ds_tie))
        return FALSE;
    out += ',';
    return NETPACK_format_tabular_header(msg->ds_tie, "", out);
}

BOOL EXTERNAL_format_message(const NETMSG_entry *msg, const char *src, const char *dest,
                             DWORD flags, const NETDSD_entry *dsd, const void *data,
                             std::string &out)
{
    char flags_text[16];
    snprintf(flags_text, sizeof flags_text, "0x%08X", (unsigned)flags);
    /* The bus names are escaped like texts, so a name can never shift the columns. */
    out = std::string(msg->name) + ',';
    NETPACK_format_text(src ? src : "", out);
    out += ',';
    NETPACK_format_text(dest ? dest : "", out);
    out += std::string(",") + flags_text;
    if (!data || !dsd || dsd->total_size == 0 || !dsd->name || !*dsd->name)
        return TRUE;
    out += ',';
    return NETPACK_format_ds_tabular(data, dsd->name, dsd->total_size, out);
}

BOOL EXTERNAL_parse_line(std::string_view line, EXTERNAL_line_msg *out, std::string &error)
{
    try {
        return parse(line, out, error);
    } catch (...) {
        error.clear(); /* the caller reports the line as dropped for want of memory */
        return FALSE;
    }
}
