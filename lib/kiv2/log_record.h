/* Records of a data file: their definition from a program's variable table and the text of
 * their lines and header lines. Library-internal; programs use the LOG_ calls of log.h. */
#ifndef KIV2_LOG_RECORD_H
#define KIV2_LOG_RECORD_H

#include "log.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kiv2_log {

/* What the one conversion of a format prints. */
enum class ValueKind { constant, real, integer, text, bad };

struct FormatInfo {
    ValueKind kind = ValueKind::constant;
    bool star = false; /* a '*' conversion (with its placeholder for no value) */
    int int_bits = 32; /* width of the argument an integer conversion takes: 32 or 64 */
};

/* Reads a format as SFMT_altprintf does: at most one conversion, of which kind. */
FormatInfo classify_format(const char *fmt);

/* One column of a record. */
struct Variable {
    std::string name, fmt, missing, desc;
    const LOG_map_defn *row = nullptr; /* NULL: a name the table lacks */
    FormatInfo format;
    bool usable = false; /* the row's type and format fit together */
    LOG_record_var_defn_s def{};
};

struct Record {
    std::string key;
    std::vector<std::unique_ptr<Variable>> vars;
};

/* Builds a record; a bad key gives NULL. Every problem (bad key, unknown name, a type and a
 * format that do not fit) adds one line to `problems`. */
std::unique_ptr<Record> make_record(const char *key, const char *varlist, const LOG_map_defn *table,
                                    bool keep_undefined, std::vector<std::string> &problems);

/* The longest field of a number; a value that would print longer is written as missing. */
constexpr size_t MAX_NUMBER_FIELD = 40;

/* The record's line stamped `t`, newline included. */
std::string record_line(const Record &rec, FTIME t);
/* The record's column line, then one description line and the header callback's lines for
 * each variable whose name is not yet in `described` (which it then joins). */
std::string record_header(const Record &rec, std::set<std::string> &described);

/* A field as a spreadsheet reads it: quoted (with doubled quotes) when it holds ',' or '"';
 * control characters become blanks so that a line stays one line. */
std::string csv_field(std::string_view text);
/* The text with its control characters made blanks, so that it stays one line. */
std::string one_line(std::string_view text);
/* "2026-12-21T10:00:00Z", with milliseconds when the time has a fraction; a time that is no
 * date between the years 1970 and 9999 is written as its number of seconds. */
std::string utc_text(FTIME t);

} // namespace kiv2_log

#endif
