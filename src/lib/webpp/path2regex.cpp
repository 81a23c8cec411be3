#include "path2regex.h"

#include <string_view>

namespace path2regex
{

namespace
{

bool option(Options const &options, char const *name, bool fallback)
{
    auto const found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

} // namespace

std::regex const &PATH_REGEXP()
{
    static std::regex const expression(
        "((\\\\.)|(([\\/"
        ".])?(?:(?:\\:(\\w+)(?:\\(((?:\\\\.|[^\\\\()])+)\\))?|\\(((?:\\\\.|[^\\\\()])+)\\))([+*?])?|(\\*))))",
        std::regex::ECMAScript);
    return expression;
}

std::vector<Token> parse(std::string const &pattern)
{
    std::vector<Token> tokens;
    if (pattern.empty())
        return tokens;
    std::string pending;
    unsigned unnamed = 0;
    std::size_t position = 0;
    auto const emit_text = [&]
    {
        if (!pending.empty())
        {
            Token text;
            text.name = std::move(pending);
            text.is_string = true;
            tokens.push_back(std::move(text));
            pending.clear();
        }
    };
    for (auto it = std::sregex_iterator(pattern.begin(), pattern.end(), PATH_REGEXP()); it != std::sregex_iterator();
         ++it)
    {
        std::smatch const &match = *it;
        std::size_t const offset = std::size_t(match.position(0));
        pending.append(pattern, position, offset - position);
        position = offset + std::size_t(match.length(0));
        if (match[2].matched)
        {
            pending += match.str(2).substr(1);
            continue;
        }
        emit_text();
        Token token;
        token.prefix = match.str(4);
        token.delimiter = token.prefix.empty() ? "/" : token.prefix;
        std::string const modifier = match.str(8);
        if (match[5].matched)
            token.name = match.str(5);
        else
            token.name = std::to_string(unnamed++);
        token.repeat = modifier == "+" || modifier == "*";
        token.optional = modifier == "?" || modifier == "*";
        token.partial = !token.prefix.empty() && position < pattern.size() &&
                        pattern.compare(position, token.prefix.size(), token.prefix) != 0;
        token.asterisk = match[9].matched;
        if (match.length(6) != 0)
            token.pattern = match.str(6);
        else if (match.length(7) != 0)
            token.pattern = match.str(7);
        else if (token.asterisk)
            token.pattern = ".*";
        else
            token.pattern = "[^" + token.delimiter + "]+?";
        tokens.push_back(std::move(token));
    }
    pending.append(pattern, position, std::string::npos);
    emit_text();
    return tokens;
}

void tokens_to_keys(std::vector<Token> const &tokens, std::vector<Token> &keys)
{
    for (Token const &token : tokens)
        if (!token.is_string)
            keys.push_back(token);
}

std::string tokens_to_source(std::vector<Token> const &tokens, Options const &options)
{
    if (tokens.empty())
        return {};
    bool const strict = option(options, "strict", false);
    bool const end = option(options, "end", true);
    Token const &last = tokens.back();
    static std::regex const slash_end("(.*\\/$)", std::regex::ECMAScript);
    bool const ends_with_slash = last.is_string && std::regex_match(last.name, slash_end);

    std::string route;
    for (Token const &token : tokens)
    {
        if (token.is_string)
        {
            route += token.name;
            continue;
        }
        std::string capture = "(?:" + token.pattern + ")";
        if (token.repeat)
            capture += "(?:" + token.prefix + capture + ")*";
        if (token.optional)
        {
            if (!token.partial)
                route += "(?:" + token.prefix + "(" + capture + "))?";
            else
                route += token.prefix + "(" + capture + ")?";
        }
        else
            route += token.prefix + "(" + capture + ")";
    }
    if (!strict)
    {
        if (ends_with_slash)
            route.pop_back();
        route += "(?:\\/(?=$))?";
    }
    if (end)
        route += "$";
    else if (!(strict && ends_with_slash))
        route += "(?=\\/|$)";
    return route;
}

std::regex tokens_to_regex(std::vector<Token> const &tokens, Options const &options)
{
    if (tokens.empty())
        return std::regex("", std::regex::ECMAScript);
    auto flags = std::regex::ECMAScript;
    if (!option(options, "sensitive", false))
        flags |= std::regex::icase;
    return std::regex("^" + tokens_to_source(tokens, options), flags);
}

std::regex path_to_regex(std::string const &pattern, std::vector<Token> &keys, Options const &options)
{
    std::vector<Token> const tokens = parse(pattern);
    std::regex result = tokens_to_regex(tokens, options);
    tokens_to_keys(tokens, keys);
    return result;
}

std::regex path_to_regex(std::string const &pattern, Options const &options)
{
    return tokens_to_regex(parse(pattern), options);
}

std::string literal_prefix(std::string const &pattern, Options const &options)
{
    std::vector<Token> const tokens = parse(pattern);
    if (tokens.empty() || !tokens.front().is_string)
        return {};
    // A "|" in plain text may split the whole expression into alternatives.
    for (Token const &token : tokens)
        if (token.is_string && (token.name.find('|') != std::string::npos))
            return {};
    // Plain text goes into the expression as it stands, so only characters that stand for
    // themselves there count (ASCII, which either-case comparison treats alike everywhere).
    std::string const &text = tokens.front().name;
    std::size_t length = 0;
    while (length < text.size())
    {
        unsigned char const c = static_cast<unsigned char>(text[length]);
        bool const literal = ((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')) || ((c >= '0') && (c <= '9')) ||
                             (std::string_view("/-_~%!@&=,;'\"<>#`").find(char(c)) != std::string_view::npos);
        if (!literal)
            break;
        ++length;
    }
    // Without "strict", the trailing "/" of a pattern that is all text is optional.
    if ((tokens.size() == 1) && (length == text.size()) && (length > 0) && (text.back() == '/') &&
        !option(options, "strict", false))
        --length;
    return text.substr(0, length);
}

} // namespace path2regex
