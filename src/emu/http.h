// The program's web server: files from the document root, handlers registered by path, and
// WebSocket endpoints, all served on one network thread. It listens on 127.0.0.1 only.
#ifndef ZELK_EMU_HTTP_H
#define ZELK_EMU_HTTP_H

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

class device_t;

namespace asio
{
class io_context;
}

namespace webpp
{
class http_server;
class ws_server;
class Connection;
} // namespace webpp

class http_manager
{
public:
    class http_request
    {
    public:
        virtual std::string get_resource() = 0;
        virtual std::string get_path() = 0;
        virtual std::string get_query() = 0;
        virtual std::string get_fragment() = 0;
        virtual std::string get_header(std::string const &name) = 0;
        virtual std::vector<std::string> get_headers(std::string const &name) = 0;
        virtual std::string get_body() = 0;
        virtual ~http_request() = default;
    };

    class http_response
    {
    public:
        virtual void set_status(int status) = 0;
        virtual void set_content_type(std::string const &type) = 0;
        virtual void set_body(std::string const &body) = 0;
        virtual void append_body(std::string const &body) = 0;
        virtual ~http_response() = default;
    };

    class websocket_connection
    {
    public:
        // Opcode 1 sends text, 2 binary. Both do nothing once the connection is gone.
        virtual void send_message(std::string const &message, int opcode) = 0;
        virtual void close() = 0;
        virtual ~websocket_connection() = default;
    };

    // What add_endpoint hands out; it keeps the endpoint's callbacks.
    class websocket_endpoint
    {
    };

    using http_request_ptr = std::shared_ptr<http_request>;
    using http_response_ptr = std::shared_ptr<http_response>;
    using websocket_connection_ptr = std::shared_ptr<websocket_connection>;
    using websocket_endpoint_ptr = std::shared_ptr<websocket_endpoint>;

    using http_handler = std::function<void(http_request_ptr, http_response_ptr)>;
    using handler = http_handler;
    using websocket_open_handler = std::function<void(websocket_connection_ptr)>;
    using websocket_message_handler = std::function<void(websocket_connection_ptr, std::string const &, int)>;
    using websocket_close_handler = std::function<void(websocket_connection_ptr, int, std::string const &)>;
    using websocket_error_handler = std::function<void(websocket_connection_ptr, std::error_code const &)>;

    // An inactive manager opens nothing, and every operation on it does nothing. An active one
    // listens on the port (0: one the system picks) and throws std::system_error when it cannot.
    http_manager(bool active, short port, char const *root);
    http_manager(http_manager const &) = delete;
    http_manager &operator=(http_manager const &) = delete;
    virtual ~http_manager();

    bool is_active() const noexcept { return m_active; }
    bool active() const noexcept { return m_active; }
    // The port the server listens on.
    unsigned short port() const noexcept { return m_port; }
    std::string const &root() const noexcept { return m_root; }

    // Serves GET requests matching the path pattern by calling the handler on the network
    // thread; the route lock is held meanwhile, so a handler must not change the routes.
    void add_http_handler(std::string const &path, http_handler func);
    void remove_http_handler(std::string const &path);
    // Removes every handler; waits for those still running, so that none runs afterwards.
    void clear();
    bool has_handler(std::string const &path) const;

    websocket_endpoint_ptr add_endpoint(std::string const &path, websocket_open_handler on_open,
                                        websocket_message_handler on_message, websocket_close_handler on_close,
                                        websocket_error_handler on_error);
    void remove_endpoint(std::string const &path);

    // Copies the document below the root (text: a byte-order mark is dropped, UTF-16 and
    // UTF-32 become UTF-8).
    bool read_file(std::ostream &out, std::string const &name);
    void serve_document(http_request_ptr request, http_response_ptr response, std::string const &name);
    // The document with every text between init and term offered to substitute, which may
    // rewrite it and returns whether to keep the rewrite in place of the marked text.
    void serve_template(http_request_ptr request, http_response_ptr response, std::string const &name,
                        std::function<bool(std::string &)> substitute, char init, char term);

private:
    struct websocket_endpoint_impl;
    using endpoint_impl_ptr = std::shared_ptr<websocket_endpoint_impl>;
    using connection_ptr = std::shared_ptr<webpp::Connection>;

    void on_open(endpoint_impl_ptr const &endpoint, connection_ptr const &connection);
    void on_message(endpoint_impl_ptr const &endpoint, connection_ptr const &connection, std::string const &message,
                    int opcode);
    void on_close(endpoint_impl_ptr const &endpoint, connection_ptr const &connection, int status,
                  std::string const &reason);
    void on_error(endpoint_impl_ptr const &endpoint, connection_ptr const &connection, std::error_code const &error);
    // Takes a closed connection out of the table and tells the endpoint.
    template <typename Callback, typename... Args>
    void connection_ended(connection_ptr const &connection, Callback const &callback, Args const &...args);

    bool const m_active;
    unsigned short m_port;
    std::shared_ptr<asio::io_context> m_io_context;
    std::unique_ptr<webpp::http_server> m_server;
    std::unique_ptr<webpp::ws_server> m_wsserver;
    std::thread m_server_thread;
    std::string const m_root;
    std::unordered_map<std::string, http_handler> m_handlers;
    mutable std::mutex m_handlers_mutex;
    std::unordered_map<std::string, endpoint_impl_ptr> m_endpoints;
    std::mutex m_endpoints_mutex;
    std::unordered_map<webpp::Connection const *, websocket_connection_ptr> m_connections;
    std::mutex m_connections_mutex;
};

using http_request_ptr = http_manager::http_request_ptr;
using http_response_ptr = http_manager::http_response_ptr;

// The body of "/api/machine": the system's short name and every device's full tag, depth first
// from the root, as compact JSON.
std::string machine_api_json(std::string_view name, device_t &root);

// Registers "/api/machine" on an active manager. The body is built now, once: the device tree
// does not change while the machine runs, so the handler only hands out a copy and never
// touches the machine from the server's thread.
void export_machine_api(http_manager &http, std::string_view name, device_t &root);

#endif
