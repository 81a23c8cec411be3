#include "webpp.h"

namespace webpp
{

namespace
{

// ASCII letters only, whatever the locale: header names and hosts are ASCII.
char lower(char ch) noexcept
{
    return ((ch >= 'A') && (ch <= 'Z')) ? char(ch - 'A' + 'a') : ch;
}

bool equals_lower(std::string_view text, std::string_view lowered) noexcept
{
    if (text.size() != lowered.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lowered[i])
            return false;
    return true;
}

struct counted_socket
{
    counted_socket(asio::io_context &context, std::shared_ptr<std::atomic<int>> count)
        : socket(context), counter(std::move(count))
    {
        ++*counter;
    }
    ~counted_socket() { --*counter; }

    socket_type socket;
    std::shared_ptr<std::atomic<int>> counter;
};

} // namespace

bool case_insensitive_equals::operator()(std::string const &a, std::string const &b) const noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::size_t case_insensitive_hash::operator()(std::string const &text) const noexcept
{
    std::uint64_t h = 0;
    for (char const ch : text)
        h ^= std::uint64_t(static_cast<unsigned char>(lower(ch))) + 0x9e3779b9 + (h << 6) + (h >> 2);
    return std::size_t(h);
}

bool regex_orderable::may_match(std::string_view target) const noexcept
{
    if (target.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(target[i]) != lower(prefix[i]))
            return false;
    return true;
}

bool regex_orderable::full_match(std::string const &target, std::smatch &match) const
{
    if (!may_match(target))
        return false;
    if (plain)
        return target.size() == prefix.size() || (target.size() == prefix.size() + 1 && target.back() == '/');
    return std::regex_match(target, match, regex);
}

bool is_loopback_host(std::string_view host, unsigned port) noexcept
{
    for (std::string_view const name :
         {std::string_view("127.0.0.1"), std::string_view("localhost"), std::string_view("[::1]")})
    {
        if (host.size() < name.size() || !equals_lower(host.substr(0, name.size()), name))
            continue;
        std::string_view const rest = host.substr(name.size());
        if (rest.empty() || rest == ":" + std::to_string(port))
            return true;
    }
    return false;
}

bool is_loopback_origin(std::string_view origin, unsigned port) noexcept
{
    for (std::string_view const scheme : {std::string_view("http://"), std::string_view("https://")})
        if (origin.size() > scheme.size() && equals_lower(origin.substr(0, scheme.size()), scheme))
            return is_loopback_host(origin.substr(scheme.size()), port);
    return false;
}

header_line add_header_field(std::string_view line, CaseInsensitiveMultimap &header)
{
    std::size_t const colon = line.find(':');
    if (colon == std::string_view::npos)
        return header_line::end;
    std::size_t value_start = colon + 1;
    if (value_start < line.size() && line[value_start] == ' ')
        ++value_start;
    if (value_start >= line.size())
        return header_line::skipped;
    header.emplace(std::string(line.substr(0, colon)),
                   std::string(line.substr(value_start, line.size() - value_start - 1)));
    return header_line::field;
}

asio::ip::tcp::endpoint listen(asio::ip::tcp::acceptor &acceptor, std::string const &address, unsigned short port,
                               bool reuse_address)
{
    asio::ip::tcp::endpoint endpoint(asio::ip::tcp::v4(), port);
    std::error_code failed;
    if (!address.empty())
    {
        asio::ip::address parsed = asio::ip::make_address_v6(address, failed);
        if (failed)
            parsed = asio::ip::make_address_v4(address, failed);
        if (failed)
            throw std::system_error(failed, "open");
        endpoint = asio::ip::tcp::endpoint(parsed, port);
    }
    acceptor.open(endpoint.protocol(), failed);
    if (failed)
        throw std::system_error(failed, "open");
    acceptor.set_option(asio::socket_base::reuse_address(reuse_address), failed);
    if (failed)
        throw std::system_error(failed, "set_option");
    acceptor.bind(endpoint, failed);
    if (failed)
        throw std::system_error(failed, "bind");
    acceptor.listen(asio::socket_base::max_listen_connections, failed);
    if (failed)
        throw std::system_error(failed, "listen");
    return acceptor.local_endpoint(failed);
}

std::shared_ptr<socket_type> connection_counter::make_socket(asio::io_context &context)
{
    auto holder = std::make_shared<counted_socket>(context, m_count);
    return std::shared_ptr<socket_type>(holder, &holder->socket);
}

} // namespace webpp
