// A blocking loopback HTTP client for tests: raw bytes out, everything the server answers back.
#ifndef ZELK_TESTS_SUPPORT_HTTPCLIENT_H
#define ZELK_TESTS_SUPPORT_HTTPCLIENT_H

#include <string>

namespace zelk::test
{

struct http_reply
{
    bool connected = false;
    std::string raw;         // every byte received until the server closed or the time ran out
    bool closed = false;     // the server closed the connection
    std::string status_line; // without CR LF
    std::string head;        // status line and fields, up to the blank line
    std::string body;

    // The value of the first field of that name (exact letter case), or empty.
    std::string field(std::string const &name) const;
};

// Sends the bytes over a new connection to 127.0.0.1:port and reads until the server closes or
// timeout_ms pass without data.
http_reply http_exchange(unsigned short port, std::string const &request, int timeout_ms = 3000);
// One HTTP/1.0 GET of the target.
http_reply http_get(unsigned short port, std::string const &target, std::string const &extra_fields = {});

} // namespace zelk::test

#endif
