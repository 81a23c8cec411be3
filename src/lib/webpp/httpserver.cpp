/*
 * Accepts TCP connections and carries each through a chain of asynchronous steps: read the head,
 * parse it, read the content, pick a route, send the answer, then read the next request if the
 * connection is kept. The pending handler of each step holds the socket and request by shared
 * pointer, so a step that queues nothing more lets the connection go. An answer is sent when the
 * last reference to its Response goes, not when the route function returns, so a route may keep it
 * and answer later. Time limits share one list and one sweep timer, and emptied Response objects
 * return to a pool. Config and any external io_context must be set before start().
 */
#include "httpserver.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace webpp
{

namespace
{

// One code stands for three cases: a Content-Length that is not a number, an HTTP version that is
// not a number, and a route function that throws. An on_error callback cannot tell them apart by
// the code.
std::error_code protocol_error()
{
    return std::make_error_code(std::errc::protocol_error);
}

// Lets the timer go; a timer that already fired has closed the socket.
void cancel(std::shared_ptr<ServerBase::Timeout> const &timer)
{
    // Null when the limit was configured as 0. Cancelling only sets a flag; the entry stays in
    // m_timeouts until the next sweep removes it.
    if (timer)
        timer->cancel();
}

// Room asked for by each read of a request's head: most requests fit in one, and less room
// costs less to make for each request.
constexpr std::size_t READ_SIZE = 4096;

} // namespace

// Works on the buffer the stream itself reads from, so bytes already extracted through the stream
// are no longer part of the result.
std::string ServerBase::Content::string() const
{
    return buffer_text(m_buffer);
}

// The ostream base receives the address of streambuf before that member is constructed. This works
// because the base only stores the pointer; nothing may be written until construction ends.
ServerBase::Response::Response(std::shared_ptr<socket_type> socket_, std::function<void(Response &)> on_release)
    : std::ostream(&streambuf), socket(std::move(socket_)), m_on_release(std::move(on_release))
{
}

ServerBase::Response::~Response()
{
    // Covers an answer destroyed without passing through the pool's deleter. After an earlier
    // release the callback is empty and this does nothing.
    release();
}

void ServerBase::Response::release() noexcept
{
    if (!m_on_release)
        return;
    // Taken out before the call, so that a second release() finds nothing to run and whatever the
    // callback captured (socket, request, timer) is freed when this function ends. A moved-from
    // std::function has an unspecified state, hence the explicit null that follows.
    auto const on_release = std::move(m_on_release);
    m_on_release = nullptr;
    // This runs from a destructor or a deleter, where an exception would end the program. If
    // copying the bytes or starting the write throws, the answer is lost instead.
    try
    {
        on_release(*this);
    }
    catch (...)
    {
    }
}

bool ServerBase::Response::empty_for_reuse()
{
    // Compared with the current global locale because that is what a newly made stream would take;
    // if the global one changed since, the old answer is discarded.
    std::locale const global;
    auto const plain = [&global](std::ios const &stream, std::streambuf const *buffer)
    {
        // These are the values a new stream starts with. A route that left, say, std::hex set
        // would otherwise make the next answer's Content-Length come out in hexadecimal.
        return stream.rdstate() == std::ios_base::goodbit &&
               stream.flags() == (std::ios_base::skipws | std::ios_base::dec) && stream.precision() == 6 &&
               stream.width() == 0 && stream.fill() == ' ' && !stream.tie() &&
               stream.exceptions() == std::ios_base::goodbit && stream.rdbuf() == buffer && stream.getloc() == global;
    };
    if (!plain(*this, &streambuf) || !plain(header_stream, header_stream.rdbuf()))
        return false;
    // Dropped here so that a pooled answer does not keep a finished connection open.
    socket.reset();
    streambuf.consume(streambuf.size());
    header_stream.str(std::string());
    return true;
}

// Writes straight into the answer's buffer while type() collects in header_stream, so these two
// may be called in either order, but status() must come before send(). Without it no status line
// is written at all.
ServerBase::Response &ServerBase::Response::status(int code)
{
    *this << status_line(code);
    return *this;
}

void ServerBase::Response::type(std::string const &content_type)
{
    header_stream << "Content-Type: " << content_type << "\r\n";
}

// Completes the answer: the collected fields, the length, the blank line and the body. Fields in
// header_stream reach the client only through this call, so it is needed even for an empty body.
// The 40 spare bytes are 16 for "Content-Length: ", 20 for the longest 64-bit number and 4 for the
// two line ends.
void ServerBase::Response::send(std::string const &body)
{
    std::string_view const fields = header_stream.view();
    // Room for it all at once: the buffer would otherwise grow by small steps as it fills.
    streambuf.prepare(fields.size() + 40 + body.size());
    *this << fields << "Content-Length: " << body.size() << "\r\n\r\n" << body;
}

// Each string ends with its own CR LF, so header fields can follow directly. A code outside the
// table, such as 418, is sent as 200 OK.
char const *status_line(int code) noexcept
{
    switch (code)
    {
    case 201:
        return "HTTP/1.0 201 Created\r\n";
    case 202:
        return "HTTP/1.0 202 Accepted\r\n";
    case 204:
        return "HTTP/1.0 204 No Content\r\n";
    case 300:
        return "HTTP/1.0 300 Multiple Choices\r\n";
    case 301:
        return "HTTP/1.0 301 Moved Permanently\r\n";
    case 302:
        return "HTTP/1.0 302 Moved Temporarily\r\n";
    case 304:
        return "HTTP/1.0 304 Not Modified\r\n";
    case 400:
        return "HTTP/1.0 400 Bad Request\r\n";
    case 401:
        return "HTTP/1.0 401 Unauthorized\r\n";
    case 403:
        return "HTTP/1.0 403 Forbidden\r\n";
    case 404:
        return "HTTP/1.0 404 Not Found\r\n";
    case 500:
        return "HTTP/1.0 500 Internal Server Error\r\n";
    case 501:
        return "HTTP/1.0 501 Not Implemented\r\n";
    case 502:
        return "HTTP/1.0 502 Bad Gateway\r\n";
    case 503:
        return "HTTP/1.0 503 Service Unavailable\r\n";
    default:
        return "HTTP/1.0 200 OK\r\n";
    }
}

ServerBase::~ServerBase()
{
    stop();
}

void ServerBase::start()
{
    // A context supplied beforehand is kept. With external_io_context set, its owner runs it and
    // start() returns at once; otherwise start() blocks until the loop ends.
    if (!io_context)
        io_context = std::make_shared<asio::io_context>();

    if (!acceptor)
        acceptor = std::make_unique<asio::ip::tcp::acceptor>(*io_context);
    auto const bound = listen(*acceptor, config.address, config.port, config.reuse_address);
    // Taken from the endpoint listen() returned, not from config. Both values feed the Host check
    // in find_resource, so they must be set before the first accept.
    m_bound_port = bound.port();
    m_loopback = bound.address().is_loopback();

    // Queued before the loop runs, because run() returns immediately when it has no work.
    accept();

    if (!external_io_context)
    {
        // A stopped io_context refuses to run until it is restarted; this lets start() follow an
        // earlier stop().
        io_context->restart();
        io_context->run();
    }
}

void ServerBase::stop()
{
    if (acceptor)
    {
        // Closing completes the pending accept with operation_aborted, which accepted() takes as
        // the sign not to accept again.
        std::error_code ignored;
        acceptor->close(ignored);
    }
    if (m_accept_retry)
        m_accept_retry->cancel();
    if (m_sweep)
    {
        // Resetting as well as cancelling matters: a sweep handler already queued with success
        // compares its own timer with m_sweep, finds them different and stops.
        m_sweep->cancel();
        m_sweep.reset();
    }
    if (io_context && !external_io_context)
        io_context->stop();
}

void ServerBase::accepted(std::shared_ptr<socket_type> const &socket, std::error_code const &error)
{
    // Counted before the next accept makes its socket.
    bool const over_limit = connection_count() > MAX_CONNECTIONS;
    // The next accept is queued before this connection is served, so one client does not hold up
    // the others. An aborted accept means the listening socket was closed, and nothing is queued.
    if (error != asio::error::operation_aborted)
    {
        if (!error)
            accept();
        else
        {
            // Out of descriptors, most likely: give the system a moment instead of spinning.
            m_accept_retry = std::make_shared<asio::steady_timer>(*io_context, std::chrono::milliseconds(100));
            m_accept_retry->async_wait(
                [this](std::error_code const &waited)
                {
                    // stop() may have closed the listening socket during the wait.
                    if (!waited && acceptor && acceptor->is_open())
                        accept();
                });
        }
    }
    if (!error)
    {
        std::error_code ignored;
        if (over_limit)
        {
            // The count includes this socket, so exactly MAX_CONNECTIONS may be open and the one
            // after that is closed without an answer.
            socket->close(ignored);
            return;
        }
        // Sends small answers at once instead of letting the system hold them back to fill a
        // packet. A failure here only costs speed, so it is ignored.
        socket->set_option(asio::ip::tcp::no_delay(true), ignored);
        read_request_and_content(socket);
    }
    else if (on_error)
        on_error(std::make_shared<Request>(), error);
}

void Server::accept()
{
    if (!acceptor || !acceptor->is_open())
        return;
    // The handler holds the socket too, which keeps it alive while the accept is pending.
    auto socket = new_socket();
    acceptor->async_accept(*socket, [this, socket](std::error_code const &error) { accepted(socket, error); });
}

std::shared_ptr<ServerBase::Timeout> ServerBase::get_timeout_timer(std::shared_ptr<socket_type> const &socket,
                                                                   long seconds)
{
    // A limit of 0 means no limit; callers pass the null on to cancel(), which accepts it.
    if (seconds == 0)
        return nullptr;
    auto timer = std::make_shared<Timeout>(socket, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
    // Stored as a weak pointer: only the step's handlers own the limit, so when they go without
    // cancelling, the entry expires by itself.
    m_timeouts.push_back(timer);
    // The sweep timer exists only while there are limits to watch. The first limit starts it, and
    // the sweep that empties the list drops it.
    if (!m_sweep)
    {
        m_sweep = std::make_shared<asio::steady_timer>(*io_context);
        sweep_timeouts();
    }
    return timer;
}

// Every 100 ms while limits are in force: expired ones close their sockets, ended ones go.
void ServerBase::sweep_timeouts()
{
    // This period is also the precision: a 5 second limit takes effect at the first sweep after it
    // expires, normally within about 100 ms.
    m_sweep->expires_after(std::chrono::milliseconds(100));
    m_sweep->async_wait(
        [this, sweep = m_sweep](std::error_code const &error)
        {
            // The timer was cancelled or replaced since this wait began. Going on would run two
            // sweep chains over the same list.
            if (error || sweep != m_sweep)
                return;
            auto const now = std::chrono::steady_clock::now();
            std::erase_if(m_timeouts,
                          [now](std::weak_ptr<Timeout> const &weak)
                          {
                              auto const timer = weak.lock();
                              if (!timer || timer->m_cancelled)
                                  return true;
                              if (timer->m_deadline > now)
                                  return false;
                              // The limit does not own the socket, so a connection that has
                              // already ended is not kept open by it.
                              if (auto const socket = timer->m_socket.lock())
                              {
                                  std::error_code ignored;
                                  // The pending read or write then completes with an error, and
                                  // its handler reports that and lets the connection go.
                                  socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                                  socket->close(ignored);
                              }
                              return true;
                          });
            if (m_timeouts.empty())
                m_sweep.reset();
            else
                sweep_timeouts();
        });
}

void ServerBase::error(std::shared_ptr<Request> const &request, std::error_code const &code)
{
    if (on_error)
        on_error(request, code);
}

void ServerBase::read_request_and_content(std::shared_ptr<socket_type> const &socket)
{
    auto request = std::make_shared<Request>();
    std::error_code failed;
    // Fails when the peer has already gone. The address then stays empty and the port 0, and the
    // read that follows reports the real error.
    auto const peer = socket->remote_endpoint(failed);
    if (!failed)
    {
        request->remote_endpoint_address = peer.address().to_string();
        request->remote_endpoint_port = peer.port();
    }
    // One limit covers the whole head, however many reads it takes, so a client sending a byte at
    // a time gains no extra time.
    read_head(socket, request, get_timeout_timer(socket, config.timeout_request), 0);
}

// The next request on a kept connection comes from the same peer: no need to ask the system.
// When nothing holds the previous request any more, it is emptied and read into again (its
// buffer keeps its room); bytes past its content are dropped either way.
void ServerBase::read_next_request(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> previous)
{
    std::shared_ptr<Request> request;
    // A count of 1 means the parameter is the sole owner. A route function that stored the request
    // keeps it unchanged, and a new one is made.
    if (previous.use_count() == 1)
    {
        request = std::move(previous);
        request->method.clear();
        request->path.clear();
        request->http_version.clear();
        request->header.clear();
        request->keys.clear();
        request->params.clear();
        request->streambuf.consume(request->streambuf.size());
        // Clears the stream's end-of-file and failure flags, not its bytes; with them set, a route
        // could not read the next content.
        request->content.clear();
    }
    else
    {
        request = std::make_shared<Request>();
        request->remote_endpoint_address = previous->remote_endpoint_address;
        request->remote_endpoint_port = previous->remote_endpoint_port;
    }
    // The limit starts now, so it also bounds how long a kept connection may sit idle: 5 seconds
    // by default.
    read_head(socket, request, get_timeout_timer(socket, config.timeout_request), 0);
}

// Reads until the buffer holds CR LF CR LF, never more than the header bound.
void ServerBase::read_head(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                           std::shared_ptr<Timeout> const &timer, std::size_t searched)
{
    asio::streambuf &buffer = request->streambuf;
    {
        auto const data = buffer.data();
        std::string_view const bytes(static_cast<char const *>(data.data()), data.size());
        // The end mark may straddle two reads. With 100 bytes already searched, the last three
        // could be CR LF CR, so the search resumes at 97 rather than at 100.
        std::size_t const from = searched < 3 ? 0 : searched - 3;
        std::size_t const found = bytes.find("\r\n\r\n", from);
        if (found != std::string_view::npos)
        {
            cancel(timer);
            head_complete(socket, request, found + 4);
            return;
        }
        if (bytes.size() >= MAX_HEAD)
        {
            // Past the bound without an end: dropped without an answer.
            cancel(timer);
            return;
        }
    }
    // At least 1 here, since a full buffer returned above; a read of zero bytes would make no
    // progress.
    std::size_t const room = MAX_HEAD - buffer.size();
    socket->async_read_some(buffer.prepare(std::min(room, READ_SIZE)),
                            [this, socket, request, timer](std::error_code const &error, std::size_t length)
                            {
                                if (error)
                                {
                                    cancel(timer);
                                    this->error(request, error);
                                    return;
                                }
                                // Taken before commit(), so that the next call searches just the
                                // new bytes and the three before them.
                                std::size_t const before = request->streambuf.size();
                                request->streambuf.commit(length);
                                read_head(socket, request, timer, before);
                            });
}

void ServerBase::head_complete(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                               std::size_t head_size)
{
    // Content bytes that arrived together with the head. Computed before consume() changes the
    // buffer's size.
    std::size_t const extra = request->streambuf.size() - head_size;
    // The lines are read in place, each up to its LF with its CR kept; what they took is then
    // consumed, so that the content stream starts after them.
    auto const data = request->streambuf.data();
    std::string_view const bytes(static_cast<char const *>(data.data()), data.size());
    std::size_t position = 0;
    auto const next_line = [&bytes, &position](std::string_view &line)
    {
        if (position >= bytes.size())
            return false;
        std::size_t const end = std::min(bytes.find('\n', position), bytes.size());
        line = bytes.substr(position, end - position);
        position = std::min(end + 1, bytes.size());
        return true;
    };

    std::string_view line;
    next_line(line);
    // Its CR does not count.
    if (line.size() > MAX_REQUEST_LINE + 1)
        return;
    // For "GET / HTTP/1.1" the spaces are at 3 and 5 and the slash of the version at 10, giving
    // "GET", "/" and "1.1" once the CR is removed. A line of another shape returns with nothing
    // queued, so it gets no answer and no error callback.
    std::size_t const first = line.find(' ');
    if (first == std::string_view::npos)
        return;
    std::size_t const second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return;
    std::size_t const slash = line.find('/', second + 1);
    if (slash == std::string_view::npos || line.compare(second + 1, slash - second - 1, "HTTP") != 0)
        return;
    request->method = line.substr(0, first);
    request->path = line.substr(first + 1, second - first - 1);
    request->http_version = line.substr(slash + 1);
    if (!request->http_version.empty())
        request->http_version.pop_back();

    // The request line with its CR, plus 1 for the LF: 16 for "GET / HTTP/1.1". The rest of the
    // head is held to its own bound.
    std::size_t const header_start = line.size() + 1;
    if (head_size - header_start > MAX_HEADER_BLOCK)
        return;
    std::size_t fields = 0;
    while (next_line(line))
    {
        header_line const kind = add_header_field(line, request->header);
        if (kind == header_line::end)
            break;
        // Only lines that were stored as fields are counted.
        if (kind == header_line::field && ++fields > MAX_HEADER_FIELDS)
            return;
    }
    // Invalidates the views `bytes` and `line`; all that is needed later has been copied into the
    // request by now.
    request->streambuf.consume(position);

    auto const length_field = request->header.find("Content-Length");
    if (length_field == request->header.end())
    {
        find_resource(socket, request);
        return;
    }
    std::string const &text = length_field->second;
    unsigned long long length = 0;
    // An empty value, a sign or a leading letter fails, and so does a number too large for 64
    // bits.
    auto const [end, failed] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (failed != std::errc() || end == text.data())
    {
        error(request, protocol_error());
        return;
    }
    if (length > MAX_CONTENT)
        return;
    // The content came in whole with the head; bytes beyond it stay in the buffer and are visible
    // through the content stream.
    if (length <= extra)
    {
        find_resource(socket, request);
        return;
    }
    auto timer = get_timeout_timer(socket, config.timeout_content);
    // Reads only what is missing: with a length of 10 and 4 bytes already here, 6 more. The
    // subtraction cannot wrap, because length is greater than extra at this point.
    asio::async_read(*socket, request->streambuf, asio::transfer_exactly(std::size_t(length - extra)),
                     [this, socket, request, timer](std::error_code const &error, std::size_t)
                     {
                         cancel(timer);
                         if (error)
                             this->error(request, error);
                         else
                             find_resource(socket, request);
                     });
}

void ServerBase::answer_forbidden(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request)
{
    write_response(socket, request,
                   [](std::shared_ptr<Response> response, std::shared_ptr<Request>)
                   {
                       response->status(403);
                       // Needed although the body is empty: it writes "Content-Length: 0" and the
                       // blank line that ends the header.
                       response->send("");
                   });
}

void ServerBase::find_resource(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request)
{
    // A loopback server answers only requests meant for it: a page elsewhere that rebinds its
    // own name to 127.0.0.1 sends that name.
    if (m_loopback)
    {
        // Checked before upgrades and routes, so it covers both. A request without a Host field
        // passes.
        auto const host = request->header.find("Host");
        if (host != request->header.end() && !is_loopback_host(host->second, m_bound_port))
        {
            answer_forbidden(socket, request);
            return;
        }
    }

    // Held while the callback or route function runs, so these must not call on_get(), which locks
    // the same non-recursive mutex.
    std::unique_lock lock(resource_mutex);
    if (on_upgrade && request->header.find("Upgrade") != request->header.end())
    {
        // Takes precedence over every route. The server queues nothing more for this socket; the
        // callback must keep it to go on using it.
        on_upgrade(socket, request);
        return;
    }
    // One match object for every route: its storage is reused from route to route.
    std::smatch match;
    for (auto &[route, methods] : resource)
    {
        // The cheap lookup comes before the regular expression. A path registered just for another
        // method is passed over, and the search goes on.
        auto const method = methods.find(request->method);
        if (method == methods.end())
            continue;
        if (!route.full_match(request->path, match))
            continue;
        request->keys = method->second.first;
        for (std::size_t i = 0; i < request->keys.size(); ++i)
        {
            std::string value;
            // Group 0 is the whole path, so key i belongs to group i + 1. An optional group that
            // took no part leaves an empty value, and of two keys with the same name the first one
            // stays.
            if (i + 1 < match.size() && match[i + 1].matched)
                value = match.str(i + 1);
            request->params.emplace(request->keys[i].name, std::move(value));
        }
        write_response(socket, request, method->second.second);
        return;
    }
    // Chosen by method alone. Without an entry nothing is queued, and the connection is let go
    // unanswered.
    auto const fallback = default_resource.find(request->method);
    if (fallback != default_resource.end())
        write_response(socket, request, fallback->second);
}

void ServerBase::write_response(std::shared_ptr<socket_type> const &socket, std::shared_ptr<Request> const &request,
                                route_function const &function)
{
    // Keep-alive: HTTP/1.1 and later, unless a "Connection" field says "close".
    double version = 0;
    std::string const &text = request->http_version;
    // The text must be a number to its last character. The limit 1.05 lies between 1.0 and 1.1, so
    // the test does not depend on how 1.1 is rounded.
    auto const [end, failed] = std::from_chars(text.data(), text.data() + text.size(), version);
    bool const version_read = failed == std::errc() && end == text.data() + text.size();
    bool keep_alive = version_read && version > 1.05;
    auto const range = request->header.equal_range("Connection");
    for (auto it = range.first; it != range.second; ++it)
        if (case_insensitive_equals()(it->second, "close"))
            keep_alive = false;

    // Started before the route function runs, so preparing the answer and sending it share this
    // one limit.
    auto timer = get_timeout_timer(socket, config.timeout_content);
    // Becomes the answer's release callback and so runs once, when the last reference to the
    // answer goes.
    auto const send = [this, socket, request, timer, version_read, keep_alive](Response &response)
    {
        // The bytes outlive the response: one block holds them and their count of holders.
        auto const data = response.streambuf.data();
        // Made without zeroing, since the copy below fills the whole block.
        auto const bytes = std::make_shared_for_overwrite<char[]>(data.size());
        std::memcpy(bytes.get(), data.data(), data.size());
        asio::async_write(*socket, asio::const_buffer(bytes.get(), data.size()),
                          // Its own copy of the request, not a const one, so that the next read may take it over.
                          [this, socket, request = std::shared_ptr<Request>(request), timer, bytes, version_read,
                           keep_alive](std::error_code const &error, std::size_t) mutable
                          {
                              cancel(timer);
                              if (error)
                                  this->error(request, error);
                              else if (!version_read)
                                  this->error(request, protocol_error());
                              else if (keep_alive)
                                  read_next_request(socket, std::move(request));
                          });
    };
    auto response = make_response(socket, send);
    // The status line always names HTTP/1.0, which a client takes as the end of the
    // connection unless it is told otherwise.
    if (keep_alive)
        response->header_stream << "Connection: keep-alive\r\n";
    // The local reference to the answer goes when this function returns. If the route function
    // kept none, that is the moment the answer is sent.
    try
    {
        function(response, request);
    }
    catch (...)
    {
        // What the function wrote is still sent.
        error(request, protocol_error());
    }
}

std::shared_ptr<ServerBase::Response> ServerBase::make_response(std::shared_ptr<socket_type> const &socket,
                                                                std::function<void(Response &)> on_release)
{
    std::unique_ptr<Response> response;
    {
        // Locked just for the take; building a new answer happens outside the lock.
        std::lock_guard const lock(m_responses->mutex);
        if (!m_responses->free.empty())
        {
            response = std::move(m_responses->free.back());
            m_responses->free.pop_back();
        }
    }
    if (response)
    {
        response->socket = socket;
        response->m_on_release = std::move(on_release);
    }
    else
        response = std::make_unique<Response>(socket, std::move(on_release));
    // When the last reference goes the answer is sent, then kept for another request.
    return std::shared_ptr<Response>(response.release(),
                                     [pool = m_responses](Response *released)
                                     {
                                         // Takes ownership first, so that every way out below
                                         // either pools the answer or deletes it.
                                         std::unique_ptr<Response> owned(released);
                                         // Must come before the emptying, because sending copies
                                         // the bytes out of the answer's buffer.
                                         owned->release();
                                         try
                                         {
                                             if (!owned->empty_for_reuse())
                                                 return;
                                             std::lock_guard const lock(pool->mutex);
                                             // Bounds the memory the pool may hold; an answer
                                             // beyond that is deleted.
                                             if (pool->free.size() < std::size_t(MAX_CONNECTIONS))
                                                 pool->free.push_back(std::move(owned));
                                         }
                                         catch (...)
                                         {
                                         }
                                     });
}

void ServerBase::on_get(std::string const &path, route_function function)
{
    std::vector<path2regex::Token> keys;
    // Compiled outside the lock, which keeps a slow or failing pattern from holding up requests.
    std::regex expression = path2regex::path_to_regex(path, keys);
    std::lock_guard const lock(resource_mutex);
    // The key for the lookup needs no compiled pattern: a std::regex has no order, so the path
    // text decides.
    auto found = resource.find(regex_orderable(path, std::regex()));
    // A path already present keeps its compiled expression. The keys are copied here because they
    // are moved into the method's entry below.
    if (found == resource.end())
        found = resource
                    .emplace(regex_orderable(path, std::move(expression), keys, path2regex::literal_prefix(path)),
                             route_methods())
                    .first;
    // Registering the same path again replaces its GET function and keys and leaves other methods
    // alone.
    found->second.insert_or_assign("GET", std::make_pair(std::move(keys), std::move(function)));
}

} // namespace webpp
