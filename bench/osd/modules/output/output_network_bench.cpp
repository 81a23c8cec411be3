// The network output provider against the plainest code that does the same job:
// - notify with eight clients connected (format, cut, hand over) against snprintf of the same
//   line and one push onto a mutex-guarded vector of strings;
// - 100,000 changes reaching eight loopback clients in bursts, until each has read the last byte,
//   against one thread writing the same lines with a blocking send() to each of eight sockets,
//   read by the same readers.
#include "bench/support/benchsupport.h"

#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/output_module.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int CLIENTS = 8;
constexpr int CHANGES = 100000;

sockaddr_in loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connect_to(unsigned short port)
{
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in const address = loopback(port);
        if (::connect(fd, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("cannot connect");
}

// One client: a thread that reads and counts bytes until the connection ends.
class reader
{
public:
    explicit reader(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
    ~reader()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

    std::size_t received() const { return m_received.load(std::memory_order_acquire); }
    // A client that never gets them all (dropped, cut off) stops the run with a message.
    void wait_for(std::size_t total) const
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received() < total)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                std::fprintf(stderr, "a client received %zu of %zu bytes\n", received(), total);
                std::abort();
            }
            std::this_thread::yield();
        }
    }

private:
    void run()
    {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof(buffer), 0)) > 0;)
            m_received.fetch_add(std::size_t(n), std::memory_order_release);
    }

    int const m_fd;
    std::atomic<std::size_t> m_received{0};
    std::thread m_thread;
};

// The module serving eight reading clients, each past its greeting.
struct served
{
    served()
    {
        output().set_system_name("bench");
        module->init(options);
        for (int i = 0; i < CLIENTS; ++i)
            readers.push_back(std::make_unique<reader>(connect_to(8000)));
        for (auto const &r : readers)
            r->wait_for(greeting.size());
    }
    ~served()
    {
        module->exit();
        readers.clear();
    }

    output_module &output() { return dynamic_cast<output_module &>(*module); }

    osd_options const options;
    std::unique_ptr<osd_module> module = OUTPUT_NETWORK();
    std::string const greeting = "zelk_start = bench\r";
    std::vector<std::unique_ptr<reader>> readers;
};

void BM_notify_8_clients(benchmark::State &state)
{
    served server;
    int value = 0;
    for (auto _ : state)
        server.output().notify("counter", value++);
}
BENCHMARK(BM_notify_8_clients);

void BM_snprintf_and_locked_push(benchmark::State &state)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    int value = 0;
    for (auto _ : state)
    {
        char line[1025];
        int const length = std::snprintf(line, sizeof(line), "%s = %d\r", "counter", value++);
        std::lock_guard<std::mutex> const lock(mutex);
        lines.emplace_back(line, std::size_t(length));
        // as often as the server thread would take them
        if (lines.size() >= 4096)
            lines.clear();
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_snprintf_and_locked_push);

std::string change_line(int value)
{
    return "counter = " + std::to_string(value) + "\r";
}

std::size_t stream_bytes()
{
    std::size_t total = 0;
    for (int i = 0; i < CHANGES; ++i)
        total += change_line(i).size();
    return total;
}

// The changes go out in bursts, each only once every client has read all but the last burst: the
// server drops a client that falls 1 MiB behind (one that stopped reading), and on a loaded host
// a reader thread can wait that long for a core while the whole stream is 1.6 MB.
constexpr int BURST = 5000;

void BM_100000_changes_to_8_clients(benchmark::State &state)
{
    // The stream's length before each burst.
    std::vector<std::size_t> marks;
    std::size_t bytes = 0;
    for (int i = 0; i < CHANGES; ++i)
    {
        if (i % BURST == 0)
            marks.push_back(bytes);
        bytes += change_line(i).size();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto server = std::make_unique<served>();
            std::size_t const start = server->greeting.size();
            state.ResumeTiming();
            for (int i = 0; i < CHANGES; ++i)
            {
                if (i % BURST == 0 && i >= 2 * BURST)
                    for (auto const &r : server->readers)
                        r->wait_for(start + marks[i / BURST - 1]);
                server->output().notify("counter", i);
            }
            for (auto const &r : server->readers)
                r->wait_for(start + bytes);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_100000_changes_to_8_clients)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_blocking_send_to_8_sockets(benchmark::State &state)
{
    std::size_t const bytes = stream_bytes();
    for (auto _ : state)
    {
        state.PauseTiming();
        int const listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int const yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in const address = loopback(8001);
        ::bind(listener, reinterpret_cast<sockaddr const *>(&address), sizeof(address));
        ::listen(listener, CLIENTS);
        std::vector<std::unique_ptr<reader>> readers;
        std::vector<int> writers;
        for (int i = 0; i < CLIENTS; ++i)
        {
            readers.push_back(std::make_unique<reader>(connect_to(8001)));
            writers.push_back(::accept(listener, nullptr, nullptr));
        }
        state.ResumeTiming();
        char line[1025];
        for (int i = 0; i < CHANGES; ++i)
        {
            int const length = std::snprintf(line, sizeof(line), "%s = %d\r", "counter", i);
            for (int const fd : writers)
                ::send(fd, line, std::size_t(length), 0);
        }
        for (auto const &r : readers)
            r->wait_for(bytes);
        state.PauseTiming();
        for (int const fd : writers)
            ::close(fd);
        readers.clear();
        ::close(listener);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_blocking_send_to_8_sockets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

ZELK_BENCH_RATIO("BM_notify_8_clients", "BM_snprintf_and_locked_push", 2.0);
ZELK_BENCH_RATIO("BM_100000_changes_to_8_clients/iterations:3/real_time",
                 "BM_blocking_send_to_8_sockets/iterations:3/real_time", 2.0);

} // namespace
