/* Reply templates: literal bytes with {placeholders} for values, regex captures, UTC times
 * and checksums, checked when the profile is read and rendered for each reply. */
#ifndef SIM_TEMPLATE_H
#define SIM_TEMPLATE_H

#include <map>
#include <random>
#include <string>
#include <vector>

/* A value a template can name: fixed (a test may set it), a counter, or random in a range. */
struct SimValue {
    enum Kind { Fixed, Counter, Random } kind = Fixed;
    std::string text;       /* Fixed */
    double number = 0;      /* Counter: the next value */
    double step = 1;        /* Counter */
    double lo = 0, hi = 1;  /* Random */
};
using SimValues = std::map<std::string, SimValue>;

struct RenderContext {
    SimValues &values;
    std::mt19937 &rng;
    const std::vector<std::string> *captures; /* of the rule that matched, or none */
    bool bad_checksums;                       /* the badsum fault */
};

class Template {
public:
    /* FALSE with `error` set for an unknown value, a bad format or an unclosed brace. */
    bool parse(const std::string &text, const SimValues &values, std::string &error);
    std::string render(RenderContext &ctx) const;

private:
    struct Piece {
        enum Kind { Literal, Value, Capture, Checksum, Utc } kind;
        std::string text; /* literal bytes, value name, checksum kind or strftime format */
        std::string format;
        int index = 0;
    };
    bool parse_placeholder(const std::string &inner, const SimValues &values, std::string &error);
    std::vector<Piece> pieces_;
};

/* A printf format with one numeric conversion and nothing else, such as "%05.2f" or "%d". */
bool sim_valid_number_format(const std::string &format);
/* A number in such a format (integer conversions take it rounded). */
std::string sim_format_number(const std::string &format, double v);

#endif
