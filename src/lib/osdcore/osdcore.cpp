/*
 * Implements the host services on POSIX calls: a monotonic clock in nanoseconds, a sleep built on
 * it, copies of the arguments, expansion of environment references and one process-wide exit flag.
 * The tick functions and osd_sleep share the nanosecond unit, so a new tick rate has to change in
 * all three. The exit flag is atomic because one thread may raise it while another polls or takes
 * it.
 */
#include "osdcore.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <sched.h>

osd_ticks_t osd_ticks() noexcept
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return osd_ticks_t(ts.tv_sec) * 1'000'000'000u + osd_ticks_t(ts.tv_nsec);
}

osd_ticks_t osd_ticks_per_second() noexcept
{
    return 1'000'000'000u;
}

void osd_sleep(osd_ticks_t duration) noexcept
{
    // Cuts to whole milliseconds: 1,999,999 ticks sleep 1 ms, and 999,999 give 0, which only
    // yields.
    osd_ticks_t const ms = duration / (osd_ticks_per_second() / 1000);
    if (ms == 0)
    {
        ::sched_yield();
        return;
    }
    timespec request{time_t(ms / 1000), long(ms % 1000) * 1'000'000L};
    timespec remaining;
    // A signal ends nanosleep early with the rest in remaining, so the loop sleeps on for just
    // that.
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

std::vector<std::string> osd_get_command_line(int argc, char *argv[])
{
    std::vector<std::string> result;
    if (!argv)
        return result;
    result.reserve(argc > 0 ? std::size_t(argc) : 0);
    for (int i = 0; i < argc && argv[i]; ++i)
        result.emplace_back(argv[i]);
    return result;
}

namespace
{

constexpr bool is_name_char(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The value of a variable named by a run of name characters, or null.
char const *lookup(std::string_view name)
{
    return std::getenv(std::string(name).c_str());
}

} // namespace

std::string osd_subst_env(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    if (text.starts_with("~/"))
    {
        if (char const *const home = std::getenv("HOME"))
        {
            result = home;
            // Skips only the '~'; the slash is copied with the text that follows.
            pos = 1;
        }
    }
    // With HOME=/home/u, A=1 and B unset, "~/$A-${B}" becomes "/home/u/1-${B}". Inserted values
    // are not scanned again, so a '$' inside one stays.
    while (pos < text.size())
    {
        std::size_t const dollar = text.find('$', pos);
        result.append(text.substr(pos, dollar - pos));
        if (dollar == std::string_view::npos)
            break;

        bool const braced = dollar + 1 < text.size() && text[dollar + 1] == '{';
        std::size_t const start = dollar + (braced ? 2 : 1);
        std::size_t end = start;
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        bool const complete = end > start && (!braced || (end < text.size() && text[end] == '}'));
        char const *const value = complete ? lookup(text.substr(start, end - start)) : nullptr;
        if (value)
        {
            result += value;
            pos = braced ? end + 1 : end;
        }
        else
        {
            // Not a reference to a set variable: the '$' stays and scanning goes on after it.
            result += '$';
            pos = dollar + 1;
        }
    }
    return result;
}

char const *osd_getenv(char const *name) noexcept
{
    return name ? std::getenv(name) : nullptr;
}

int osd_setenv(char const *name, char const *value, int overwrite) noexcept
{
    if (!name || !value)
    {
        errno = EINVAL;
        return -1;
    }
    return ::setenv(name, value, overwrite);
}

namespace
{
std::atomic<bool> s_exit_requested = false;
} // namespace

void osd_request_exit() noexcept
{
    s_exit_requested.store(true, std::memory_order_release);
}

bool osd_take_exit_request() noexcept
{
    // Reading and clearing in one step means a request raised meanwhile is not lost; several
    // raised before a take count as one.
    return s_exit_requested.exchange(false, std::memory_order_acq_rel);
}

bool osd_exit_requested() noexcept
{
    return s_exit_requested.load(std::memory_order_acquire);
}
