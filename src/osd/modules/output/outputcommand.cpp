/*
 * Turns raw text from output clients into output_command values. parse_output_commands cuts a
 * block into lines and passes each to parse_output_command, which takes a key and a value with
 * next_token and both halves of the value with read_number. Nothing is kept between calls, so a
 * line split over two blocks is not joined.
 */
#include "outputcommand.h"

namespace
{

constexpr bool is_separator(char ch) noexcept
{
    return ch == ' ' || ch == '=';
}

// The next token from `at`, which is moved past it; empty at the end.
std::string_view next_token(std::string_view text, std::size_t &at) noexcept
{
    while (at < text.size() && is_separator(text[at]))
        ++at;
    std::size_t const start = at;
    while (at < text.size() && !is_separator(text[at]))
        ++at;
    // When only separators were left, start equals the text's size, which substr accepts, giving
    // an empty token.
    return text.substr(start, at - start);
}

// A sign and at least one digit at the start, as atoi reads them; the rest is ignored. Values
// past the bound stay at it: only small numbers mean anything.
std::optional<long> read_number(std::string_view text) noexcept
{
    constexpr long bound = 1000000000L;
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::size_t const digits = at;
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value < bound)
            value = value * 10 + (text[at] - '0');
    // An empty text or a lone sign has no digits and is refused, so it can't pass for 0.
    if (at == digits)
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<output_command> parse_output_command(std::string_view text)
{
    std::size_t at = 0;
    std::string_view const key = next_token(text, at);
    std::string_view const value = next_token(text, at);
    if (key != "zelk_message")
        return std::nullopt;
    // Tokens end at spaces, so "0,1" is one value, but "0, 1" gives the value "0,", whose second
    // half is empty and fails below.
    std::size_t const comma = value.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::optional<long> const a = read_number(value.substr(0, comma));
    std::optional<long> const b = read_number(value.substr(comma + 1));
    if (!a || !b)
        return std::nullopt;
    if (*a == 0 && *b == 1)
        return output_command::pause;
    if (*a == 0 && *b == 0)
        return output_command::resume;
    if (*a == 1 && *b == 1)
        return output_command::save_auto;
    if (*a == 1 && *b == 0)
        return output_command::load_auto;
    return std::nullopt;
}

void parse_output_commands(std::string_view data, std::vector<output_command> &commands)
{
    std::size_t start = 0;
    while (start < data.size())
    {
        std::size_t end = data.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = data.size();
        if (end > start)
            if (std::optional<output_command> const command = parse_output_command(data.substr(start, end - start)))
                commands.push_back(*command);
        // For "\r\n" the next piece is empty and is skipped. After the last piece, start is one
        // past the size, which ends the loop.
        start = end + 1;
    }
}
