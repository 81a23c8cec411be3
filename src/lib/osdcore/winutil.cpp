#include "winutil.h"

#include "posixfile.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

bool running_under_ci() noexcept
{
    char const *const ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

Uint32 message_box_kind(unsigned type) noexcept
{
    switch (type & 0xF0)
    {
    case MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING:
        return SDL_MESSAGEBOX_WARNING;
    case MB_ICONINFORMATION:
        return SDL_MESSAGEBOX_INFORMATION;
    default:
        return 0;
    }
}

} // namespace

void win_output_debug_string_utf8(char const *text) noexcept
{
    if (!text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

namespace
{

// The box process finds its caption, text and type on the descriptor this variable names.
constexpr char BOX_DESCRIPTOR_VARIABLE[] = "ZELK_MESSAGE_BOX_FD";
// A box process that cannot show its box ends with this code.
constexpr int BOX_NOT_SHOWN = 2;

std::atomic<bool> s_box_processes{false};
std::atomic<bool> s_boxes_closed{false};
// The box process on screen, 0 when none (one box is shown at a time). Under the lock it is
// signalled only before it has been reaped, so the signal never reaches a process of its number.
std::mutex s_box_lock;
pid_t s_box_process = 0;
pid_t s_box_process_self = 0;

void print_instead(char const *text, char const *caption) noexcept
{
    if (*caption)
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// In the box process. SDL draws the box in a process of its own, which inherits this handler;
// there it just ends. Here it ends SDL's process, waits for it and ends too, so that nothing
// of the box outlives the program that asked for it.
extern "C" void end_box_process(int)
{
    if (::getpid() != s_box_process_self)
        ::_exit(1);
    ::kill(0, SIGTERM);
    for (;;)
    {
        if (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR)
            continue;
        break;
    }
    ::_exit(1);
}

// Forks and runs the program again as a box process, which ends with the thread that waits for
// it here (the parent-death signal), with a shutdown (win_message_box_close_all) and when its
// box is closed. Nothing but async-signal-safe calls runs between the fork and the exec.
// True when the box was shown (or closed by a shutdown), false when it could not be.
bool show_in_box_process(char const *text, char const *caption, unsigned type)
{
    std::string message(caption);
    message.push_back('\0');
    message.append(text);
    message.push_back('\0');
    message.append(std::to_string(type));

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::string const variable = std::string(BOX_DESCRIPTOR_VARIABLE) + "=" + std::to_string(fds[0]);
    std::vector<char *> environment;
    for (char **entry = environ; entry && *entry; ++entry)
    {
        if (std::strncmp(*entry, BOX_DESCRIPTOR_VARIABLE, sizeof(BOX_DESCRIPTOR_VARIABLE) - 1) != 0 ||
            (*entry)[sizeof(BOX_DESCRIPTOR_VARIABLE) - 1] != '=')
            environment.push_back(*entry);
    }
    environment.push_back(const_cast<char *>(variable.c_str()));
    environment.push_back(nullptr);
    char argument0[] = "zelk message box";
    char *arguments[] = {argument0, nullptr};
    pid_t const parent = ::getpid();

    pid_t const child = ::fork();
    if (child == 0)
    {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::fcntl(fds[0], F_SETFD, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve("/proc/self/exe", arguments, environment.data());
        ::_exit(BOX_NOT_SHOWN);
    }
    ::close(fds[0]);
    if (child < 0)
    {
        ::close(fds[1]);
        return false;
    }
    {
        std::lock_guard const lock(s_box_lock);
        s_box_process = child;
        // A shutdown that came after the check has not seen it.
        if (s_boxes_closed.load())
            ::kill(child, SIGTERM);
    }
    osd::detail::write_all(fds[1], message.data(), message.size());
    ::close(fds[1]);
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR)
    {
    }
    {
        std::lock_guard const lock(s_box_lock);
        s_box_process = 0;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == BOX_NOT_SHOWN);
}

} // namespace

int win_message_box_utf8(HWND, char const *text, char const *caption, unsigned type) noexcept
{
    text = text ? text : "";
    caption = caption ? caption : "";
    // Nothing in CI may wait for a click.
    bool shown = false;
    if (!running_under_ci() && !s_boxes_closed.load())
    {
        try
        {
            shown = s_box_processes.load()
                        ? show_in_box_process(text, caption, type)
                        : SDL_ShowSimpleMessageBox(message_box_kind(type), caption, text, nullptr) == 0;
        }
        catch (std::exception const &)
        {
            shown = false;
        }
    }
    if (!shown)
        print_instead(text, caption);
    return IDOK;
}

void win_message_box_use_processes() noexcept
{
    s_box_processes.store(true);
}

void win_message_box_close_all() noexcept
{
    std::lock_guard const lock(s_box_lock);
    s_boxes_closed.store(true);
    if (s_box_process > 0)
        ::kill(s_box_process, SIGTERM);
}

std::optional<int> win_message_box_process_main() noexcept
{
    char const *const descriptor = std::getenv(BOX_DESCRIPTOR_VARIABLE);
    if (!descriptor)
        return std::nullopt;
    char *end = nullptr;
    long const fd = std::strtol(descriptor, &end, 10);
    ::unsetenv(BOX_DESCRIPTOR_VARIABLE);
    if (end == descriptor || *end || fd < 0 || fd > 1024)
        return BOX_NOT_SHOWN;

    s_box_process_self = ::getpid();
    struct sigaction action = {};
    action.sa_handler = end_box_process;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);

    try
    {
        std::string message;
        char buffer[4096];
        for (;;)
        {
            ssize_t const got = ::read(int(fd), buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            message.append(buffer, std::size_t(got));
        }
        ::close(int(fd));
        std::size_t const caption_end = message.find('\0');
        std::size_t const text_end =
            caption_end == std::string::npos ? caption_end : message.find('\0', caption_end + 1);
        if (text_end == std::string::npos)
            return BOX_NOT_SHOWN;
        std::string const caption = message.substr(0, caption_end);
        std::string const text = message.substr(caption_end + 1, text_end - caption_end - 1);
        unsigned const type = unsigned(std::strtoul(message.c_str() + text_end + 1, nullptr, 10));
        if (SDL_ShowSimpleMessageBox(message_box_kind(type), caption.c_str(), text.c_str(), nullptr) != 0)
            return BOX_NOT_SHOWN;
        return 0;
    }
    catch (std::exception const &)
    {
        return BOX_NOT_SHOWN;
    }
}

HMODULE GetModuleHandleUni() noexcept
{
    // The loader lists the executable first: its lowest segment, wherever this library's code is.
    void *base = nullptr;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) -> int
        {
            ElfW(Addr) lowest = ~ElfW(Addr)(0);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
                    lowest = info->dlpi_phdr[i].p_vaddr;
            if (lowest != ~ElfW(Addr)(0))
            {
                ElfW(Addr) const page = ElfW(Addr)(::sysconf(_SC_PAGESIZE));
                *static_cast<void **>(data) = reinterpret_cast<void *>((info->dlpi_addr + lowest) & ~(page - 1));
            }
            return 1;
        },
        &base);
    return base;
}

BOOL win_is_gui_application() noexcept
{
    return 0;
}
