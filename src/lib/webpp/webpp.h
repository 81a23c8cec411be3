// What the HTTP and WebSocket layers share: the socket type, header fields with case-insensitive
// names, ordered route patterns and the bounds on what a peer may send.
#ifndef ZELK_LIB_WEBPP_WEBPP_H
#define ZELK_LIB_WEBPP_WEBPP_H

#include "path2regex.h"

#include <asio.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace webpp
{

using socket_type = asio::ip::tcp::socket;

// Bounds on one request and on the server's connections.
constexpr std::size_t MAX_REQUEST_LINE = 8192;
constexpr std::size_t MAX_HEADER_BLOCK = 65536;
constexpr std::size_t MAX_HEADER_FIELDS = 100;
constexpr std::size_t MAX_CONTENT = 1 << 20;
constexpr std::size_t MAX_HEAD = MAX_REQUEST_LINE + MAX_HEADER_BLOCK;
constexpr int MAX_CONNECTIONS = 64;
// A received WebSocket frame announcing more is refused.
constexpr std::uint64_t MAX_FRAME = 1 << 20;

struct case_insensitive_equals
{
    bool operator()(std::string const &a, std::string const &b) const noexcept;
};

struct case_insensitive_hash
{
    std::size_t operator()(std::string const &text) const noexcept;
};

using CaseInsensitiveMultimap =
    std::unordered_multimap<std::string, std::string, case_insensitive_hash, case_insensitive_equals>;

// A compiled route with the pattern text it came from; routes sort by that text, byte by byte.
// A literal prefix is given only with an expression made under the default options.
struct regex_orderable
{
    regex_orderable(std::string pattern_text, std::regex expression, std::vector<path2regex::Token> tokens = {},
                    std::string literal_prefix = {})
        : regex(std::move(expression)), text(std::move(pattern_text)), keys(std::move(tokens)),
          prefix(std::move(literal_prefix)), plain(!prefix.empty() && prefix == text && text.back() != '/')
    {
    }

    bool operator<(regex_orderable const &other) const noexcept { return text < other.text; }

    // Whether the target can match at all: it starts with the prefix, letters in either case.
    bool may_match(std::string_view target) const noexcept;
    // Whether the target matches the whole expression. A plain-text pattern is compared without
    // the expression, as it would match: its text in either letter case, then at most one "/";
    // otherwise `match` receives the groups.
    bool full_match(std::string const &target, std::smatch &match) const;

    std::regex regex;
    std::string text;
    std::vector<path2regex::Token> keys;
    std::string prefix; // what every match starts with (path2regex::literal_prefix)
    bool plain;         // the whole pattern is that prefix
};

// A "Host" value (or the host and port of an "Origin") that names this loopback server: 127.0.0.1,
// localhost or [::1] in any letter case, optionally followed by ":" and the port.
bool is_loopback_host(std::string_view host, unsigned port) noexcept;
// An "Origin" value of the form http:// or https:// followed by such a host.
bool is_loopback_origin(std::string_view origin, unsigned port) noexcept;

enum class header_line
{
    end,     // no ":": the header ends here
    skipped, // nothing after the ":" and one optional space
    field
};

// One header line as read up to its LF (its CR still there): the name before the first ":",
// the value after it and one optional space, without the line's last character.
header_line add_header_field(std::string_view line, CaseInsensitiveMultimap &header);

// The bytes a stream buffer holds (one block of memory).
inline std::string buffer_text(asio::streambuf const &buffer)
{
    auto const data = buffer.data();
    return std::string(static_cast<char const *>(data.data()), data.size());
}

// Opens, binds and sets the acceptor listening on the address (empty: every IPv4 interface;
// otherwise an IPv6 literal, failing that an IPv4 one). Throws std::system_error whose text
// begins with the failing step: "open", "set_option", "bind" or "listen". Returns the bound
// endpoint.
asio::ip::tcp::endpoint listen(asio::ip::tcp::acceptor &acceptor, std::string const &address, unsigned short port,
                               bool reuse_address);

// Counts the sockets alive on one server, HTTP and upgraded together.
class connection_counter
{
public:
    // A new socket on the context; its count goes when its last holder lets go.
    std::shared_ptr<socket_type> make_socket(asio::io_context &context);
    int count() const noexcept { return m_count->load(); }

private:
    std::shared_ptr<std::atomic<int>> m_count = std::make_shared<std::atomic<int>>(0);
};

} // namespace webpp

#endif
