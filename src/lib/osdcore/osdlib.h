// Small host services: the process and the folders it ships, the debugger, the clipboard, memory
// for generated code and optional shared libraries.
#ifndef ZELK_LIB_OSDCORE_OSDLIB_H
#define ZELK_LIB_OSDCORE_OSDLIB_H

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Ends the process at once with exit code -1 (255): nothing is flushed or destroyed.
[[noreturn]] void osd_process_kill() noexcept;

// Whether a debugger is attached to the process (it traces us).
bool osd_debugger_present() noexcept;

// With a debugger attached, writes the text to standard error and stops in the debugger;
// otherwise does nothing.
void osd_break_into_debugger(char const *text) noexcept;

// The clipboard's text as UTF-8; empty when there is none or SDL video is not running.
std::string osd_get_clipboard_text() noexcept;

// Replaces the clipboard's text; std::errc::not_supported while SDL video is not running.
// The text ends at its first NUL.
std::error_condition osd_set_clipboard_text(std::string_view text) noexcept;

int osd_getpid() noexcept;

// The running program's file, links resolved; empty when the host cannot tell.
std::string osd_get_executable_path();

// A folder the program ships, named by a relative path: the path as given where the working
// folder holds it, else the folder beside the program, else the one in the install's share/zelk
// (beside the program's bin folder, then under the configured prefix). The path as given when
// none of them holds it, or when it is absolute or empty.
std::string osd_find_shipped_folder(std::string const &path);

namespace osd
{

// Makes freshly written code in the range visible to instruction fetch.
bool invalidate_instruction_cache(void const *start, std::size_t size) noexcept;

// Memory for generated code: one region of whole pages whose access rights can be changed.
class virtual_memory_allocation
{
public:
    static constexpr unsigned READ = 0x01;
    static constexpr unsigned WRITE = 0x02;
    static constexpr unsigned EXECUTE = 0x04;

    // Reserves one inaccessible region holding every block, each rounded up to whole pages.
    // Null (outputs untouched) for an empty list, a total of 0, or when the host refuses.
    // The intent is a hint the host does not need.
    static void *do_alloc(std::initializer_list<std::size_t> blocks, unsigned intent, std::size_t &size,
                          std::size_t &page_size) noexcept;

    // Releases a region; `size` is the one do_alloc stored.
    static void do_free(void *start, std::size_t size) noexcept;

    // Sets the rights of every page the range touches. Write access brings read access.
    static bool do_set_access(void *start, std::size_t size, unsigned access) noexcept;
};

// An optional shared library, looked up among candidate names (sonames or paths). The first
// candidate that exports a requested symbol stays loaded for all later look-ups.
class dynamic_module
{
public:
    using ptr = std::unique_ptr<dynamic_module>;

    // Loads nothing yet.
    static ptr open(std::vector<std::string> &&names);

    virtual ~dynamic_module() = default;

    // The symbol's address, or null when no candidate (or, once bound, not the bound library)
    // exports it. Callers cast it to the function type they expect.
    virtual void *get_symbol_address(char const *symbol) = 0;
};

} // namespace osd

#endif
