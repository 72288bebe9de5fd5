/* Template parsing and rendering. Placeholders:
 *   {name} {name:%05.2f}   a value (counters step after use, randoms draw anew)
 *   {$1}                   a capture group of the rule's regex
 *   {utc:%H%M%S}           the library clock's UTC time through strftime
 *   {sum:xor8} {sum:sum8}  a checksum of the line so far, two hexadecimal digits: xor8 of the
 *                          bytes after the last '$' (a '*' just before it left out, as NMEA
 *                          has it), sum8 the byte sum of the whole line so far
 *   {sum:stx}              the sum of the bytes after the last STX (0x02), each taken as a
 *                          signed byte, in hexadecimal and not cut to a byte (Lasair blocks)
 *   {{                     a literal '{' */
#include "template.h"

#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>

// Reply templates are split once into a list of pieces and then rendered from that list for each
// reply. Parsing checks each name, checksum kind and number format, so rendering reports no
// errors. Rendering walks the pieces in order and appends to one string, which is why a checksum
// covers just what stands before it. Values are looked up by name in the caller's map at each
// rendering, so counter steps and newly set texts carry over from one reply to the next.
bool sim_valid_number_format(const std::string &format)
{
    // The whole text must match, so "%5d" passes while "%s", "%*d" and "%ld" are refused: snprintf
    // gets exactly one number, and a length modifier can still be inserted.
    static const std::regex one_number("%[-+ 0#]*[0-9]{0,3}(\\.[0-9]{1,3})?[diouxXeEfFgG]");
    return std::regex_match(format, one_number);
}

// The format must be non-empty and already checked. Integer conversions get "ll" before their last
// letter to match the long long argument: "%05d" with 2.6 becomes "%05lld" and gives "00003".
// Results over 127 characters are cut.
std::string sim_format_number(const std::string &format, double v)
{
    char out[128];
    char conv = format.back();
    if (std::string("diouxX").find(conv) != std::string::npos) {
        std::string f = format.substr(0, format.size() - 1) + "ll" + conv;
        snprintf(out, sizeof out, f.c_str(), (long long)std::llround(v));
    } else {
        snprintf(out, sizeof out, format.c_str(), v);
    }
    return out;
}

namespace {

std::string value_text(SimValue &v, const std::string &format, std::mt19937 &rng)
{
    double number = 0;
    switch (v.kind) {
    case SimValue::Fixed:
        // Without a format the text goes out untouched, so it need not be a number; with one, text
        // that is no number counts as 0.
        if (format.empty())
            return v.text;
        number = strtod(v.text.c_str(), nullptr);
        break;
    case SimValue::Counter:
        number = v.number;
        // `v` refers to the caller's entry, so two uses in one template step twice: from 5 with
        // step 2 they give 5, then 7.
        v.number += v.step;
        break;
    case SimValue::Random:
        number = std::uniform_real_distribution<double>(v.lo, v.hi)(rng);
        break;
    }
    return sim_format_number(format.empty() ? "%g" : format, number);
}

// `bad` spoils the result predictably: stx comes out one too high, the other kinds with all eight
// bits flipped.
std::string checksum(const std::string &kind, const std::string &line, bool bad)
{
    unsigned sum = 0;
    if (kind == "stx") {
        size_t stx = line.rfind('\x02');
        long total = 0;
        // Without an STX the whole line counts. Bytes 0x41 0xFF after it give 65 - 1 = 64, written
        // "40".
        for (size_t i = stx == std::string::npos ? 0 : stx + 1; i < line.size(); ++i)
            total += (signed char)line[i];
        char out[24];
        snprintf(out, sizeof out, "%lX", (unsigned long)(total + (bad ? 1 : 0)));
        return out;
    }
    if (kind == "xor8") {
        size_t dollar = line.rfind('$');
        size_t from = dollar == std::string::npos ? 0 : dollar + 1;
        // For "$AB*" the range is 1 to 3, so 0x41 ^ 0x42 gives "03", or "FC" when spoiled.
        size_t to = line.size() - (!line.empty() && line.back() == '*' ? 1 : 0);
        for (size_t i = from; i < to; ++i)
            sum ^= (unsigned char)line[i];
    } else {
        for (unsigned char c : line)
            sum += c;
    }
    char out[8];
    snprintf(out, sizeof out, "%02X", (sum ^ (bad ? 0xFF : 0)) & 0xFF);
    return out;
}

std::string utc_text(const std::string &format)
{
    time_t t = (time_t)UTIL_ftime();
    struct tm tm;
    gmtime_r(&t, &tm);
    char out[128];
    size_t n = strftime(out, sizeof out, format.c_str(), &tm);
    // strftime returns 0 when the result does not fit, leaving the buffer unspecified; taking the
    // length from `n` then gives an empty text.
    return std::string(out, n);
}

} // namespace

bool Template::parse_placeholder(const std::string &inner, const SimValues &values,
                                 std::string &error)
{
    // Only the first colon divides, so "utc:%H:%M" keeps "%H:%M" whole as its tail.
    size_t colon = inner.find(':');
    std::string head = inner.substr(0, colon);
    std::string tail = colon == std::string::npos ? "" : inner.substr(colon + 1);
    Piece p;
    if (!head.empty() && head[0] == '$') {
        p.kind = Piece::Capture;
        p.index = atoi(head.c_str() + 1);
        if (head.size() < 2 || head.find_first_not_of("0123456789", 1) != std::string::npos) {
            error = "bad capture {" + inner + "}";
            return false;
        }
    } else if (head == "sum") {
        p.kind = Piece::Checksum;
        p.text = tail;
        if (tail != "xor8" && tail != "sum8" && tail != "stx") {
            error = "unknown checksum {" + inner + "} (xor8, sum8 or stx)";
            return false;
        }
    } else if (head == "utc") {
        p.kind = Piece::Utc;
        p.text = tail.empty() ? "%H:%M:%S" : tail;
    } else {
        p.kind = Piece::Value;
        p.text = head;
        p.format = tail;
        if (!values.count(head)) {
            error = "unknown value {" + head + "}";
            return false;
        }
        if (!tail.empty() && !sim_valid_number_format(tail)) {
            error = "bad number format in {" + inner + "}";
            return false;
        }
    }
    pieces_.push_back(p);
    return true;
}

// The old pieces go first, so a failed parse leaves only those read before the error.
bool Template::parse(const std::string &text, const SimValues &values, std::string &error)
{
    pieces_.clear();
    std::string literal;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            literal += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        size_t close = text.find('}', i);
        if (close == std::string::npos) {
            error = "placeholder without its closing }";
            return false;
        }
        // The literal gathered so far must go in before the placeholder's piece to keep the order
        // of the text.
        if (!literal.empty())
            pieces_.push_back({Piece::Literal, literal, "", 0});
        literal.clear();
        if (!parse_placeholder(text.substr(i + 1, close - i - 1), values, error))
            return false;
        // In "V={v}" the brace is at 2 and `close` at 4, so "v" is passed on and the loop resumes
        // at 5.
        i = close;
    }
    if (!literal.empty())
        pieces_.push_back({Piece::Literal, literal, "", 0});
    return true;
}

std::string Template::render(RenderContext &ctx) const
{
    std::string out;
    for (const Piece &p : pieces_) {
        switch (p.kind) {
        case Piece::Literal:
            out += p.text;
            break;
        case Piece::Value:
            out += value_text(ctx.values[p.text], p.format, ctx.rng);
            break;
        case Piece::Capture:
            // A missing capture list or an index past its end adds nothing.
            if (ctx.captures && (size_t)p.index < ctx.captures->size())
                out += (*ctx.captures)[p.index];
            break;
        case Piece::Checksum:
            out += checksum(p.text, out, ctx.bad_checksums);
            break;
        case Piece::Utc:
            out += utc_text(p.text);
            break;
        }
    }
    return out;
}
