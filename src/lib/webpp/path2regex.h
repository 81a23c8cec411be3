// Route patterns such as /user/:id turned into regular expressions and their named keys.
#ifndef ZELK_LIB_WEBPP_PATH2REGEX_H
#define ZELK_LIB_WEBPP_PATH2REGEX_H

#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

namespace path2regex
{

struct Token
{
    std::string name;      // the literal text, or the parameter's name (unnamed ones count from 0)
    std::string prefix;    // "/" or "." before the parameter, or empty
    std::string delimiter; // the prefix, else "/"
    std::string pattern;   // what the parameter's value must match
    bool optional = false;
    bool repeat = false;
    bool partial = false;
    bool asterisk = false;
    bool is_string = false; // a plain-text piece
};

// "strict" (false), "sensitive" (false) and "end" (true); other keys are ignored.
using Options = std::unordered_map<std::string, bool>;

// The expression that scans patterns, compiled on first use.
std::regex const &PATH_REGEXP();

std::vector<Token> parse(std::string const &pattern);
void tokens_to_keys(std::vector<Token> const &tokens, std::vector<Token> &keys);
// The route text without the leading "^", as tokens_to_regex compiles it.
std::string tokens_to_source(std::vector<Token> const &tokens, Options const &options = {});
// Throws std::regex_error when the route text is not a valid expression.
std::regex tokens_to_regex(std::vector<Token> const &tokens, Options const &options = {});
std::regex path_to_regex(std::string const &pattern, std::vector<Token> &keys, Options const &options = {});
std::regex path_to_regex(std::string const &pattern, Options const &options = {});

// The plain text every target the pattern's expression matches starts with (letters to be
// compared in either case unless "sensitive"): the leading characters of its first piece that
// the expression takes literally. Routing skips an expression whose prefix a target lacks.
std::string literal_prefix(std::string const &pattern, Options const &options = {});

} // namespace path2regex

#endif
