// Symbols for crash reports and profiles: the system's symbol tables and debug information
// first, then a symbol listing (.sym) or a linker map (.map) beside the executable.
#ifndef ZELK_OSD_SDL_SYMBOLS_H
#define ZELK_OSD_SDL_SYMBOLS_H

#include "fixedtext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Longest piece of a symbol-file line read at once; a longer line goes on as further lines.
constexpr std::size_t SYMBOL_FILE_LINE_MAX = 1022;

using symbol_text = fixed_text<2048>;

// Builds " (name+0x0010, file:line)" in `out`: the offset only when it is not 0, the file and
// line only when a file is given. Async-signal-safe.
void format_symbol(symbol_text &out, char const *name, std::uint32_t displacement, char const *filename,
                   int linenumber) noexcept;

// The executable's path with the extension of its file name (from the last '.') replaced by
// `suffix`, or with the suffix appended when the file name has no '.'.
std::string symbol_file_path(std::string_view executable, std::string_view suffix);

// The run-time start of the executable's code section (.text); `size` gets its size. When the
// section cannot be found, the size is 0 and the result is the executable's load address.
std::uintptr_t get_text_section_base(std::uint32_t &size);

// The load bias of the executable (0 unless it is position-independent).
std::uintptr_t executable_load_bias() noexcept;

// One line of a symbol listing: a function symbol "(ty  20)" or "(ty   20)", whose first "0x"
// outside parentheses gives its offset into the code section, and the rest of the line its
// name. Async-signal-safe.
bool parse_sym_line(std::string_view line, std::uintptr_t code_start, std::uintptr_t &address,
                    std::string_view &name) noexcept;

// One line of a GNU ld map: exactly 16 spaces, "0x" and the address, then the name. `bias` is
// added to the address. Async-signal-safe.
bool parse_map_line(std::string_view line, std::uintptr_t bias, std::uintptr_t &address,
                    std::string_view &name) noexcept;

// Whether the system's answer for `address` must be refused: a symbol starting below the code
// section cannot be the function that holds an address inside it.
bool system_symbol_refused(std::uintptr_t symbol, std::uintptr_t address, std::uintptr_t text_start,
                           std::uint32_t text_size) noexcept;

class symbol_manager
{
public:
    // Opens the system's symbol session for this process and loads the symbol tables, so that
    // later look-ups of names do not allocate. `argv0` is the executable's path, which names
    // the symbol files.
    explicit symbol_manager(char const *argv0);
    ~symbol_manager();
    symbol_manager(symbol_manager const &) = delete;
    symbol_manager &operator=(symbol_manager const &) = delete;

    // The symbol text for an address (" (not found)" when nothing knows it). Names are the
    // symbol tables' linkage names unless `demangle` is set, which allocates. Without
    // `demangle`, safe to call from a signal handler (a first look-up of a source line may
    // allocate). The text stays valid until the next look-up.
    char const *symbol_for_address(std::uintptr_t address, bool demangle = false) noexcept;

    // Start of the symbol the last look-up found, 0 when it found none.
    std::uintptr_t last_base() const noexcept { return m_last_base; }

    // Reads the symbol file (or else the map file) once into the cache, which look-ups then use
    // in place of the file.
    void fill_symbol_cache();
    void clear_symbol_cache() noexcept;
    bool cache_empty() const noexcept { return m_cache.empty(); }

    // Finds the nearest symbol at or below the address in the symbol file, or else in the map
    // file, formatting it into the text; with `create_cache`, also appends every symbol read to
    // the cache. Without `create_cache` it never allocates.
    void scan_file_for_address(std::uintptr_t address, bool create_cache);
    void scan_cache_for_address(std::uintptr_t address, bool demangle = false) noexcept;

    char const *text() const noexcept { return m_text.c_str(); }
    std::string const &symbol_file() const noexcept { return m_symfile; }
    std::string const &map_file() const noexcept { return m_mapfile; }
    std::uintptr_t text_base() const noexcept { return m_text_base; }
    std::uint32_t text_size() const noexcept { return m_text_size; }

private:
    struct cache_entry
    {
        std::uintptr_t address;
        std::string name;
    };
    struct system_session;

    bool query_system_for_address(std::uintptr_t address, bool demangle) noexcept;
    void set_found(char const *name, std::uintptr_t base, std::uintptr_t address, char const *filename, int linenumber,
                   bool demangle) noexcept;

    std::vector<cache_entry> m_cache;
    std::string m_mapfile;
    std::string m_symfile;
    symbol_text m_text;
    std::uintptr_t m_last_base = 0;
    std::uintptr_t m_text_base = 0;
    std::uint32_t m_text_size = 0;
    std::uintptr_t m_bias = 0;
    std::unique_ptr<system_session> m_system;

    // Buffers of the file scan, allocated once with the manager.
    char m_block[4096];
    char m_line[SYMBOL_FILE_LINE_MAX];
    fixed_text<SYMBOL_FILE_LINE_MAX + 1> m_best_name;
};

#endif
