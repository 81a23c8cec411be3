// The program's HTTP service as the machine sees it: routes from a path to a handler. The
// socket server that will answer requests on the port comes later; until then requests reach
// the handlers only through serve().
#ifndef ZELK_EMU_HTTP_H
#define ZELK_EMU_HTTP_H

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

class device_t;

class http_request
{
public:
    http_request(std::string method, std::string path, std::string query = {}, std::string body = {})
        : m_method(std::move(method)), m_path(std::move(path)), m_query(std::move(query)), m_body(std::move(body))
    {
    }

    std::string const &method() const noexcept { return m_method; }
    std::string const &path() const noexcept { return m_path; }
    std::string const &query() const noexcept { return m_query; }
    std::string const &body() const noexcept { return m_body; }

private:
    std::string m_method;
    std::string m_path;
    std::string m_query;
    std::string m_body;
};

class http_response
{
public:
    void set_status(int status) { m_status = status; }
    void set_content_type(std::string const &type) { m_content_type = type; }
    void set_body(std::string const &body) { m_body = body; }
    void append_body(std::string const &body) { m_body += body; }

    int status() const noexcept { return m_status; }
    std::string const &content_type() const noexcept { return m_content_type; }
    std::string const &body() const noexcept { return m_body; }

private:
    int m_status = 0;
    std::string m_content_type;
    std::string m_body;
};

using http_request_ptr = std::shared_ptr<http_request>;
using http_response_ptr = std::shared_ptr<http_response>;

class http_manager
{
public:
    using handler = std::function<void(http_request_ptr, http_response_ptr)>;

    // An inactive manager serves nothing, and every operation on it does nothing.
    http_manager(bool active, short port, char const *root);
    http_manager(http_manager const &) = delete;
    http_manager &operator=(http_manager const &) = delete;

    bool active() const noexcept { return m_active; }
    unsigned short port() const noexcept { return m_port; }
    std::string const &root() const noexcept { return m_root; }

    // Serves GET requests for the path by calling the handler on the server's thread.
    void add_http_handler(std::string const &path, handler func);
    // Removes every handler; waits for those still running, so that none runs afterwards.
    void clear();

    bool has_handler(std::string_view path) const;
    // Runs the handler of the request's path, under the shared lock that clear() waits for.
    // False when nothing is served there.
    bool serve(http_request_ptr request, http_response_ptr response) const;

private:
    bool const m_active;
    unsigned short const m_port;
    std::string const m_root;
    mutable std::shared_mutex m_lock;
    std::map<std::string, handler, std::less<>> m_handlers;
};

// The body of "/api/machine": the system's short name and every device's full tag, depth first
// from the root, as compact JSON.
std::string machine_api_json(std::string_view name, device_t &root);

// Registers "/api/machine" on an active manager. The body is built now, once: the device tree
// does not change while the machine runs, so the handler only hands out a copy and never
// touches the machine from the server's thread.
void export_machine_api(http_manager &http, std::string_view name, device_t &root);

#endif
