/*
 * Turns a code address into text, a function name with an offset, and remembers where that
 * function starts. symbol_for_address() asks the elfutils session first, then dladdr(), and last
 * the .sym or .map file beside the executable, either through the cache or by reading the file
 * again. The costly set-up happens in the symbol_manager constructor, and a file scan without the
 * cache works in fixed buffers. Each answer overwrites m_text and m_last_base, so a caller must
 * use both before the next look-up.
 */
#include "symbols.h"

#include "lib/util/corestr.h"

#include <elfutils/libdwfl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view text) noexcept
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads the hex number after a "0x" at `at` and the name after the first white space that
// follows it. False when there is no digit, the number does not fit, or the name is empty.
bool parse_number_and_name(std::string_view line, std::size_t at, std::uintptr_t &value,
                           std::string_view &name) noexcept
{
    std::size_t i = at + 2;
    std::uintptr_t number = 0;
    std::size_t digits = 0;
    for (int d; i < line.size() && (d = util::hex_digit_value(line[i])) >= 0; ++i)
    {
        // Refuses a further digit once the top four bits are in use, as the shift would lose them;
        // leading zeros cost nothing.
        if (number >> (sizeof(number) * 8 - 4))
            return false;
        number = (number << 4) | std::uintptr_t(d);
        ++digits;
    }
    if (digits == 0)
        return false;
    while (i < line.size() && !is_space(line[i]))
        ++i;
    name = trim(line.substr(i));
    value = number;
    return !name.empty();
}

// For the running executable: bias is what loading added to its link-time addresses, base is where
// its first loadable segment lies. Linked at 0x400000 and not moved, it has bias 0 and base
// 0x400000.
struct first_object
{
    std::uintptr_t bias = 0;
    std::uintptr_t base = 0;
    bool found = false;
};

int find_first_object(dl_phdr_info *info, std::size_t, void *data) noexcept
{
    auto &result = *static_cast<first_object *>(data);
    result.bias = info->dlpi_addr;
    result.base = info->dlpi_addr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
        {
            result.base = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            break;
        }
    }
    result.found = true;
    return 1; // the executable comes first
}

first_object executable_object() noexcept
{
    first_object result;
    ::dl_iterate_phdr(find_first_object, &result);
    return result;
}

// pread() may deliver less than asked, so the loop goes on until the size is reached; an end of
// file before that is a failure.
bool read_at(int fd, void *buffer, std::size_t size, off_t offset) noexcept
{
    auto *out = static_cast<char *>(buffer);
    while (size > 0)
    {
        ssize_t const got = ::pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= std::size_t(got);
        offset += got;
    }
    return true;
}

// The link-time address and size of the executable's .text section, from its section headers.
bool find_text_section(ElfW(Addr) & address, ElfW(Xword) & size)
{
    int const fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool found = false;
    ElfW(Ehdr) header;
    // The section headers are read straight into an array, which needs the 64-bit class and the
    // exact entry size. The index test keeps the names header inside that array and rules out a
    // file with no sections.
    if (read_at(fd, &header, sizeof(header), 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(ElfW(Shdr)) &&
        header.e_shstrndx < header.e_shnum)
    {
        std::vector<ElfW(Shdr)> sections(header.e_shnum);
        ElfW(Shdr) const *names = nullptr;
        if (read_at(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), off_t(header.e_shoff)))
            names = &sections[header.e_shstrndx];
        for (std::size_t i = 0; names && !found && i < sections.size(); ++i)
        {
            // Six bytes, terminator included, so .text.unlikely does not match: its sixth byte is
            // a dot, not zero.
            char name[sizeof(".text")] = {};
            if (sections[i].sh_name >= names->sh_size ||
                !read_at(fd, name, std::min<std::size_t>(sizeof(name), names->sh_size - sections[i].sh_name),
                         off_t(names->sh_offset + sections[i].sh_name)))
                continue;
            if (std::memcmp(name, ".text", sizeof(name)) == 0)
            {
                address = sections[i].sh_addr;
                size = sections[i].sh_size;
                found = true;
            }
        }
    }
    ::close(fd);
    return found;
}

// Serves lines of at most SYMBOL_FILE_LINE_MAX characters from a file through two fixed buffers.
class line_reader
{
public:
    line_reader(int fd, char *block, std::size_t block_size, char *line) noexcept
        : m_fd(fd), m_block(block), m_block_size(block_size), m_line(line)
    {
    }

    // Returns the next line without its newline, as a view that the next call overwrites. An empty
    // line counts as a line. An overlong one is cut at the limit and its remainder comes back as
    // the following line.
    bool next(std::string_view &line) noexcept
    {
        std::size_t length = 0;
        bool any = false;
        while (true)
        {
            if (m_pos == m_end)
            {
                if (m_eof || !refill())
                {
                    // A last line without a newline is still served: abc at the end of the file
                    // returns true, and the call after it false.
                    line = std::string_view(m_line, length);
                    return any;
                }
            }
            char const c = m_block[m_pos++];
            any = true;
            if (c == '\n')
                break;
            m_line[length++] = c;
            if (length == SYMBOL_FILE_LINE_MAX)
                break;
        }
        line = std::string_view(m_line, length);
        return true;
    }

private:
    bool refill() noexcept
    {
        ssize_t got;
        do
            got = ::read(m_fd, m_block, m_block_size);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
        {
            m_eof = true;
            return false;
        }
        m_pos = 0;
        m_end = std::size_t(got);
        return true;
    }

    int m_fd;
    char *m_block;
    std::size_t m_block_size;
    char *m_line;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
};

// Only a regular file counts: a FIFO or a device in its place would stall the crash report.
int open_for_reading(char const *path) noexcept
{
    // O_NONBLOCK lets the open of a FIFO return at once, so that fstat() gets the chance to refuse
    // it.
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loads a module's symbol table ahead of the first look-up, which would otherwise have to do it.
// The result is ignored so that one module without symbols does not stop the walk over the others.
int load_symbol_table(Dwfl_Module *module, void **, char const *, Dwarf_Addr, void *) noexcept
{
    ::dwfl_module_getsymtab(module);
    return DWARF_CB_OK;
}

} // namespace

// Builds, for instance, " (main, main.cpp:12)" for an address at the very start of main; a
// displacement of 0 and a null filename each leave out their part.
void format_symbol(symbol_text &out, char const *name, std::uint32_t displacement, char const *filename,
                   int linenumber) noexcept
{
    out.clear();
    out.append(" (").append(name);
    if (displacement != 0)
        out.append("+0x").append_hex(displacement, 4);
    if (filename)
        out.append(", ").append(filename).append(':').append_decimal(linenumber);
    out.append(')');
}

std::string symbol_file_path(std::string_view executable, std::string_view suffix)
{
    std::size_t const slash = executable.rfind('/');
    std::size_t const name_start = slash == std::string_view::npos ? 0 : slash + 1;
    // The dot must lie in the file name: /opt/a.b/prog has its last dot at index 6 but its name at
    // 9, so .map is appended, whereas /bin/prog.exe becomes /bin/prog.map.
    std::size_t const dot = executable.rfind('.');
    std::string result(dot == std::string_view::npos || dot < name_start ? executable : executable.substr(0, dot));
    result += suffix;
    return result;
}

std::uintptr_t executable_load_bias() noexcept
{
    return executable_object().bias;
}

std::uintptr_t get_text_section_base(std::uint32_t &size)
{
    first_object const object = executable_object();
    ElfW(Addr) address = 0;
    ElfW(Xword) length = 0;
    if (object.found && find_text_section(address, length) && length != 0)
    {
        size = std::uint32_t(length);
        return object.bias + address;
    }
    // Size 0 tells system_symbol_refused() that the extent is unknown: it then refuses nothing.
    size = 0;
    return object.base;
}

bool parse_sym_line(std::string_view line, std::uintptr_t code_start, std::uintptr_t &address,
                    std::string_view &name) noexcept
{
    std::size_t start = line.find("(ty  20)");
    if (start == std::string_view::npos)
        start = line.find("(ty   20)");
    if (start == std::string_view::npos)
        return false;
    int depth = 0;
    // The first 0x outside parentheses is the offset. In "(ty  20) (0x5) 0x10 main" the 0x5 is
    // passed over at depth 1, and with code_start 0x401000 the result is 0x401010 and main. A
    // stray closing parenthesis leaves the depth at 0.
    for (std::size_t i = start; i + 1 < line.size(); ++i)
    {
        char const c = line[i];
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0 && c == '0' && line[i + 1] == 'x')
        {
            std::uintptr_t offset;
            if (!parse_number_and_name(line, i, offset, name))
                return false;
            address = code_start + offset;
            return true;
        }
    }
    return false;
}

bool parse_map_line(std::string_view line, std::uintptr_t bias, std::uintptr_t &address,
                    std::string_view &name) noexcept
{
    constexpr std::size_t indent = 16;
    // Accepted lines have exactly 16 spaces before the address, which is a link-time one: 0x1136
    // with a bias of 0x10000 gives 0x11136. The length test comes first because substr() throws
    // past the end, and this function is noexcept.
    if (line.size() < indent + 2 || line.substr(indent, 2) != "0x")
        return false;
    for (std::size_t i = 0; i < indent; ++i)
        if (line[i] != ' ')
            return false;
    std::uintptr_t value;
    if (!parse_number_and_name(line, indent, value, name))
        return false;
    // A section whose name was too long for its line goes on in this form, with its size and
    // object file where a symbol's name would be: that is no symbol.
    if (name.substr(0, 2) == "0x")
        return false;
    address = value + bias;
    return true;
}

bool system_symbol_refused(std::uintptr_t symbol, std::uintptr_t address, std::uintptr_t text_start,
                           std::uint32_t text_size) noexcept
{
    // A symbol that starts before .text is not believed for an address inside it. With .text at
    // 0x1000 and size 0x500, a symbol at 0xf00 is refused for 0x1200, and the caller moves on to
    // its next source. Testing address > text_start first keeps the subtraction from wrapping.
    return symbol < text_start && address > text_start && address - text_start < text_size;
}

struct symbol_manager::system_session
{
    // libdwfl keeps the pointer to callbacks, which in turn points at debuginfo_path, so they live
    // here together and the session must stay at one address.
    Dwfl *dwfl = nullptr;
    char *debuginfo_path = nullptr;
    Dwfl_Callbacks callbacks{};

    system_session()
    {
        callbacks.find_elf = dwfl_linux_proc_find_elf;
        callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
        callbacks.debuginfo_path = &debuginfo_path;
        dwfl = ::dwfl_begin(&callbacks);
        if (!dwfl)
            return;
        ::dwfl_report_begin(dwfl);
        // Records the modules mapped at this moment; a library loaded later is not in the session
        // and is left to dladdr().
        int const reported = ::dwfl_linux_proc_report(dwfl, ::getpid());
        if (::dwfl_report_end(dwfl, nullptr, nullptr) != 0 || reported != 0)
        {
            ::dwfl_end(dwfl);
            dwfl = nullptr;
            return;
        }
        ::dwfl_getmodules(dwfl, load_symbol_table, nullptr, 0);
        // The first address look-up builds the session's module index; do it now, not in a handler.
        ::dwfl_addrmodule(dwfl, Dwarf_Addr(reinterpret_cast<std::uintptr_t>(&format_symbol)));
    }

    ~system_session()
    {
        if (dwfl)
            ::dwfl_end(dwfl);
    }
};

symbol_manager::symbol_manager(char const *argv0)
    : m_mapfile(symbol_file_path(argv0, ".map")), m_symfile(symbol_file_path(argv0, ".sym"))
{
    // The .sym offsets count from the start of .text, while the .map addresses need the load bias
    // added, so both are kept.
    m_text_base = get_text_section_base(m_text_size);
    m_bias = executable_load_bias();
    m_system = std::make_unique<system_session>();
    m_text.clear();
}

symbol_manager::~symbol_manager() = default;

void symbol_manager::set_found(char const *name, std::uintptr_t base, std::uintptr_t address, char const *filename,
                               int linenumber, bool demangle) noexcept
{
    char *demangled = nullptr;
    // Names mangled by the Itanium C++ ABI begin with _Z; others, and those that fail to demangle,
    // are shown as they are.
    if (demangle && name[0] == '_' && name[1] == 'Z')
    {
        int status = 0;
        demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    }
    format_symbol(m_text, demangled ? demangled : name, std::uint32_t(address - base), filename, linenumber);
    std::free(demangled);
    m_last_base = base;
}

bool symbol_manager::query_system_for_address(std::uintptr_t address, bool demangle) noexcept
{
    if (m_system && m_system->dwfl)
    {
        if (Dwfl_Module *const module = ::dwfl_addrmodule(m_system->dwfl, Dwarf_Addr(address)))
        {
            GElf_Off offset = 0;
            GElf_Sym symbol;
            char const *const name =
                ::dwfl_module_addrinfo(module, Dwarf_Addr(address), &offset, &symbol, nullptr, nullptr, nullptr);
            if (name && *name && !system_symbol_refused(address - offset, address, m_text_base, m_text_size))
            {
                char const *filename = nullptr;
                int linenumber = 0;
                if (Dwfl_Line *const line = ::dwfl_module_getsrc(module, Dwarf_Addr(address)))
                {
                    Dwarf_Addr line_address;
                    filename = ::dwfl_lineinfo(line, &line_address, &linenumber, nullptr, nullptr, nullptr);
                }
                set_found(name, address - offset, address, filename, linenumber, demangle);
                return true;
            }
        }
    }
    Dl_info info;
    if (::dladdr(reinterpret_cast<void *>(address), &info) && info.dli_sname && *info.dli_sname && info.dli_saddr)
    {
        auto const base = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
        if (base <= address && !system_symbol_refused(base, address, m_text_base, m_text_size))
        {
            set_found(info.dli_sname, base, address, nullptr, 0, demangle);
            return true;
        }
    }
    return false;
}

char const *symbol_manager::symbol_for_address(std::uintptr_t address, bool demangle) noexcept
{
    m_text.clear();
    m_text.append(" (not found)");
    m_last_base = 0;
    if (query_system_for_address(address, demangle))
        return m_text.c_str();
    // Without a cache the file is read again for each address, and its names are shown as written.
    // The not-found text remains when neither file opens.
    if (m_cache.empty())
        scan_file_for_address(address, false);
    else
        scan_cache_for_address(address, demangle);
    return m_text.c_str();
}

void symbol_manager::scan_file_for_address(std::uintptr_t address, bool create_cache)
{
    bool is_symfile = true;
    int fd = open_for_reading(m_symfile.c_str());
    if (fd < 0)
    {
        is_symfile = false;
        fd = open_for_reading(m_mapfile.c_str());
        if (fd < 0)
            return;
    }
    std::uintptr_t best = 0;
    m_best_name.clear();
    line_reader reader(fd, m_block, sizeof(m_block), m_line);
    for (std::string_view line; reader.next(line);)
    {
        std::uintptr_t symbol;
        std::string_view name;
        bool const parsed =
            is_symfile ? parse_sym_line(line, m_text_base, symbol, name) : parse_map_line(line, m_bias, symbol, name);
        if (!parsed)
            continue;
        // Keeps the highest symbol not above the address, whatever the file's order: of 0x1000,
        // 0x1400 and 0x1800, address 0x1450 selects 0x1400 with displacement 0x50. For equal
        // addresses the first wins.
        if (symbol <= address && symbol > best)
        {
            best = symbol;
            // Copied because the next line overwrites the characters the view refers to.
            m_best_name.clear();
            m_best_name.append(name);
        }
        if (create_cache)
            m_cache.push_back(cache_entry{symbol, std::string(name)});
    }
    ::close(fd);
    set_found(m_best_name.c_str(), best, address, nullptr, 0, false);
}

void symbol_manager::scan_cache_for_address(std::uintptr_t address, bool demangle) noexcept
{
    std::uintptr_t best = 0;
    char const *best_name = "";
    for (cache_entry const &entry : m_cache)
    {
        if (entry.address <= address && entry.address > best)
        {
            best = entry.address;
            best_name = entry.name.c_str();
        }
    }
    set_found(best_name, best, address, nullptr, 0, demangle);
}

void symbol_manager::fill_symbol_cache()
{
    // No symbol can be both at most 0 and above 0, so this pass selects none and serves to fill
    // the cache; if a file opens, it also overwrites m_text and m_last_base.
    scan_file_for_address(0, true);
}

void symbol_manager::clear_symbol_cache() noexcept
{
    // An empty cache sends later look-ups back to the file.
    m_cache.clear();
    m_cache.shrink_to_fit();
}
