/*
 * Answers small host questions through Linux and POSIX calls, /proc and SDL: who traces the
 * process, where its program and folders lie, what the clipboard holds, and how to get pages and
 * shared libraries. Most functions stand alone and keep no state between calls. Folder look-up
 * builds on the program's path, and the debugger stop first checks for a tracer. Generated code
 * needs an order: do_alloc reserves pages without any access, do_set_access opens them, and
 * do_free takes back the stored size. Only the dynamic module remembers anything, namely the
 * library it has bound to.
 */
#include "osdlib.h"
#include "osdfile.h"

#include <SDL.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Both clipboard functions ask this before any other SDL call, so that without the video subsystem
// they return early.
bool video_running() noexcept
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

// A non-zero TracerPid in the status file means a debugger is attached.
bool osd_debugger_present() noexcept
{
    int const fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The file is read in a loop because one read may return less than asked. One byte stays free
    // for the terminator that strstr and strtol need.
    char buffer[4096];
    std::size_t used = 0;
    ssize_t got;
    while (used < sizeof(buffer) - 1 && (got = ::read(fd, buffer + used, sizeof(buffer) - 1 - used)) > 0)
        used += std::size_t(got);
    ::close(fd);
    buffer[used] = '\0';
    char const *const field = std::strstr(buffer, "TracerPid:");
    // strtol skips the blank between the label and the number. A missing field counts as no
    // debugger, as does a file that cannot be opened.
    return field && std::strtol(field + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

void osd_process_kill() noexcept
{
    ::_exit(-1);
}

void osd_break_into_debugger(char const *text) noexcept
{
    if (!osd_debugger_present())
        return;
    if (text)
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    // Untraced, SIGTRAP would end the process; traced, it stops in the debugger.
    std::raise(SIGTRAP);
    // Keeps the raise from becoming a tail call, so that this frame shows in the debugger's
    // backtrace where the stop came from.
    asm volatile("" ::: "memory");
}

std::string osd_get_clipboard_text() noexcept
{
    if (!video_running() || !SDL_HasClipboardText())
        return {};
    char *const text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string result;
    // An exception leaving a noexcept function would end the process, so running out of memory
    // gives an empty text instead. Catching it here also lets SDL_free run on both paths, as SDL's
    // buffer belongs to the caller.
    try
    {
        result = text;
    }
    catch (std::bad_alloc const &)
    {
        result.clear();
    }
    SDL_free(text);
    return result;
}

std::error_condition osd_set_clipboard_text(std::string_view text) noexcept
{
    if (!video_running())
        return std::errc::not_supported;
    try
    {
        // The copy supplies the terminating NUL that a string_view need not have.
        if (SDL_SetClipboardText(std::string(text).c_str()) != 0)
            return std::errc::io_error;
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
    return {};
}

int osd_getpid() noexcept
{
    return int(::getpid());
}

std::string osd_get_executable_path()
{
    std::vector<char> buffer(256);
    for (;;)
    {
        ssize_t const length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink cuts a long path silently and adds no NUL. Only a length below the buffer size
        // proves the path whole; exactly 256 bytes in the first buffer means another try with 512.
        // The search gives up once a buffer of 65536 bytes is filled.
        if (std::size_t(length) < buffer.size())
            return std::string(buffer.data(), std::size_t(length));
        if (buffer.size() >= (std::size_t(1) << 16))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string osd_find_shipped_folder(std::string const &path)
{
    auto const is_folder = [](std::string const &candidate)
    {
        std::unique_ptr<osd::directory::entry> const found = osd_stat(candidate);
        return found && found->type == osd::directory::entry::entry_type::DIR;
    };
    // A path holding a NUL is returned unsearched, since the host would see it only up to that
    // NUL. The last test lets a folder in the working directory win over the shipped ones.
    if (path.empty() || osd_is_absolute_path(path) || path.find('\0') != std::string::npos || is_folder(path))
        return path;
    std::string const program = osd_get_executable_path();
    std::vector<std::filesystem::path> bases;
    if (!program.empty())
    {
        // The order of the bases is the order of preference. For a program /opt/x/bin/prog and the
        // path "data", the tries are /opt/x/bin/data, then /opt/x/share/zelk/data, then the
        // configured data folder.
        std::filesystem::path const bin = std::filesystem::path(program).parent_path();
        bases.push_back(bin);
        bases.push_back(bin.parent_path() / "share" / "zelk");
    }
    bases.emplace_back(ZELK_INSTALL_DATADIR);
    for (std::filesystem::path const &base : bases)
    {
        std::string const candidate = (base / path).lexically_normal().string();
        if (is_folder(candidate))
            return candidate;
    }
    return path;
}

namespace osd
{

bool invalidate_instruction_cache(void const *start, std::size_t size) noexcept
{
    char *const begin = static_cast<char *>(const_cast<void *>(start));
    __builtin___clear_cache(begin, begin + size);
    return true;
}

void *virtual_memory_allocation::do_alloc(std::initializer_list<std::size_t> blocks, unsigned, std::size_t &size,
                                          std::size_t &page_size) noexcept
{
    long const page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || blocks.size() == 0)
        return nullptr;
    std::size_t const pagesize = std::size_t(page);

    // Sizes near SIZE_MAX would wrap while rounding or adding up; such a request fails.
    std::size_t total = 0;
    for (std::size_t const block : blocks)
    {
        // Rounds up by division, so the rounding itself cannot wrap. With 4096-byte pages, blocks
        // of 100 and 5000 bytes take 1 and 2 pages, 12288 bytes in total.
        std::size_t const pages = block / pagesize + (block % pagesize ? 1 : 0);
        if (pages > (SIZE_MAX - total) / pagesize)
            return nullptr;
        total += pages * pagesize;
    }
    if (total == 0)
        return nullptr;

    void *const start = ::mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    size = total;
    page_size = pagesize;
    return start;
}

void virtual_memory_allocation::do_free(void *start, std::size_t size) noexcept
{
    if (start)
        ::munmap(start, size);
}

bool virtual_memory_allocation::do_set_access(void *start, std::size_t size, unsigned access) noexcept
{
    long const page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0)
        return false;
    std::uintptr_t const mask = std::uintptr_t(page) - 1;
    // mprotect wants a page-aligned start, so the start is rounded down; the kernel rounds the
    // length up itself. With 4096-byte pages, start 0x5234 and size 0x1000 give first 0x5000 and
    // last 0x6234, so the pages at 0x5000 and 0x6000 both change.
    std::uintptr_t const first = reinterpret_cast<std::uintptr_t>(start) & ~mask;
    std::uintptr_t const last = reinterpret_cast<std::uintptr_t>(start) + size;
    if (last < first)
        return false;

    int protection;
    if (access & WRITE)
        protection = PROT_READ | PROT_WRITE;
    else if (access & READ)
        protection = PROT_READ;
    else
        protection = PROT_NONE;
    if (access & EXECUTE)
        protection |= PROT_EXEC;
    return ::mprotect(reinterpret_cast<void *>(first), last - first, protection) == 0;
}

namespace
{

struct library_closer
{
    void operator()(void *handle) const noexcept { ::dlclose(handle); }
};
using library_handle = std::unique_ptr<void, library_closer>;

// Binds lazily: the first look-up that succeeds picks the library, and later ones ask only that
// library, even if another candidate has the symbol. Destroying the module drops its hold on the
// library, so addresses obtained from it must not be used afterwards.
class posix_dynamic_module final : public dynamic_module
{
public:
    explicit posix_dynamic_module(std::vector<std::string> &&names) : m_names(std::move(names)) {}

    void *get_symbol_address(char const *symbol) override
    {
        if (!symbol)
            return nullptr;
        if (m_bound)
            return ::dlsym(m_bound.get(), symbol);
        for (std::string const &name : m_names)
        {
            library_handle candidate(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
            if (!candidate)
                continue;
            // A candidate that loads but lacks the symbol is closed again when the loop moves on,
            // and the next name is tried. If none fits, nothing is bound and a later call searches
            // all names afresh.
            if (void *const address = ::dlsym(candidate.get(), symbol))
            {
                m_bound = std::move(candidate);
                return address;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::string> const m_names;
    library_handle m_bound;
};

} // namespace

dynamic_module::ptr dynamic_module::open(std::vector<std::string> &&names)
{
    return std::make_unique<posix_dynamic_module>(std::move(names));
}

} // namespace osd
