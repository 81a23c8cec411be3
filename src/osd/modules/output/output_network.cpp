// The network output provider: a TCP server on 127.0.0.1:8000 that sends every output change to
// every connected client as "name = value\r" and takes the clients' commands.
//
// One server thread runs the asio context; every socket operation and the client set live on
// it. The emulation thread's notify formats the line and appends it to one locked batch buffer
// (reused, so a change allocates nothing once warm); it never touches a socket and never waits
// on one. It posts a flush only when none is scheduled, and a flush that found lines looks
// again a millisecond later, so a stream of changes costs one wake-up per millisecond, not one
// per change. Each client writes its queue in order, one write at a time; a client whose queue
// behind the write in flight passes 1 MiB has stopped reading and is dropped (so a client holds
// at most twice that). Commands are parsed on the server thread and queued under a lock for the
// host to take. Only loopback is listened on: any peer that reaches the port can pause the
// machine and load or overwrite its "auto" state.
#include "osd/modules/moduledefs.h"
#include "osd/modules/output_module.h"
#include "outputcommand.h"

#include "lib/osdcore/osdoutput.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using asio::ip::tcp;

constexpr unsigned short OUTPUT_PORT = 8000;
constexpr std::size_t LINE_LIMIT = 1024;
constexpr std::size_t READ_SIZE = 1024;
constexpr std::size_t CLIENT_QUEUE_LIMIT = std::size_t(1) << 20;
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(100);
constexpr auto DRAIN_LIMIT = std::chrono::seconds(1);
constexpr auto FLUSH_AGAIN = std::chrono::milliseconds(1);

// "<text> = <value>\r" (the format's own text), cut to its first 1024 bytes, into `line`;
// gives the length.
std::size_t format_line(char (&line)[LINE_LIMIT + 1], char const *format, char const *text, std::int32_t value)
{
    int const length = std::snprintf(line, sizeof(line), format, text, int(value));
    return length < 0 ? 0 : std::min<std::size_t>(std::size_t(length), LINE_LIMIT);
}

std::string format_line(char const *format, char const *text, std::int32_t value)
{
    char line[LINE_LIMIT + 1];
    return std::string(line, format_line(line, format, text, value));
}

// Commands from every client, oldest first, until the host takes them.
class command_queue
{
public:
    void add(std::string_view data)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        parse_output_commands(data, m_commands);
    }

    void take(std::vector<output_command> &commands)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        commands.insert(commands.end(), m_commands.begin(), m_commands.end());
        m_commands.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<output_command> m_commands;
};

class output_client
{
public:
    virtual ~output_client() = default;
    virtual void deliver(std::string_view text) = 0;
};

class output_network_server;

// One TCP connection. Pending operations hold it; the socket closes with the last reference.
class output_session : public output_client, public std::enable_shared_from_this<output_session>
{
public:
    output_session(tcp::socket socket, output_network_server &server) : m_socket(std::move(socket)), m_server(server) {}

    // Queues the text; starts a write when none is in flight. A queue past the limit behind the
    // write in flight closes the session, which the server then removes.
    void deliver(std::string_view text) override;
    void start_reading();
    void close();

    bool closed() const noexcept { return m_closed; }
    bool idle() const noexcept { return !m_write_active && m_pending.empty(); }

private:
    void write();

    tcp::socket m_socket;
    output_network_server &m_server;
    std::array<char, READ_SIZE> m_read_buffer{};
    std::string m_pending; // queued behind the write in flight
    std::string m_writing; // the write in flight
    bool m_write_active = false;
    bool m_closed = false;
};

class output_network_server
{
public:
    output_network_server(asio::io_context &context, std::string const &system_name, command_queue &commands)
        : m_acceptor(context), m_retry(context), m_drain_timer(context), m_commands(commands),
          m_greeting(format_line("zelk_start = %s\r", system_name.c_str(), 0))
    {
    }

    // A failure is reported and leaves the server without clients; the program goes on.
    void listen()
    {
        tcp::endpoint const endpoint(asio::ip::address_v4::loopback(), OUTPUT_PORT);
        asio::error_code error;
        m_acceptor.open(endpoint.protocol(), error);
        if (!error)
            m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error)
            m_acceptor.bind(endpoint, error);
        if (!error)
            m_acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error)
        {
            osd_printf_warning("Output: unable to listen on TCP port 8000: %s\n", error.message());
            asio::error_code ignored;
            m_acceptor.close(ignored);
            return;
        }
        accept();
    }

    // Whole lines, in order.
    void deliver(std::string_view lines)
    {
        for (auto const &client : m_clients)
            client->deliver(lines);
        for (auto it = m_clients.begin(); it != m_clients.end();)
            it = (*it)->closed() ? m_clients.erase(it) : std::next(it);
    }

    void received(std::string_view data) { m_commands.add(data); }

    void remove(std::shared_ptr<output_session> const &session)
    {
        session->close();
        m_clients.erase(session);
        check_drained();
    }

    void write_done() { check_drained(); }

    // Stops accepting, lets every queue empty (at most a second), closes every client, then
    // calls `done`.
    void drain(std::function<void()> done)
    {
        m_done = std::move(done);
        asio::error_code ignored;
        m_acceptor.close(ignored);
        m_retry.cancel();
        m_drain_timer.expires_after(DRAIN_LIMIT);
        m_drain_timer.async_wait(
            [this](asio::error_code const &error)
            {
                if (!error)
                    finish_drain();
            });
        check_drained();
    }

private:
    void accept()
    {
        m_acceptor.async_accept(
            [this](asio::error_code const &error, tcp::socket socket)
            {
                if (!m_acceptor.is_open())
                    return;
                if (error)
                {
                    // Out of descriptors the listening socket stays ready: retrying at once would spin.
                    m_retry.expires_after(ACCEPT_RETRY);
                    m_retry.async_wait(
                        [this](asio::error_code const &waited)
                        {
                            if (!waited && m_acceptor.is_open())
                                accept();
                        });
                    return;
                }
                auto const session = std::make_shared<output_session>(std::move(socket), *this);
                m_clients.insert(session);
                session->deliver(m_greeting);
                session->start_reading();
                accept();
            });
    }

    void check_drained()
    {
        if (m_done && std::all_of(m_clients.begin(), m_clients.end(), [](auto const &c) { return c->idle(); }))
            finish_drain();
    }

    void finish_drain()
    {
        if (!m_done)
            return;
        std::function<void()> const done = std::move(m_done);
        m_done = nullptr;
        m_drain_timer.cancel();
        for (auto const &client : m_clients)
            client->close();
        m_clients.clear();
        done();
    }

    tcp::acceptor m_acceptor;
    asio::steady_timer m_retry;
    asio::steady_timer m_drain_timer;
    command_queue &m_commands;
    std::string const m_greeting;
    std::set<std::shared_ptr<output_session>> m_clients;
    std::function<void()> m_done;
};

void output_session::deliver(std::string_view text)
{
    if (m_closed)
        return;
    m_pending.append(text);
    if (m_pending.size() > CLIENT_QUEUE_LIMIT)
    {
        osd_printf_verbose("Output: dropping a client that stopped reading\n");
        close();
        return;
    }
    if (!m_write_active)
        write();
}

void output_session::write()
{
    m_writing.swap(m_pending);
    m_write_active = true;
    asio::async_write(m_socket, asio::buffer(m_writing),
                      [self = shared_from_this()](asio::error_code const &error, std::size_t)
                      {
                          self->m_write_active = false;
                          self->m_writing.clear();
                          if (self->m_closed)
                              return;
                          if (error)
                              self->m_server.remove(self);
                          else if (!self->m_pending.empty())
                              self->write();
                          else
                              self->m_server.write_done();
                      });
}

void output_session::start_reading()
{
    m_socket.async_read_some(asio::buffer(m_read_buffer),
                             [self = shared_from_this()](asio::error_code const &error, std::size_t length)
                             {
                                 if (self->m_closed)
                                     return;
                                 if (error)
                                 {
                                     self->m_server.remove(self);
                                     return;
                                 }
                                 if (length > 0)
                                     self->m_server.received(std::string_view(self->m_read_buffer.data(), length));
                                 self->start_reading();
                             });
}

void output_session::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_pending.clear();
    asio::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

class output_network : public osd_module, public output_module
{
public:
    output_network() : osd_module("output", "network") {}
    ~output_network() override { exit(); }

    int init(osd_options const &) override
    {
        if (m_context)
            return 0;
        // Made here, before any notify can post to it.
        m_context = std::make_unique<asio::io_context>(1);
        m_work.emplace(m_context->get_executor());
        m_flush_timer.emplace(*m_context);
        m_thread = std::thread([this] { serve(); });
        return 0;
    }

    void exit() override
    {
        if (!m_context)
            return;
        notify("zelk_stop", 1);
        asio::post(*m_context,
                   [this]
                   {
                       flush();
                       if (m_server)
                           m_server->drain([this] { stop(); });
                       else
                           stop();
                   });
        m_thread.join();
        m_server.reset();
        m_flush_timer.reset();
        m_work.reset();
        m_context.reset();
        m_lines.clear();
        m_flush_scheduled = false;
    }

    void notify(char const *outname, std::int32_t value) override
    {
        if (!m_context)
            return;
        char line[LINE_LIMIT + 1];
        std::size_t const length = format_line(line, "%s = %d\r", outname ? outname : "none", value);
        bool post;
        {
            std::lock_guard<std::mutex> const lock(m_lines_mutex);
            m_lines.append(line, length);
            post = !m_flush_scheduled;
            m_flush_scheduled = true;
        }
        if (post)
            asio::post(*m_context, [this] { flush(); });
    }

    void take_commands(std::vector<output_command> &commands) override { m_commands.take(commands); }

private:
    // The server thread: nothing thrown here leaves it.
    void serve()
    {
        try
        {
            m_server = std::make_unique<output_network_server>(*m_context, system_name(), m_commands);
            m_server->listen();
        }
        catch (std::exception const &error)
        {
            osd_printf_warning("Output: unable to listen on TCP port 8000: %s\n", error.what());
            m_server.reset();
        }
        for (;;)
        {
            try
            {
                m_context->run();
                return;
            }
            catch (std::exception const &error)
            {
                osd_printf_verbose("Output: %s\n", error.what());
            }
        }
    }

    // The server thread: the batch so far goes to every client.
    void flush()
    {
        {
            std::lock_guard<std::mutex> const lock(m_lines_mutex);
            m_delivering.swap(m_lines);
            if (m_delivering.empty())
                m_flush_scheduled = false;
        }
        if (m_delivering.empty())
            return;
        if (m_server)
            m_server->deliver(m_delivering);
        m_delivering.clear();
        m_flush_timer->expires_after(FLUSH_AGAIN);
        m_flush_timer->async_wait(
            [this](asio::error_code const &error)
            {
                if (!error)
                    flush();
            });
    }

    void stop()
    {
        m_flush_timer->cancel();
        m_work.reset();
        m_context->stop();
    }

    std::unique_ptr<asio::io_context> m_context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    std::unique_ptr<output_network_server> m_server; // made and used on the server thread
    std::thread m_thread;
    command_queue m_commands;

    std::optional<asio::steady_timer> m_flush_timer; // server thread only

    std::mutex m_lines_mutex;
    std::string m_lines;            // formatted, not yet taken by the server thread
    bool m_flush_scheduled = false; // a flush is posted or its timer armed
    std::string m_delivering;       // the server thread's batch
};

} // namespace

module_type const OUTPUT_NETWORK = &module_creator<output_network>;
