/*
 * Runs a small web server on a thread of its own, with plain HTTP and WebSocket connections on one
 * port. A GET request goes either to a registered handler, whose answer is buffered and sent once
 * it returns, or to the files below a root folder. An upgraded request has its socket moved to the
 * WebSocket server, whose events reach the endpoint handlers through a table of live connections.
 * The network thread and the callers share the handler, endpoint and connection tables, so mutexes
 * guard them. An inactive manager creates no server, and registering with it does nothing.
 */
#include "http.h"

#include "device.h"

#include "lib/util/corefile.h"
#include "lib/util/jsonwrite.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/filedesc.h"

#include "lib/webpp/httpserver.h"
#include "lib/webpp/wsserver.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace
{

using util::file_descriptor;

struct mime_mapping
{
    char const *extension;
    char const *type;
};

mime_mapping const mappings[] = {
    {"aac", "audio/aac"},
    {"aat", "application/font-sfnt"},
    {"aif", "audio/x-aif"},
    {"arj", "application/x-arj-compressed"},
    {"asf", "video/x-ms-asf"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"cff", "application/font-sfnt"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"eps", "application/postscript"},
    {"exe", "application/octet-stream"},
    {"gif", "image/gif"},
    {"gz", "application/x-gunzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"ief", "image/ief"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"jpm", "image/jpm"},
    {"jpx", "image/jpx"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"lay", "text/xml"},
    {"m3u", "audio/x-mpegurl"},
    {"m4v", "video/x-m4v"},
    {"mid", "audio/x-midi"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "application/font-sfnt"},
    {"pct", "image/x-pct"},
    {"pdf", "application/pdf"},
    {"pfr", "application/font-tdpfr"},
    {"pict", "image/pict"},
    {"png", "image/png"},
    {"ppt", "application/x-mspowerpoint"},
    {"ps", "application/postscript"},
    {"qt", "video/quicktime"},
    {"ra", "audio/x-pn-realaudio"},
    {"ram", "audio/x-pn-realaudio"},
    {"rar", "application/x-arj-compressed"},
    {"rgb", "image/x-rgb"},
    {"rtf", "application/rtf"},
    {"sgm", "text/sgml"},
    {"shtm", "text/html"},
    {"shtml", "text/html"},
    {"sil", "application/font-sfnt"},
    {"svg", "image/svg+xml"},
    {"swf", "application/x-shockwave-flash"},
    {"tar", "application/x-tar"},
    {"tgz", "application/x-tar-gz"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"torrent", "application/x-bittorrent"},
    {"ttf", "application/font-sfnt"},
    {"txt", "text/plain"},
    {"wav", "audio/x-wav"},
    {"webm", "video/webm"},
    {"woff", "application/font-woff"},
    {"wrl", "model/vrml"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/x-msexcel"},
    {"xml", "text/xml"},
    {"xsl", "application/xml"},
    {"xslt", "application/xml"},
    {"zip", "application/x-zip-compressed"},
};

// Guards the table against accidental loss of a row: adding or removing one means changing this
// number too, or the build stops.
static_assert(std::size(mappings) == 74);

// A linear search that compares case-sensitively and expects the extension without its dot. An
// empty or unlisted extension falls through to plain text.
char const *extension_to_type(std::string const &extension)
{
    for (mime_mapping const &mapping : mappings)
        if (extension == mapping.extension)
            return mapping.type;
    return "text/plain";
}

// Compares whole segments, so "/a/../b" is caught while "/a..b" passes. The loop condition
// includes the end of the text, where a last empty segment may start; after the last segment
// `start` becomes size + 1 and the loop ends.
bool has_parent_segment(std::string const &path)
{
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// An empty result means that the path could not be resolved; the caller has to test for it before
// comparing.
std::string real_path(char const *path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

// Opens a regular file named by a request path ("/" first) below the root. Anything that could
// leave the root (a ".." segment, a link out of it or an absolute one) or that is no regular
// file (a FIFO would block the network thread) is refused.
file_descriptor open_below_root(std::string const &root, std::string const &path)
{
    // An embedded NUL is refused because the system calls take C strings: they would open the part
    // before it, while the checks here saw the whole text.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || has_parent_segment(path))
        return file_descriptor();
    // The descriptor serves only as the anchor for the relative opens below, for which O_PATH is
    // enough. An empty root stands for the current folder.
    file_descriptor const base(::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base)
        return file_descriptor();
    std::string const relative = path.substr(1);
    if (relative.empty())
        return file_descriptor();

    // The structure must start zeroed, since the kernel rejects a nonzero mode when no file is
    // being created. O_NONBLOCK lets the open of a FIFO return at once, so that the file type
    // check further down can refuse it.
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    file_descriptor file(int(::syscall(SYS_openat2, base.get(), relative.c_str(), &how, sizeof(how))));
    // Only a kernel that lacks the call leads to the second way. Any other failure, such as a link
    // leading out of the root, leaves `file` empty and is refused below.
    if (!file && errno == ENOSYS)
    {
        // Kernels before 5.6: open, then check where the file really is.
        file = file_descriptor(::openat(base.get(), relative.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (file)
        {
            std::string const root_path = real_path(root.empty() ? "." : root.c_str());
            std::string const opened = real_path(("/proc/self/fd/" + std::to_string(file.get())).c_str());
            // The slash is part of the comparison so that a sibling with a longer name does not
            // match: with the root "/srv/web", the file "/srv/web2/x" differs at the ninth
            // character, "2" against "/".
            if (root_path.empty() || opened.compare(0, root_path.size() + 1, root_path + "/") != 0)
                return file_descriptor();
        }
    }
    // The type is read from the open descriptor, not from the path, so the file that was checked
    // is the one that will be read, even if the name is changed meanwhile.
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return file_descriptor();
    return file;
}

// The whole file below the root, read in 512-byte chunks; false when it cannot be opened.
bool read_below_root(std::string const &root, std::string const &path, std::string &contents)
{
    // On failure `contents` may be unchanged or hold the part read before an error, so callers
    // must use it only after true. A read interrupted by a signal is repeated rather than taken as
    // an error.
    file_descriptor const file = open_below_root(root, path);
    if (!file)
        return false;
    contents.clear();
    char chunk[512];
    for (;;)
    {
        ssize_t const got = ::read(file.get(), chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        contents.append(chunk, std::size_t(got));
    }
}

class http_request_impl : public http_manager::http_request
{
public:
    // Records offsets into the request target once, so that the getters only cut substrings. For
    // "/a?b=1#c" the "?" is at 2 and the "#" at 6: the path is "/a", the query "?b=1" and the
    // fragment "#c", the last two with their leading mark. With neither mark present the path is
    // the whole target.
    explicit http_request_impl(std::shared_ptr<webpp::ServerBase::Request> request) : m_request(std::move(request))
    {
        std::string const &target = m_request->path;
        m_query = target.find('?');
        m_fragment = target.find('#');
        m_query_end = m_fragment != std::string::npos ? m_fragment : target.size();
        m_path_end = m_query != std::string::npos ? m_query : m_query_end;
    }

    std::string get_resource() override { return m_request->path; }
    std::string get_path() override { return m_request->path.substr(0, m_path_end); }
    std::string get_query() override
    {
        if (m_query == std::string::npos)
            return {};
        std::size_t const end = m_request->path.find('#', m_query);
        return m_request->path.substr(m_query, end == std::string::npos ? std::string::npos : end - m_query);
    }
    std::string get_fragment() override
    {
        return m_fragment == std::string::npos ? std::string() : m_request->path.substr(m_fragment);
    }
    std::string get_header(std::string const &name) override
    {
        auto const found = m_request->header.find(name);
        return found == m_request->header.end() ? std::string() : found->second;
    }
    // A header may occur several times; this collects all its values, whereas get_header returns
    // just one of them.
    std::vector<std::string> get_headers(std::string const &name) override
    {
        std::vector<std::string> values;
        auto const range = m_request->header.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            values.push_back(it->second);
        return values;
    }
    // The content the request announced with Content-Length (bounded by the server).
    std::string get_body() override
    {
        auto const length = m_request->header.find("Content-Length");
        if (length == m_request->header.end())
            return {};
        std::string body = m_request->content.string();
        // The buffer can hold more than the announced body, so the excess is cut: with 5 announced
        // and 8 bytes buffered, 5 remain. A shorter buffer is returned as it is, never padded. A
        // length that is not a number parses as 0 and gives an empty body.
        std::size_t const announced = std::strtoull(length->second.c_str(), nullptr, 10);
        if (announced < body.size())
            body.resize(announced);
        return body;
    }

private:
    std::shared_ptr<webpp::ServerBase::Request> m_request;
    std::size_t m_query;
    std::size_t m_fragment;
    std::size_t m_query_end;
    std::size_t m_path_end;
};

// Collects the answer while the handler runs; nothing reaches the client until on_get sends the
// fields. Handlers may therefore set status, type and body in any order, and set_body discards
// what append_body gathered before it.
class http_response_impl : public http_manager::http_response
{
public:
    explicit http_response_impl(std::shared_ptr<webpp::ServerBase::Response> response) : m_response(std::move(response))
    {
    }

    void set_status(int status) override { m_status = status; }
    void set_content_type(std::string const &type) override { m_content_type = type; }
    void set_body(std::string const &body) override { m_body = body; }
    void append_body(std::string const &body) override { m_body += body; }

    std::shared_ptr<webpp::ServerBase::Response> m_response;
    int m_status = 200;
    std::string m_content_type;
    std::string m_body;
};

// Handed to endpoint handlers in place of the connection itself. The weak reference lets a handler
// keep the wrapper without keeping the connection alive; once that is gone, sending and closing
// silently do nothing. The server is held by reference and must outlive calls made through the
// wrapper.
class websocket_connection_impl : public http_manager::websocket_connection
{
public:
    websocket_connection_impl(webpp::ws_server &server, std::weak_ptr<webpp::Connection> connection)
        : m_wsserver(server), m_connection(std::move(connection))
    {
    }

    void send_message(std::string const &message, int opcode) override
    {
        if (auto const connection = m_connection.lock())
        {
            auto stream = std::make_shared<webpp::SocketServerBase::SendStream>();
            *stream << message;
            // 0x80 marks the frame as final, so each message is sent as a single frame. A text
            // message has opcode 1 and gives 0x81.
            m_wsserver.send(connection, stream, nullptr, static_cast<unsigned char>(0x80 | opcode));
        }
    }

    void close() override
    {
        // 1000 is the WebSocket status for a normal closure.
        if (auto const connection = m_connection.lock())
            m_wsserver.send_close(connection, 1000, "");
    }

private:
    webpp::ws_server &m_wsserver;
    std::weak_ptr<webpp::Connection> m_connection;
};

// Bridges the server's types and the public handler interface. The handler runs to its end first,
// and exactly one answer is then sent from what it left in the wrapper; fields it did not touch
// keep their defaults, status 200 and empty texts.
void on_get(http_manager::http_handler const &handler, std::shared_ptr<webpp::ServerBase::Response> response,
            std::shared_ptr<webpp::ServerBase::Request> request)
{
    auto const request_wrapper = std::make_shared<http_request_impl>(std::move(request));
    auto const response_wrapper = std::make_shared<http_response_impl>(response);
    try
    {
        handler(request_wrapper, response_wrapper);
    }
    catch (...)
    {
        // What the handler set is still sent.
    }
    response->type(response_wrapper->m_content_type);
    response->status(response_wrapper->m_status);
    response->send(response_wrapper->m_body);
}

} // namespace

// Keeps the four callbacks of one path together. The lambdas installed on the route share
// ownership of this object, so the callbacks live at least as long as the route holds those
// lambdas. `endpoint` is only a reference to the route inside the WebSocket server and does not
// own it.
struct http_manager::websocket_endpoint_impl : public http_manager::websocket_endpoint,
                                               public std::enable_shared_from_this<websocket_endpoint_impl>
{
    websocket_endpoint_impl(webpp::SocketServerBase::Endpoint &route, websocket_open_handler open,
                            websocket_message_handler message, websocket_close_handler close,
                            websocket_error_handler error)
        : on_open(std::move(open)), on_message(std::move(message)), on_close(std::move(close)),
          on_error(std::move(error)), endpoint(route)
    {
    }

    websocket_open_handler on_open;
    websocket_message_handler on_message;
    websocket_close_handler on_close;
    websocket_error_handler on_error;
    webpp::SocketServerBase::Endpoint &endpoint;
};

// The port arrives as a signed short, so numbers above 32767 come in negative and the cast
// restores them: -25536 becomes 40000.
http_manager::http_manager(bool active, short port, char const *root)
    : m_active(active), m_port(static_cast<unsigned short>(port)), m_io_context(std::make_shared<asio::io_context>()),
      m_root(root ? root : "")
{
    if (!m_active)
        return;

    m_server = std::make_unique<webpp::http_server>();
    m_server->config.port = m_port;
    // The server shares the manager's context instead of running its own, because the thread
    // started at the end of the constructor drives the loop for both servers.
    m_server->io_context = m_io_context;
    m_server->external_io_context = true;

    m_wsserver = std::make_unique<webpp::ws_server>();
    webpp::SocketServerBase::Endpoint &greeting = m_wsserver->route("/");

    {
        std::lock_guard const lock(m_server->resource_mutex);
        m_server->default_resource["GET"] = [this](std::shared_ptr<webpp::ServerBase::Response> response,
                                                   std::shared_ptr<webpp::ServerBase::Request> request)
        {
            std::string path = http_request_impl(std::move(request)).get_path();
            // A path that ends in a slash names a folder and is answered with its index page:
            // "/docs/" becomes "/docs/index.html". This comes before the extension is taken, so
            // that the page gets the HTML type.
            if (path.empty())
                path = "/";
            if (path.back() == '/')
                path += "index.html";
            std::size_t const dot = path.find_last_of('.');
            std::size_t const slash = path.find_last_of('/');
            std::string extension;
            // A dot counts only after the last slash. In "/v1.2/readme" the dot is at 3 and the
            // slash at 5, so there is no extension and the file goes out as plain text.
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                extension = path.substr(dot + 1);
            std::string contents;
            if (!read_below_root(m_root, path, contents))
            {
                response->status(400);
                response->send("Error");
                return;
            }
            response->type(extension_to_type(extension));
            response->status(200);
            response->send(contents);
        };
    }

    greeting.on_open = [this](std::shared_ptr<webpp::SocketServerBase::Connection> connection)
    {
        auto stream = std::make_shared<webpp::SocketServerBase::SendStream>();
        *stream << "update_machine";
        // 129 is 0x81, a final frame with the text opcode.
        m_wsserver->send(connection, stream, nullptr, 129);
    };

    m_server->on_upgrade =
        [this](std::shared_ptr<webpp::socket_type> socket, std::shared_ptr<webpp::ServerBase::Request> request)
    {
        // Turns an HTTP request into a WebSocket connection on the same socket. The request's
        // fields are moved out rather than copied, so the request must not be used after this; the
        // handshake is written last because it works from the filled connection.
        auto connection = std::make_shared<webpp::SocketServerBase::Connection>(std::move(socket), *m_io_context);
        connection->method = std::move(request->method);
        connection->path = std::move(request->path);
        connection->http_version = std::move(request->http_version);
        connection->header = std::move(request->header);
        connection->remote_endpoint_address = std::move(request->remote_endpoint_address);
        connection->remote_endpoint_port = request->remote_endpoint_port;
        m_wsserver->write_handshake(connection, std::make_shared<asio::streambuf>());
    };

    // The callbacks above are in place before the server starts. The bound port can be read only
    // after that, and it replaces the requested number, which matters when port 0 leaves the
    // choice to the system. `origin_port` is set before the network thread begins to run the
    // context.
    m_server->start();
    m_port = m_server->bound_port();
    m_wsserver->origin_port = m_port;
    osd_printf_verbose("HTTP server listening on 127.0.0.1:%u\n", unsigned(m_port));

    m_server_thread = std::thread(
        [context = m_io_context]
        {
            // Without the guard run() would return as soon as no work was pending, and the thread
            // would end while the manager is still in use. Stopping the context ends run() in
            // spite of the guard.
            auto const work = asio::make_work_guard(*context);
            // Nothing thrown on this thread may end the program.
            for (;;)
            {
                try
                {
                    // An exception from a handler leaves run() but does not stop the context, so
                    // it can be entered again without a restart. A normal return means that the
                    // context was stopped, and the thread ends.
                    context->run();
                    return;
                }
                catch (...)
                {
                }
            }
        });
    ::pthread_setname_np(m_server_thread.native_handle(), "zelk-http");
}

http_manager::~http_manager()
{
    if (!m_active)
        return;
    // The listening socket belongs to the network thread: it closes it there, then the loop ends.
    asio::post(*m_io_context,
               [this]
               {
                   // The server is stopped before the context, since nothing further would be run
                   // on this thread once the context has stopped.
                   m_server->stop();
                   m_io_context->stop();
               });
    // The join has to come before the members are destroyed, because the posted lambda and the
    // server callbacks use `this`.
    if (m_server_thread.joinable())
        m_server_thread.join();
    m_server->stop();
}

// The handler is stored twice: the copy in the server's lambda answers requests, while the one in
// `m_handlers` is the record that has_handler consults. Removal therefore has to touch both
// places.
void http_manager::add_http_handler(std::string const &path, http_handler func)
{
    if (!m_active)
        return;
    m_server->on_get(path, [func](std::shared_ptr<webpp::ServerBase::Response> response,
                                  std::shared_ptr<webpp::ServerBase::Request> request)
                     { on_get(func, std::move(response), std::move(request)); });
    std::lock_guard const lock(m_handlers_mutex);
    m_handlers.emplace(path, std::move(func));
}

void http_manager::remove_http_handler(std::string const &path)
{
    if (!m_active)
        return;
    {
        std::lock_guard const lock(m_server->resource_mutex);
        for (auto it = m_server->resource.begin(); it != m_server->resource.end(); ++it)
        {
            // The server's keys are matched by their original text, hence the scan instead of a
            // lookup. Erasing invalidates the iterator, so the loop must be left straight away.
            if (it->first.text == path)
            {
                m_server->resource.erase(it);
                break;
            }
        }
    }
    std::lock_guard const lock(m_handlers_mutex);
    m_handlers.erase(path);
}

// Drops all registered handlers, but the default GET resource is untouched, so files below the
// root are still served. The two mutexes are taken one after the other, never together, as in
// remove_http_handler.
void http_manager::clear()
{
    if (!m_active)
        return;
    {
        std::lock_guard const lock(m_server->resource_mutex);
        m_server->resource.clear();
    }
    std::lock_guard const lock(m_handlers_mutex);
    m_handlers.clear();
}

bool http_manager::has_handler(std::string const &path) const
{
    if (!m_active)
        return false;
    std::lock_guard const lock(m_handlers_mutex);
    return m_handlers.find(path) != m_handlers.end();
}

http_manager::websocket_endpoint_ptr http_manager::add_endpoint(std::string const &path, websocket_open_handler on_open,
                                                                websocket_message_handler on_message,
                                                                websocket_close_handler on_close,
                                                                websocket_error_handler on_error)
{
    if (!m_active)
        return nullptr;
    {
        std::lock_guard const lock(m_endpoints_mutex);
        // A path that is already registered gives back its existing endpoint, and the handlers
        // passed in this time are ignored.
        auto const found = m_endpoints.find(path);
        if (found != m_endpoints.end())
            return found->second;
    }

    webpp::SocketServerBase::Endpoint &route = m_wsserver->route(path);
    auto endpoint = std::make_shared<websocket_endpoint_impl>(route, std::move(on_open), std::move(on_message),
                                                              std::move(on_close), std::move(on_error));
    {
        // The network thread may be looking at the routes already, so the callbacks are installed
        // under the server's own endpoint lock.
        std::lock_guard const lock(m_wsserver->endpoint_mutex);
        route.on_open = [this, endpoint](std::shared_ptr<webpp::SocketServerBase::Connection> connection)
        { this->on_open(endpoint, connection); };
        route.on_message = [this, endpoint](std::shared_ptr<webpp::SocketServerBase::Connection> connection,
                                            std::shared_ptr<webpp::SocketServerBase::Message> message)
        { this->on_message(endpoint, connection, message->string(), message->fin_rsv_opcode & 0x0f); };
        route.on_close = [this, endpoint](std::shared_ptr<webpp::SocketServerBase::Connection> connection, int status,
                                          std::string const &reason)
        { this->on_close(endpoint, connection, status, reason); };
        route.on_error = [this, endpoint](std::shared_ptr<webpp::SocketServerBase::Connection> connection,
                                          std::error_code const &error)
        { this->on_error(endpoint, connection, error); };
    }
    std::lock_guard const lock(m_endpoints_mutex);
    return m_endpoints.try_emplace(path, endpoint).first->second;
}

void http_manager::remove_endpoint(std::string const &path)
{
    if (!m_active)
        return;
    std::lock_guard const lock(m_endpoints_mutex);
    m_endpoints.erase(path);
}

void http_manager::on_open(endpoint_impl_ptr const &endpoint, connection_ptr const &connection)
{
    std::lock_guard const lock(m_connections_mutex);
    auto wrapper = std::make_shared<websocket_connection_impl>(*m_wsserver, connection);
    // The table is keyed by address, and an address can be reused by a later connection; assigning
    // replaces a leftover entry instead of keeping the old wrapper. The entry is made even when
    // the endpoint has no open handler, since messages and closing look it up.
    m_connections.insert_or_assign(connection.get(), wrapper);
    if (endpoint->on_open)
        endpoint->on_open(wrapper);
}

void http_manager::on_message(endpoint_impl_ptr const &endpoint, connection_ptr const &connection,
                              std::string const &message, int opcode)
{
    if (!endpoint->on_message)
        return;
    // The lock is held while the handler runs, so open, message, close and error handlers of all
    // endpoints exclude one another across threads. A message from a connection missing from the
    // table is dropped.
    std::lock_guard const lock(m_connections_mutex);
    auto const found = m_connections.find(connection.get());
    if (found != m_connections.end())
        endpoint->on_message(found->second, message, opcode);
}

template <typename Callback, typename... Args>
void http_manager::connection_ended(connection_ptr const &connection, Callback const &callback, Args const &...args)
{
    std::lock_guard const lock(m_connections_mutex);
    auto const found = m_connections.find(connection.get());
    if (found == m_connections.end())
        return;
    auto const wrapper = found->second;
    m_connections.erase(found);
    if (callback)
        callback(wrapper, args...);
}

void http_manager::on_close(endpoint_impl_ptr const &endpoint, connection_ptr const &connection, int status,
                            std::string const &reason)
{
    connection_ended(connection, endpoint->on_close, status, reason);
}

void http_manager::on_error(endpoint_impl_ptr const &endpoint, connection_ptr const &connection,
                            std::error_code const &error)
{
    connection_ended(connection, endpoint->on_error, error);
}

// The name must start with "/", like a request path, or read_below_root refuses it. The text
// passes through a core_file one character at a time; `raw` is declared first so that the block
// outlives the file opened over it.
bool http_manager::read_file(std::ostream &out, std::string const &name)
{
    std::string raw;
    if (!read_below_root(m_root, name, raw))
        return false;
    util::core_file::ptr file;
    if (util::core_file::open_ram(raw.data(), raw.size(), OPEN_FLAG_READ, file))
        return false;
    for (int ch = file->getc(); ch != EOF; ch = file->getc())
        out.put(char(ch));
    return true;
}

void http_manager::serve_document(http_request_ptr, http_response_ptr response, std::string const &name)
{
    if (!m_active)
        return;
    std::ostringstream stream;
    if (read_file(stream, name))
    {
        response->set_status(200);
        response->set_body(stream.str());
    }
    else
        response->set_status(500);
}

// Copies a file and replaces the names between `init` and `term`. With "{" and "}", the text
// "a{x}b" becomes "a1b" if the callback turns "x" into "1". Replacements go straight to the output
// and are not scanned for further markers.
void http_manager::serve_template(http_request_ptr, http_response_ptr response, std::string const &name,
                                  std::function<bool(std::string &)> substitute, char init, char term)
{
    if (!m_active)
        return;
    std::ostringstream stream;
    if (!read_file(stream, name))
    {
        response->set_status(500);
        return;
    }
    std::istringstream in(stream.str());
    std::string out;
    while (in.good())
    {
        std::string text;
        std::getline(in, text, init);
        out += text;
        // The stream reaches its end here only if no further `init` was found, so the text just
        // added was the last piece.
        if (!in.good())
            break;
        std::string marked;
        std::getline(in, marked, term);
        // Reading up to a terminator does not set the end flag, even when that terminator is the
        // last character, so the flag means that none was found.
        if (in.eof())
        {
            // An unterminated marker stays as it was.
            out += init;
            out += marked;
        }
        else
        {
            // The callback works on a copy: if it changes the text and then returns false, the
            // original marker is still written back with both delimiters. A null callback leaves
            // every marker in place.
            std::string substituted = marked;
            if (substitute && substitute(substituted))
                out += substituted;
            else
            {
                out += init;
                out += marked;
                out += term;
            }
        }
    }
    response->set_status(200);
    response->set_body(out);
}

// Builds one object with the given name and the tags of the devices that the enumerator yields
// from `root`, in its order. Each key is written directly before its value, and the text is taken
// only after both levels are closed.
std::string machine_api_json(std::string_view name, device_t &root)
{
    util::json_writer writer;
    writer.start_object();
    writer.key("name");
    writer.string(name);
    writer.key("devices");
    writer.start_array();
    for (device_t &device : device_enumerator(root))
        writer.string(device.tag());
    writer.end_array();
    writer.end_object();
    return writer.take();
}

void export_machine_api(http_manager &http, std::string_view name, device_t &root)
{
    if (!http.is_active())
        return;
    // The text is built once, on the caller's thread, and shared with the handler as a constant.
    // Requests thus never touch the device tree from the network thread, but they keep showing the
    // devices as they were at this call.
    auto const body = std::make_shared<std::string const>(machine_api_json(name, root));
    http.add_http_handler("/api/machine",
                          [body](http_request_ptr, http_response_ptr response)
                          {
                              response->set_status(200);
                              response->set_content_type("application/json");
                              response->set_body(*body);
                          });
}
