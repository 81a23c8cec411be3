// The WebSocket layer (RFC 6455): the opening handshake of an upgraded request, client frames
// read and unmasked, pings and close frames answered, and a per-connection send queue.
#ifndef ZELK_LIB_WEBPP_WSSERVER_H
#define ZELK_LIB_WEBPP_WSSERVER_H

#include "webpp.h"

#include <functional>
#include <istream>
#include <list>
#include <map>
#include <mutex>
#include <ostream>
#include <system_error>
#include <unordered_set>

namespace webpp
{

class Connection
{
public:
    virtual ~Connection() = default;

    std::string method;
    std::string path;
    std::string http_version;
    CaseInsensitiveMultimap header;
    std::smatch path_match;
    std::string remote_endpoint_address;
};

class SocketServerBase
{
public:
    struct Config
    {
        unsigned short port = 80;
        long timeout_request = 5;
        long timeout_idle = 0;
        std::string address = "127.0.0.1"; // empty: every IPv4 interface
        bool reuse_address = true;
    };

    // One received frame, unmasked.
    class Message : public std::istream
    {
    public:
        Message(unsigned char first_byte, std::uint64_t payload_length)
            : std::istream(&m_streambuf), fin_rsv_opcode(first_byte), length(payload_length)
        {
        }
        std::size_t size() const noexcept { return m_streambuf.size(); }
        std::string string() const;

        unsigned char fin_rsv_opcode;
        std::uint64_t length;

    private:
        friend class SocketServerBase;
        asio::streambuf m_streambuf;
    };

    class SendStream : public std::ostream
    {
    public:
        SendStream() : std::ostream(&m_streambuf) {}
        std::size_t size() const noexcept { return m_streambuf.size(); }

    private:
        friend class SocketServerBase;
        asio::streambuf m_streambuf;
    };

    using send_callback = std::function<void(std::error_code const &)>;

    struct SendData
    {
        std::array<char, 10> header; // the frame's first byte and its length field
        std::size_t header_size;
        std::shared_ptr<SendStream> payload;
        send_callback callback;
    };

    class Connection : public webpp::Connection
    {
    public:
        Connection(std::shared_ptr<socket_type> socket_, asio::io_context &context)
            : socket(std::move(socket_)), strand(asio::make_strand(context.get_executor()))
        {
        }
        ~Connection() override;

        // Writes the oldest queued frame; on the connection's strand only.
        void send_from_queue(std::shared_ptr<Connection> const &self);

        unsigned short remote_endpoint_port = 0;
        std::shared_ptr<socket_type> socket;
        asio::strand<asio::any_io_executor> strand;
        std::list<SendData> send_queue;
        std::atomic<bool> closed{false};
        std::unique_ptr<asio::steady_timer> timer_idle;
    };

    struct Endpoint
    {
        std::unordered_set<std::shared_ptr<Connection>> connections;
        std::mutex connections_mutex;
        std::function<void(std::shared_ptr<Connection>)> on_open;
        std::function<void(std::shared_ptr<Connection>, std::shared_ptr<Message>)> on_message;
        std::function<void(std::shared_ptr<Connection>, int, std::string const &)> on_close;
        std::function<void(std::shared_ptr<Connection>, std::error_code const &)> on_error;
    };

    SocketServerBase(SocketServerBase const &) = delete;
    SocketServerBase &operator=(SocketServerBase const &) = delete;
    virtual ~SocketServerBase();

    // Standalone mode: listens and runs the loop on the calling thread until it stops.
    virtual void start();
    virtual void accept() = 0;
    void stop();
    // The port start() listens on (0 before); start() blocks, so other threads ask this.
    unsigned short bound_port() const noexcept { return m_bound_port.load(); }

    // The route for a path pattern, made when missing (under the endpoint lock).
    Endpoint &route(std::string const &pattern);

    void write_handshake(std::shared_ptr<Connection> const &connection,
                         std::shared_ptr<asio::streambuf> const &read_buffer);
    bool generate_handshake(std::shared_ptr<Connection> const &connection, std::ostream &handshake) const;
    // The Sec-WebSocket-Accept value for a key.
    static std::string accept_value(std::string const &key);

    // Queues one frame; callable from any thread.
    void send(std::shared_ptr<webpp::Connection> connection, std::shared_ptr<SendStream> const &payload,
              send_callback const &callback = nullptr, unsigned char fin_rsv_opcode = 129) const;
    void send_close(std::shared_ptr<webpp::Connection> connection, int status, std::string const &reason = "",
                    send_callback const &callback = nullptr) const;

    Config config;
    std::map<regex_orderable, Endpoint> endpoint;
    std::mutex endpoint_mutex;
    // The port an "Origin" may name besides none (the HTTP server's, when upgrades come from it).
    unsigned short origin_port = 0;
    std::shared_ptr<asio::io_context> io_context;
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor;

protected:
    SocketServerBase() = default;

    void read_handshake(std::shared_ptr<Connection> const &connection);
    void connection_open(std::shared_ptr<Connection> const &connection, Endpoint &route);
    void read_message(std::shared_ptr<Connection> const &connection, std::shared_ptr<asio::streambuf> const &buffer,
                      Endpoint &route);
    void read_message_content(std::shared_ptr<Connection> const &connection,
                              std::shared_ptr<asio::streambuf> const &buffer, std::uint64_t length, Endpoint &route,
                              unsigned char fin_rsv_opcode);
    void connection_close(std::shared_ptr<Connection> const &connection, Endpoint &route, int status,
                          std::string const &reason);
    void connection_error(std::shared_ptr<Connection> const &connection, Endpoint &route, std::error_code const &error);
    void timer_idle_reset(std::shared_ptr<Connection> const &connection) const;
    void timer_idle_expired_function(std::shared_ptr<Connection> const &connection) const;

    static std::string const ws_magic_string;
    connection_counter m_sockets;
    std::atomic<unsigned short> m_bound_port{0};

private:
    void dispatch(std::shared_ptr<Connection> const &connection, std::shared_ptr<asio::streambuf> const &buffer,
                  Endpoint &route, std::shared_ptr<Message> const &message);
};

class SocketServer : public SocketServerBase
{
public:
    void accept() override;

private:
    std::shared_ptr<asio::steady_timer> m_accept_retry;
};

class ws_server : public SocketServer
{
};

} // namespace webpp

#endif
