/* Records of a data file: definitions from a program's variable table, checked once so that
 * a format never meets a value of the wrong type, and the text of their lines. */
#include "log_record.h"

#include "avg.h"

#include <cmath>
#include <cstring>

namespace kiv2_log {

namespace {

/* An SFMT buffer that frees itself. */
struct Text {
    SFMT_buffer b = SFMT_BUFFER_INIT;
    Text() = default;
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() { SFMT_destroy(&b); }
    std::string str() const { return SFMT_get_buffer(&b); }
};

/* Skips a '*' conversion at p[0]; 0 when none starts there. Generous on purpose: a form
 * that SFMT prints as it stands then merely leaves its argument unused. */
size_t star_length(const char *p)
{
    size_t i = 1;
    while (p[i] && strchr("-0+ ~@", p[i]))
        ++i;
    while ((p[i] >= '0' && p[i] <= '9') || p[i] == '.')
        ++i;
    return (p[i] == 'f' || p[i] == 'e' || p[i] == 'E') ? i + 1 : 0;
}

/* Reads an ordinary conversion at p[0] == '%' into `info`; its length, 0 when refused. */
size_t percent_length(const char *p, FormatInfo &info)
{
    size_t i = 1;
    if (p[i] == '%')
        return 2;
    while (p[i] && strchr("-+ #0'", p[i]))
        ++i;
    while (p[i] >= '0' && p[i] <= '9')
        ++i;
    if (p[i] == '.')
        for (++i; p[i] >= '0' && p[i] <= '9'; ++i) {
        }
    info.int_bits = 32;
    if (strncmp(p + i, "hh", 2) == 0 || strncmp(p + i, "ll", 2) == 0) {
        info.int_bits = p[i] == 'l' ? 64 : 32;
        i += 2;
    } else if (p[i] && strchr("hljzt", p[i])) {
        info.int_bits = p[i] == 'h' ? 32 : 64;
        ++i;
    }
    char c = p[i];
    if (c && strchr("diouxXc", c))
        info.kind = ValueKind::integer;
    else if (c && strchr("eEfFgGaA", c))
        info.kind = ValueKind::real;
    else if (c == 's' && p[i - 1] != 'l')
        info.kind = ValueKind::text;
    else
        return 0; /* '*' widths, %n, %p, %m, wide texts, long doubles: never in a data file */
    return i + 1;
}

bool is_real_type(LOG_VAR_TYPE t)
{
    return t == LVT_AVG_SHIFTING || t == LVT_AVG_SHIFTING_RUNNING || t == LVT_AVG_FIXED ||
           t == LVT_DOUBLE;
}

bool is_integer_type(LOG_VAR_TYPE t)
{
    return t == LVT_BYTE || t == LVT_WORD || t == LVT_DWORD || t == LVT_QWORD;
}

/* Why a row cannot be written as it stands; "" when it can. */
std::string misfit(const LOG_map_defn &row, const FormatInfo &f)
{
    if (row.map)
        return "";
    if (row.type == LVT_FUNCTION)
        return "type LVT_FUNCTION without a map callback";
    if (!is_real_type(row.type) && !is_integer_type(row.type) && row.type != LVT_PTR)
        return "type " + std::to_string(int(row.type)) + " is not supported";
    if (f.kind == ValueKind::bad)
        return "format \"" + std::string(row.fmt ? row.fmt : "") + "\" is not one conversion";
    if (f.kind == ValueKind::constant)
        return "";
    if (is_real_type(row.type) && f.kind != ValueKind::real)
        return "format \"" + std::string(row.fmt) + "\" does not print a number with a fraction";
    if (is_integer_type(row.type) && f.kind != ValueKind::integer)
        return "format \"" + std::string(row.fmt) + "\" does not print an integer";
    if (row.type == LVT_QWORD && f.int_bits < 64)
        return "format \"" + std::string(row.fmt) + "\" is too narrow for a QWORD";
    if (row.type == LVT_PTR && f.kind != ValueKind::text)
        return "format \"" + std::string(row.fmt) + "\" does not print a text";
    return "";
}

/* The text for no value: the row's own, else the placeholder of a '*' conversion, else an
 * empty field (an ordinary %f would print the missing value as a plausible number). */
std::string missing_text(const LOG_map_defn *row, const FormatInfo &f)
{
    if (row && row->missing)
        return row->missing;
    if (!row || !f.star)
        return "";
    Text t;
    SFMT_altprintf(&t.b, row->fmt, MISSING_VALUE);
    return t.str();
}

/* A header name: one field, so ',', '"' and control characters become '_'. */
std::string header_name(const std::string &name)
{
    std::string out = name;
    for (char &c : out)
        if (c == ',' || c == '"' || (unsigned char)c < 0x20 || c == 0x7f)
            c = '_';
    return out;
}

std::unique_ptr<Variable> make_variable(const std::string &name, const LOG_map_defn *row,
                                        std::vector<std::string> &problems)
{
    auto v = std::make_unique<Variable>();
    v->name = header_name(name);
    v->row = row;
    if (row) {
        v->fmt = row->fmt ? row->fmt : "";
        v->desc = row->desc ? row->desc : "";
        v->format = classify_format(row->fmt);
        std::string why = misfit(*row, v->format);
        v->usable = why.empty();
        if (!v->usable)
            problems.push_back("variable \"" + name + "\": " + why + "; its column stays empty");
    }
    v->missing = missing_text(row, v->format);
    v->def.hdrname = v->name.c_str();
    v->def.fmt = v->fmt.c_str();
    v->def.missing = v->missing.c_str();
    v->def.desc = v->desc.c_str();
    v->def.type = row ? row->type : LVT_END;
    v->def.data = row ? row->data : nullptr;
    v->def.lmd = row;
    return v;
}

const LOG_map_defn *find_row(const LOG_map_defn *table, const std::string &name)
{
    for (const LOG_map_defn *r = table; r && r->type != LVT_END; ++r)
        if (r->name && name == r->name)
            return r;
    return nullptr;
}

std::string key_problem(const char *key)
{
    if (!key || !*key)
        return "a record needs a key";
    if (key[0] == '!')
        return "record key \"" + std::string(key) + "\" must not begin with '!'";
    for (const char *p = key; *p; ++p)
        if (*p == ',' || *p == '"' || (unsigned char)*p < 0x20 || *p == 0x7f)
            return "record key \"" + std::string(key) + "\" holds a character a field cannot";
    return "";
}

std::vector<std::string> split_list(const char *list)
{
    std::vector<std::string> names;
    std::string item;
    for (const char *p = list ? list : "";; ++p) {
        if (*p && *p != ';') {
            item += *p;
            continue;
        }
        size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        if (a != std::string::npos)
            names.push_back(item.substr(a, b - a + 1));
        item.clear();
        if (!*p)
            return names;
    }
}

bool is_missing(double v)
{
    return !std::isfinite(v) || UTIL_is_missing(v);
}

/* A value where a row's data points: read by bytes, since the data may be a member of a
 * packed bus structure on no natural boundary. */
template <class T> T load(const void *data)
{
    T v;
    memcpy(&v, data, sizeof v);
    return v;
}

/* The variable's text from its type; FALSE when it has no value. */
bool typed_value(const Variable &v, Text &out)
{
    const LOG_map_defn &r = *v.row;
    if (!r.data)
        return false;
    if (is_real_type(r.type)) {
        double x = r.type == LVT_AVG_SHIFTING ? AVG_shift_avg((const AVG_shifting *)r.data)
                   : r.type == LVT_AVG_SHIFTING_RUNNING
                       ? AVG_shift_running_avg((const AVG_shifting *)r.data)
                   : r.type == LVT_AVG_FIXED ? AVG_fixed_avg((const AVG_fixed *)r.data)
                                             : load<double>(r.data);
        return !is_missing(x) && SFMT_altprintf(&out.b, r.fmt, x);
    }
    if (r.type == LVT_PTR)
        return SFMT_altprintf(&out.b, r.fmt, (const char *)r.data);
    QWORD n = r.type == LVT_BYTE    ? load<BYTE>(r.data)
              : r.type == LVT_WORD  ? load<WORD>(r.data)
              : r.type == LVT_DWORD ? load<DWORD>(r.data)
                                    : load<QWORD>(r.data);
    if (v.format.int_bits == 64)
        return SFMT_altprintf(&out.b, r.fmt, (unsigned long long)n);
    return SFMT_altprintf(&out.b, r.fmt, (unsigned int)n);
}

std::string value_text(const Variable &v)
{
    if (!v.row || !v.usable)
        return v.missing;
    Text out;
    LOG_record_var_defn_s def = v.def; /* the callback may not change the record */
    bool ok = v.row->map ? v.row->map(v.row->data, &def, &out.b) : typed_value(v, out);
    if (!ok)
        return v.missing;
    std::string text = out.str();
    /* A huge value in a fixed-point format would fill hundreds of digits: no measurement
     * reads so, and no reader expects it. */
    if (v.format.kind == ValueKind::real && text.size() > MAX_NUMBER_FIELD)
        return v.missing;
    return text;
}

std::string variable_header(const Variable &v)
{
    std::string out;
    if (!v.desc.empty())
        out += "!var;" + v.name + ";Description," + csv_field(v.desc) + "\n";
    if (!v.row || !v.row->hdr)
        return out;
    /* A callback that never says "no more" still ends: no variable needs this many lines. */
    for (int n = 0; n < 64; ++n) {
        Text t;
        LOG_record_var_defn_s def = v.def;
        if (!v.row->hdr(v.row->hdr_data, n, &def, &t.b))
            break;
        std::string line = one_line(t.str());
        if (!line.empty())
            out += line + "\n";
    }
    return out;
}

} // namespace

FormatInfo classify_format(const char *fmt)
{
    FormatInfo info;
    int conversions = 0;
    for (const char *p = fmt ? fmt : ""; *p;) {
        size_t n = 1;
        FormatInfo one;
        if (*p == '*' && p[1] == '*') {
            n = 2;
        } else if (*p == '*' && (n = star_length(p)) != 0) {
            one.kind = ValueKind::real;
            one.star = true;
        } else if (*p == '%') {
            n = percent_length(p, one);
            if (n == 0)
                return FormatInfo{ValueKind::bad};
        } else {
            n = 1;
        }
        if (one.kind != ValueKind::constant) {
            info = one;
            ++conversions;
        }
        p += n;
    }
    if (conversions > 1)
        info.kind = ValueKind::bad;
    return info;
}

std::unique_ptr<Record> make_record(const char *key, const char *varlist, const LOG_map_defn *table,
                                    bool keep_undefined, std::vector<std::string> &problems)
{
    std::string why = key_problem(key);
    if (!why.empty()) {
        problems.push_back(why);
        return nullptr;
    }
    auto rec = std::make_unique<Record>();
    rec->key = key;
    for (const std::string &name : split_list(varlist)) {
        if (name == "*") {
            for (const LOG_map_defn *r = table; r && r->type != LVT_END; ++r)
                if (r->name)
                    rec->vars.push_back(make_variable(r->name, r, problems));
            continue;
        }
        const LOG_map_defn *row = find_row(table, name);
        if (!row)
            problems.push_back("record \"" + rec->key + "\": no variable \"" + name + "\"" +
                               (keep_undefined ? "; its column stays empty" : "; left out"));
        if (row || keep_undefined)
            rec->vars.push_back(make_variable(name, row, problems));
    }
    return rec;
}

std::string record_line(const Record &rec, FTIME t)
{
    std::string line = rec.key + "," + utc_text(t);
    for (const auto &v : rec.vars)
        line += "," + csv_field(value_text(*v));
    return line + "\n";
}

std::string record_header(const Record &rec, std::set<std::string> &described)
{
    std::string out = "!row;" + rec.key + ",Time";
    for (const auto &v : rec.vars)
        out += "," + v->name;
    out += "\n";
    for (const auto &v : rec.vars)
        if (described.insert(v->name).second)
            out += variable_header(*v);
    return out;
}

std::string csv_field(std::string_view text)
{
    std::string out = one_line(text);
    if (out.find_first_of(",\"") == std::string::npos)
        return out;
    std::string quoted = "\"";
    for (char c : out) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string one_line(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}

std::string utc_text(FTIME t)
{
    if (!(t >= 0.0 && t < 253402300800.0)) { /* also NaN */
        char raw[64];
        snprintf(raw, sizeof raw, "%.3f", t);
        return raw;
    }
    long long ms = llround(t * 1000.0);
    time_t secs = time_t(ms / 1000);
    struct tm tm;
    gmtime_r(&secs, &tm);
    char text[40];
    size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    if (ms % 1000)
        snprintf(text + n, sizeof text - n, ".%03dZ", int(ms % 1000));
    else
        snprintf(text + n, sizeof text - n, "Z");
    return text;
}

} // namespace kiv2_log
