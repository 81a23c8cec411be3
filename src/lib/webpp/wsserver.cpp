#include "wsserver.h"

#include "lib/util/base64.h"
#include "lib/util/hashing.h"

#include <chrono>

namespace webpp
{

namespace
{

// Runs a callback of the endpoint's owner: whatever it throws stays here, and the connection
// goes on.
template <typename Function, typename... Args> void call_guarded(Function const &function, Args &&...args)
{
    if (!function)
        return;
    try
    {
        function(std::forward<Args>(args)...);
    }
    catch (...)
    {
    }
}

// Reads until the buffer holds at least `count` bytes: whatever else has arrived comes along,
// so the next frames are often there already.
template <typename Handler>
void read_at_least(socket_type &socket, asio::streambuf &buffer, std::size_t count, Handler &&handler)
{
    if (buffer.size() >= count)
    {
        asio::post(socket.get_executor(),
                   [handler = std::forward<Handler>(handler)]() mutable { handler(std::error_code()); });
        return;
    }
    asio::async_read(socket, buffer, asio::transfer_at_least(count - buffer.size()),
                     [handler = std::forward<Handler>(handler)](std::error_code const &error, std::size_t) mutable
                     { handler(error); });
}

std::uint64_t big_endian(asio::streambuf &buffer, int bytes)
{
    std::uint64_t value = 0;
    std::istream stream(&buffer);
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | std::uint8_t(stream.get());
    return value;
}

} // namespace

std::string const SocketServerBase::ws_magic_string = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string SocketServerBase::Message::string() const
{
    return buffer_text(m_streambuf);
}

SocketServerBase::Connection::~Connection()
{
    if (timer_idle)
        timer_idle->cancel();
}

SocketServerBase::~SocketServerBase()
{
    stop();
    // The open connections go before the I/O context they were made on.
    for (auto &[pattern, route] : endpoint)
    {
        std::lock_guard const lock(route.connections_mutex);
        route.connections.clear();
    }
}

void SocketServerBase::stop()
{
    if (acceptor)
    {
        std::error_code ignored;
        acceptor->close(ignored);
    }
}

SocketServerBase::Endpoint &SocketServerBase::route(std::string const &pattern)
{
    std::vector<path2regex::Token> keys;
    std::regex expression = path2regex::path_to_regex(pattern, keys);
    std::lock_guard const lock(endpoint_mutex);
    auto found = endpoint.find(regex_orderable(pattern, std::regex()));
    if (found == endpoint.end())
        found = endpoint
                    .try_emplace(regex_orderable(pattern, std::move(expression), std::move(keys),
                                                 path2regex::literal_prefix(pattern)))
                    .first;
    return found->second;
}

std::string SocketServerBase::accept_value(std::string const &key)
{
    util::sha1_creator sha1;
    std::string const text = key + ws_magic_string;
    sha1.append(text.data(), std::uint32_t(text.size()));
    util::sha1_t const digest = sha1.finish();
    return util::base64_encode(digest.m_raw, sizeof(digest.m_raw));
}

bool SocketServerBase::generate_handshake(std::shared_ptr<Connection> const &connection, std::ostream &handshake) const
{
    auto const key = connection->header.find("Sec-WebSocket-Key");
    if (key == connection->header.end())
        return false;
    handshake << "HTTP/1.1 101 Web Socket Protocol Handshake\r\n";
    handshake << "Upgrade: websocket\r\n";
    handshake << "Connection: Upgrade\r\n";
    handshake << "Sec-WebSocket-Accept: " << accept_value(key->second) << "\r\n";
    handshake << "\r\n";
    return true;
}

void SocketServerBase::write_handshake(std::shared_ptr<Connection> const &connection,
                                       std::shared_ptr<asio::streambuf> const &read_buffer)
{
    // A page from elsewhere may not talk to this server through the user's browser.
    auto const origin = connection->header.find("Origin");
    if (origin != connection->header.end() &&
        !is_loopback_origin(origin->second, origin_port ? origin_port : config.port))
        return;

    std::lock_guard const lock(endpoint_mutex);
    for (auto &[pattern, route] : endpoint)
    {
        std::smatch match;
        if (!pattern.may_match(connection->path) || !std::regex_match(connection->path, match, pattern.regex))
            continue;
        auto response = std::make_shared<asio::streambuf>();
        std::ostream handshake(response.get());
        if (!generate_handshake(connection, handshake))
            return;
        connection->path_match = std::move(match);
        Endpoint *const chosen = &route;
        asio::async_write(*connection->socket, *response,
                          [this, connection, read_buffer, response, chosen](std::error_code const &error, std::size_t)
                          {
                              if (error)
                                  connection_error(connection, *chosen, error);
                              else
                              {
                                  connection_open(connection, *chosen);
                                  read_message(connection, read_buffer, *chosen);
                              }
                          });
        return;
    }
}

void SocketServerBase::connection_open(std::shared_ptr<Connection> const &connection, Endpoint &route)
{
    if (config.timeout_idle != 0)
    {
        connection->timer_idle = std::make_unique<asio::steady_timer>(connection->socket->get_executor());
        connection->timer_idle->expires_after(std::chrono::seconds(config.timeout_idle));
        timer_idle_expired_function(connection);
    }
    {
        std::lock_guard const lock(route.connections_mutex);
        route.connections.insert(connection);
    }
    call_guarded(route.on_open, connection);
}

void SocketServerBase::read_message(std::shared_ptr<Connection> const &connection,
                                    std::shared_ptr<asio::streambuf> const &buffer, Endpoint &route)
{
    read_at_least(*connection->socket, *buffer, 2,
                  [this, connection, buffer, &route](std::error_code const &error)
                  {
                      if (error)
                      {
                          connection_error(connection, route, error);
                          return;
                      }
                      std::istream stream(buffer.get());
                      unsigned char const first = std::uint8_t(stream.get());
                      unsigned char const second = std::uint8_t(stream.get());
                      if (!(second & 0x80))
                      {
                          std::string const reason = "message from client not masked";
                          send_close(connection, 1002, reason);
                          connection_close(connection, route, 1002, reason);
                          return;
                      }
                      std::uint8_t const code = second & 0x7f;
                      if (code < 126)
                      {
                          read_message_content(connection, buffer, code, route, first);
                          return;
                      }
                      int const bytes = code == 126 ? 2 : 8;
                      read_at_least(*connection->socket, *buffer, std::size_t(bytes),
                                    [this, connection, buffer, &route, first, bytes](std::error_code const &error)
                                    {
                                        if (error)
                                            connection_error(connection, route, error);
                                        else
                                            read_message_content(connection, buffer, big_endian(*buffer, bytes), route,
                                                                 first);
                                    });
                  });
}

void SocketServerBase::read_message_content(std::shared_ptr<Connection> const &connection,
                                            std::shared_ptr<asio::streambuf> const &buffer, std::uint64_t length,
                                            Endpoint &route, unsigned char fin_rsv_opcode)
{
    if (length > MAX_FRAME)
    {
        // Refused before anything is allocated for it.
        std::string const reason = "message too big";
        send_close(connection, 1009, reason);
        connection_close(connection, route, 1009, reason);
        return;
    }
    read_at_least(*connection->socket, *buffer, std::size_t(length) + 4,
                  [this, connection, buffer, length, &route, fin_rsv_opcode](std::error_code const &error)
                  {
                      if (error)
                      {
                          connection_error(connection, route, error);
                          return;
                      }
                      auto const *bytes = static_cast<std::uint8_t const *>(buffer->data().data());
                      std::uint8_t key[4];
                      std::copy(bytes, bytes + 4, key);
                      auto message = std::make_shared<Message>(fin_rsv_opcode, length);
                      auto out = message->m_streambuf.prepare(std::size_t(length));
                      auto *target = static_cast<std::uint8_t *>(out.data());
                      for (std::size_t i = 0; i < length; ++i)
                          target[i] = bytes[4 + i] ^ key[i & 3];
                      message->m_streambuf.commit(std::size_t(length));
                      buffer->consume(std::size_t(length) + 4);
                      dispatch(connection, buffer, route, message);
                  });
}

void SocketServerBase::dispatch(std::shared_ptr<Connection> const &connection,
                                std::shared_ptr<asio::streambuf> const &buffer, Endpoint &route,
                                std::shared_ptr<Message> const &message)
{
    int const opcode = message->fin_rsv_opcode & 0x0f;
    if (opcode == 8)
    {
        int status = 0;
        std::string reason = message->string();
        if (message->length >= 2)
        {
            status = (std::uint8_t(reason[0]) << 8) | std::uint8_t(reason[1]);
            reason.erase(0, 2);
        }
        send_close(connection, status, reason, [connection](std::error_code const &) {});
        connection_close(connection, route, status, reason);
        return;
    }
    if (opcode == 9)
    {
        auto pong = std::make_shared<SendStream>();
        *pong << message->string();
        send(connection, pong, nullptr, std::uint8_t(message->fin_rsv_opcode + 1));
    }
    else if (route.on_message)
    {
        timer_idle_reset(connection);
        call_guarded(route.on_message, connection, message);
    }
    read_message(connection, buffer, route);
}

void SocketServerBase::connection_close(std::shared_ptr<Connection> const &connection, Endpoint &route, int status,
                                        std::string const &reason)
{
    if (config.timeout_idle != 0 && connection->timer_idle)
        connection->timer_idle->cancel();
    {
        std::lock_guard const lock(route.connections_mutex);
        route.connections.erase(connection);
    }
    call_guarded(route.on_close, connection, status, reason);
}

void SocketServerBase::connection_error(std::shared_ptr<Connection> const &connection, Endpoint &route,
                                        std::error_code const &error)
{
    if (config.timeout_idle != 0 && connection->timer_idle)
        connection->timer_idle->cancel();
    {
        std::lock_guard const lock(route.connections_mutex);
        route.connections.erase(connection);
    }
    call_guarded(route.on_error, connection, error);
}

void SocketServerBase::timer_idle_reset(std::shared_ptr<Connection> const &connection) const
{
    if (config.timeout_idle == 0 || !connection->timer_idle)
        return;
    if (connection->timer_idle->expires_after(std::chrono::seconds(config.timeout_idle)) != 0)
        timer_idle_expired_function(connection);
}

void SocketServerBase::timer_idle_expired_function(std::shared_ptr<Connection> const &connection) const
{
    std::weak_ptr<Connection> const weak = connection;
    connection->timer_idle->async_wait(
        [this, weak](std::error_code const &error)
        {
            if (error)
                return;
            if (auto const connection = weak.lock())
                send_close(connection, 1000, "idle timeout");
        });
}

void SocketServerBase::send(std::shared_ptr<webpp::Connection> connection_base,
                            std::shared_ptr<SendStream> const &payload, send_callback const &callback,
                            unsigned char fin_rsv_opcode) const
{
    auto connection = std::dynamic_pointer_cast<Connection>(connection_base);
    if (!connection)
        return;
    if (fin_rsv_opcode != 136)
        timer_idle_reset(connection);

    SendData data{{}, 0, payload ? payload : std::make_shared<SendStream>(), callback};
    std::size_t const length = data.payload->size();
    data.header[data.header_size++] = char(fin_rsv_opcode);
    if (length < 126)
        data.header[data.header_size++] = char(length);
    else if (length < 65536)
    {
        data.header[data.header_size++] = char(126);
        data.header[data.header_size++] = char(length >> 8);
        data.header[data.header_size++] = char(length);
    }
    else
    {
        data.header[data.header_size++] = char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            data.header[data.header_size++] = char(std::uint64_t(length) >> shift);
    }
    asio::post(connection->strand,
               [connection, data = std::move(data)]() mutable
               {
                   connection->send_queue.push_back(std::move(data));
                   if (connection->send_queue.size() == 1)
                       connection->send_from_queue(connection);
               });
}

// The header and the payload go out in one gathered write.
void SocketServerBase::Connection::send_from_queue(std::shared_ptr<Connection> const &self)
{
    SendData &front = send_queue.front();
    std::array<asio::const_buffer, 2> const buffers = {asio::buffer(front.header.data(), front.header_size),
                                                       front.payload->m_streambuf.data()};
    asio::async_write(*socket, buffers,
                      asio::bind_executor(strand,
                                          [self](std::error_code const &error, std::size_t)
                                          {
                                              auto const callback = self->send_queue.front().callback;
                                              if (error)
                                                  self->send_queue.clear();
                                              else
                                                  self->send_queue.pop_front();
                                              call_guarded(callback, error);
                                              // Already on the strand.
                                              if (!error && !self->send_queue.empty())
                                                  self->send_from_queue(self);
                                          }));
}

void SocketServerBase::send_close(std::shared_ptr<webpp::Connection> connection_base, int status,
                                  std::string const &reason, send_callback const &callback) const
{
    auto connection = std::dynamic_pointer_cast<Connection>(connection_base);
    if (!connection || connection->closed.exchange(true))
        return;
    auto payload = std::make_shared<SendStream>();
    payload->put(char(status >> 8));
    payload->put(char(status & 0xff));
    *payload << reason;
    send(connection, payload, callback, 136);
}

void SocketServerBase::start()
{
    if (!io_context)
        io_context = std::make_shared<asio::io_context>();
    else if (io_context->stopped())
        io_context->restart();

    if (!acceptor)
        acceptor = std::make_unique<asio::ip::tcp::acceptor>(*io_context);
    m_bound_port = listen(*acceptor, config.address, config.port, config.reuse_address).port();
    accept();
    io_context->run();
}

void SocketServer::accept()
{
    if (!acceptor || !acceptor->is_open())
        return;
    auto connection = std::make_shared<Connection>(m_sockets.make_socket(*io_context), *io_context);
    acceptor->async_accept(*connection->socket,
                           [this, connection](std::error_code const &error)
                           {
                               if (error == asio::error::operation_aborted)
                                   return;
                               bool const over_limit = m_sockets.count() > MAX_CONNECTIONS;
                               if (error)
                               {
                                   // Out of descriptors, most likely: give the system a moment instead of spinning.
                                   m_accept_retry = std::make_shared<asio::steady_timer>(
                                       *io_context, std::chrono::milliseconds(100));
                                   m_accept_retry->async_wait(
                                       [this](std::error_code const &waited)
                                       {
                                           if (!waited)
                                               accept();
                                       });
                                   return;
                               }
                               accept();
                               if (over_limit)
                               {
                                   std::error_code ignored;
                                   connection->socket->close(ignored);
                                   return;
                               }
                               std::error_code ignored;
                               connection->socket->set_option(asio::ip::tcp::no_delay(true), ignored);
                               read_handshake(connection);
                           });
}

void SocketServerBase::read_handshake(std::shared_ptr<Connection> const &connection)
{
    std::error_code failed;
    auto const peer = connection->socket->remote_endpoint(failed);
    if (!failed)
    {
        connection->remote_endpoint_address = peer.address().to_string();
        connection->remote_endpoint_port = peer.port();
    }
    std::shared_ptr<asio::steady_timer> timer;
    if (config.timeout_request != 0)
    {
        timer = std::make_shared<asio::steady_timer>(*io_context, std::chrono::seconds(config.timeout_request));
        std::weak_ptr<Connection> const weak = connection;
        timer->async_wait(
            [weak](std::error_code const &error)
            {
                if (error)
                    return;
                if (auto const connection = weak.lock())
                {
                    std::error_code ignored;
                    connection->socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                    connection->socket->close(ignored);
                }
            });
    }
    auto buffer = std::make_shared<asio::streambuf>(MAX_HEAD);
    asio::async_read_until(*connection->socket, *buffer, "\r\n\r\n",
                           [this, connection, buffer, timer](std::error_code const &error, std::size_t)
                           {
                               if (timer)
                                   timer->cancel();
                               if (error)
                                   return;
                               std::istream stream(buffer.get());
                               std::string line;
                               std::getline(stream, line);
                               std::size_t const first = line.find(' ');
                               if (first != std::string::npos)
                               {
                                   connection->method = line.substr(0, first);
                                   std::size_t const second = line.find(' ', first + 1);
                                   if (second != std::string::npos)
                                   {
                                       connection->path = line.substr(first + 1, second - first - 1);
                                       if (line.size() > second + 6)
                                           connection->http_version = line.substr(second + 6, line.size() - second - 7);
                                       else
                                           connection->http_version = "1.1";
                                   }
                               }
                               while (std::getline(stream, line) &&
                                      add_header_field(line, connection->header) != header_line::end)
                               {
                               }
                               write_handshake(connection, buffer);
                           });
}

} // namespace webpp
