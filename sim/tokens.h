/* Splitting a profile line or a control command into words, quoted texts and /regexes/. */
#ifndef SIM_TOKENS_H
#define SIM_TOKENS_H

#include <string>
#include <vector>

struct Token {
    enum Kind { Word, Text, Regex } kind;
    std::string text; /* a Text is unescaped; a Regex keeps its escapes for the regex engine */
};

/* '#' outside a text starts a comment. FALSE with `error` set for an unclosed text or regex
 * or a bad escape. */
bool sim_tokenize(const std::string &line, std::vector<Token> &out, std::string &error);

#endif
