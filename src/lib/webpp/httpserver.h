// A small asynchronous HTTP/1.x server: reads one request at a time per connection under time
// limits, routes it by method and path pattern, writes the response and keeps HTTP/1.1
// connections open. Requests carrying "Upgrade" go to the upgrade callback.
#ifndef ZELK_LIB_WEBPP_HTTPSERVER_H
#define ZELK_LIB_WEBPP_HTTPSERVER_H

#include "webpp.h"

#include <functional>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <chrono>
#include <system_error>
#include <vector>

namespace webpp
{

class Request
{
public:
    virtual ~Request() = default;

    std::string method;
    std::string path; // the target as received, query and fragment included
    std::string http_version;
    CaseInsensitiveMultimap header;
    std::vector<path2regex::Token> keys;
    std::map<std::string, std::string> params;
    std::string remote_endpoint_address;
    unsigned short remote_endpoint_port = 0;
};

class Response
{
public:
    virtual Response &status(int code) = 0;
    virtual void type(std::string const &content_type) = 0;
    virtual void send(std::string const &body) = 0;
    virtual std::size_t size() = 0;
    virtual ~Response() = default;
};

class ServerBase
{
public:
    struct Config
    {
        unsigned short port = 80;
        long timeout_request = 5;
        long timeout_content = 300;
        std::string address = "127.0.0.1"; // empty: every IPv4 interface
        bool reuse_address = true;
    };

    // The bytes of the request's buffer after its header.
    class Content : public std::istream
    {
    public:
        explicit Content(asio::streambuf &buffer) : std::istream(&buffer), m_buffer(buffer) {}
        std::size_t size() const noexcept { return m_buffer.size(); }
        std::string string() const;

    private:
        asio::streambuf &m_buffer;
    };

    class Request : public webpp::Request
    {
    public:
        Request() : streambuf(MAX_HEAD + MAX_CONTENT), content(streambuf) {}

        asio::streambuf streambuf;
        Content content;
    };

    class Response : public webpp::Response, public std::ostream
    {
    public:
        Response(std::shared_ptr<socket_type> socket, std::function<void(Response &)> on_release);
        ~Response() override;

        Response &status(int code) override;
        void type(std::string const &content_type) override;
        void send(std::string const &body) override;
        std::size_t size() override { return streambuf.size(); }

        asio::streambuf streambuf;
        std::shared_ptr<socket_type> socket;
        std::ostringstream header_stream;

    private:
        friend class ServerBase;
        // Runs the release callback once.
        void release() noexcept;
        // Empties the answer for another request; false when a route function changed the
        // streams' state, formatting, locale or buffer, which emptying would not undo.
        bool empty_for_reuse();

        std::function<void(Response &)> m_on_release;
    };

    using route_function = std::function<void(std::shared_ptr<Response>, std::shared_ptr<Request>)>;

    // A time limit on one step of a connection (steady clock): unless cancelled first, the
    // server shuts the socket down when it expires, which fails the pending read or write.
    class Timeout
    {
    public:
        Timeout(std::weak_ptr<socket_type> socket, std::chrono::steady_clock::time_point deadline)
            : m_socket(std::move(socket)), m_deadline(deadline)
        {
        }
        void cancel() noexcept { m_cancelled = true; }

    private:
        friend class ServerBase;
        std::weak_ptr<socket_type> m_socket;
        std::chrono::steady_clock::time_point m_deadline;
        bool m_cancelled = false;
    };
    using route_methods = std::map<std::string, std::pair<std::vector<path2regex::Token>, route_function>>;

    ServerBase(ServerBase const &) = delete;
    ServerBase &operator=(ServerBase const &) = delete;
    virtual ~ServerBase();

    // Opens the listening socket and starts accepting; runs the loop unless it is external.
    virtual void start();
    virtual void accept() = 0;
    // Closes the listening socket; stops the loop unless it is external.
    void stop();

    // Registers a GET route for a path pattern; throws std::regex_error for a pattern that does
    // not compile, before any table changes.
    void on_get(std::string const &path, route_function function);
    // The port the listening socket is bound to (0 before start).
    unsigned short bound_port() const noexcept { return m_bound_port; }
    int connection_count() const noexcept { return m_sockets.count(); }

    Config config;
    std::function<void(std::shared_ptr<Request>, std::error_code const &)> on_error;
    std::function<void(std::shared_ptr<socket_type>, std::shared_ptr<Request>)> on_upgrade;
    std::map<regex_orderable, route_methods> resource;
    std::mutex resource_mutex;
    std::map<std::string, route_function> default_resource;
    std::shared_ptr<asio::io_context> io_context;
    bool external_io_context = false;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;

protected:
    ServerBase() = default;

    std::shared_ptr<socket_type> new_socket() { return m_sockets.make_socket(*io_context); }
    void accepted(std::shared_ptr<socket_type> const &socket, std::error_code const &error);
    void read_request_and_content(std::shared_ptr<socket_type> const &socket);
    void find_resource(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request);
    void write_response(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                        route_function const &function);
    std::shared_ptr<Timeout> get_timeout_timer(std::shared_ptr<socket_type> const &socket, long seconds);

private:
    void read_next_request(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> previous);
    void read_head(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                   std::shared_ptr<Timeout> const &timer, std::size_t searched);
    void head_complete(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                       std::size_t head_size);
    void error(std::shared_ptr<Request> const &request, std::error_code const &code);
    void sweep_timeouts();
    void answer_forbidden(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request);

    connection_counter m_sockets;
    unsigned short m_bound_port = 0;
    bool m_loopback = false; // bound to a loopback address: only requests naming it are served
    std::shared_ptr<asio::steady_timer> m_accept_retry;
    // Answers whose last reference went, kept for the next requests: their streams cost more to
    // make than to empty. Shared with the answers' deleters, which may outlive the server.
    struct response_pool
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<Response>> free;
    };
    std::shared_ptr<Response> make_response(std::shared_ptr<socket_type> const &socket,
                                            std::function<void(Response &)> on_release);
    std::shared_ptr<response_pool> m_responses = std::make_shared<response_pool>();
    // The limits in force, checked by one sweep timer instead of a system timer per step.
    std::vector<std::weak_ptr<Timeout>> m_timeouts;
    std::shared_ptr<asio::steady_timer> m_sweep;
};

class Server : public ServerBase
{
public:
    void accept() override;
};

class http_server : public Server
{
};

// The status line status() writes for a code; codes the table does not list give 200.
char const *status_line(int code) noexcept;

} // namespace webpp

#endif
