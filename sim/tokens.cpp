/* The one tokenizer of profiles and control commands. */
#include "tokens.h"

#include "escape.h"

#include <cctype>

namespace {

/* The body of a "text" or /regex/ starting at `i` (the opening character); `i` ends past the
 * closing one. A backslash always takes the next character with it. */
bool delimited(const std::string &line, size_t &i, char close, std::string &body)
{
    body.clear();
    for (++i; i < line.size(); ++i) {
        if (line[i] == close) {
            ++i;
            return true;
        }
        if (line[i] == '\\' && i + 1 < line.size())
            body += line[i++];
        body += line[i];
    }
    return false;
}

} // namespace

bool sim_tokenize(const std::string &line, std::vector<Token> &out, std::string &error)
{
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        if (c == '#')
            return true;
        std::string body;
        if (c == '"' || c == '/') {
            if (!delimited(line, i, c, body)) {
                error = c == '"' ? "text without its closing quote" : "regex without its closing /";
                return false;
            }
            if (c == '/') {
                std::string re;
                for (size_t k = 0; k < body.size(); ++k)
                    if (!(body[k] == '\\' && k + 1 < body.size() && body[k + 1] == '/'))
                        re += body[k];
                out.push_back({Token::Regex, re});
                continue;
            }
            std::string text;
            if (!sim_unescape(body, text, error))
                return false;
            out.push_back({Token::Text, text});
            continue;
        }
        size_t start = i;
        while (i < line.size() && !isspace((unsigned char)line[i]))
            ++i;
        out.push_back({Token::Word, line.substr(start, i - start)});
    }
    return true;
}
