// The debugger's console: its commands, the line parser, scripts, and the two text buffers into
// which every debugger message and every logerror line go.
//
// A line holds commands separated by ";" and parameters by ","; brackets and double quotes
// group; a line that assigns (a top-level "=", "++" or "--", or a leading "do") is an
// expression. Handlers get their parameters as views into the line, trimmed. Commands are
// found by name or unique prefix. The parameter checks print one message and return false,
// leaving their result untouched.
#ifndef ZELK_EMU_DEBUG_DEBUGCON_H
#define ZELK_EMU_DEBUG_DEBUGCON_H

#include "lib/util/coretypes.h"
#include "textbuf.h"

#include "lib/util/strformat.h"
#include "lib/util/filedesc.h"
#include "lib/util/lrucache.h"

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class address_space;
class device_t;
class emu_file;
class memory_region;
class parsed_expression;
class running_machine;
class symbol_table;

// The result of a command line: the error class in the low 16 bits, the position of the error
// (or, for an assignment, the expression's error code) in the high 16.
class CMDERR
{
public:
    enum error_kind : u16
    {
        NONE = 0,
        UNKNOWN_COMMAND = 1,
        AMBIGUOUS_COMMAND = 2,
        UNBALANCED_PARENS = 3,
        UNBALANCED_QUOTES = 4,
        NOT_ENOUGH_PARAMS = 5,
        TOO_MANY_PARAMS = 6,
        EXPRESSION_ERROR = 7
    };

    constexpr CMDERR() noexcept = default;
    constexpr CMDERR(error_kind cls, std::size_t position) noexcept : m_value(u32(cls) | (u32(position & 0xffff) << 16))
    {
    }

    constexpr u32 value() const noexcept { return m_value; }
    constexpr u16 error_class() const noexcept { return u16(m_value); }
    constexpr u16 error_offset() const noexcept { return u16(m_value >> 16); }
    constexpr bool ok() const noexcept { return error_class() == NONE; }
    constexpr bool operator==(CMDERR const &) const noexcept = default;

    static constexpr CMDERR none() noexcept { return CMDERR(); }

private:
    u32 m_value = 0;
};

constexpr u16 CMDERR_NONE = CMDERR::NONE;
constexpr u16 CMDERR_UNKNOWN_COMMAND = CMDERR::UNKNOWN_COMMAND;
constexpr u16 CMDERR_AMBIGUOUS_COMMAND = CMDERR::AMBIGUOUS_COMMAND;
constexpr u16 CMDERR_UNBALANCED_PARENTHESES = CMDERR::UNBALANCED_PARENS;
constexpr u16 CMDERR_UNBALANCED_QUOTES = CMDERR::UNBALANCED_QUOTES;
constexpr u16 CMDERR_NOT_ENOUGH_PARAMETERS = CMDERR::NOT_ENOUGH_PARAMS;
constexpr u16 CMDERR_TOO_MANY_PARAMETERS = CMDERR::TOO_MANY_PARAMS;
constexpr u16 CMDERR_ASSIGNMENT_EXPRESSION = CMDERR::EXPRESSION_ERROR;

class debugger_console
{
public:
    // Keep the quotes of quoted parameters; the command answers helpcustom.
    static constexpr u32 CMDFLAG_KEEP_QUOTES = 0x0001;
    static constexpr u32 CMDFLAG_CUSTOM_HELP = 0x0002;
    static constexpr u32 CONSOLE_BUF_SIZE = 1024 * 1024;
    static constexpr u32 CONSOLE_MAX_LINES = CONSOLE_BUF_SIZE / 20;

    using command_handler = std::function<void(std::vector<std::string_view> const &)>;

    explicit debugger_console(running_machine &machine);
    ~debugger_console();
    debugger_console(debugger_console const &) = delete;
    debugger_console &operator=(debugger_console const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Only while the machine initialises, with the debugger on.
    void register_command(std::string_view command, u32 flags, int minparams, int maxparams, command_handler &&handler);
    // The registered commands in name order.
    struct command_info
    {
        std::string_view name;
        u32 flags;
        int min_params;
        int max_params;
    };
    std::vector<command_info> registered_commands() const;
    CMDERR execute_command(std::string_view command, bool echo);
    // Parses and looks up without running or printing anything.
    CMDERR validate_command(std::string_view command);
    static std::string cmderr_to_string(CMDERR error);

    // Longest script line, line end excluded: a longer one ends the script with an I/O error.
    static constexpr std::size_t MAX_SCRIPT_LINE = 4096;

    // Closes the current script; opens the named one (null: none). A script that is running (the
    // current one, with lines left, or one that handed over to it since the machine last ran)
    // is refused, and the current one goes on.
    void source_script(char const *file);
    // Runs script lines while the debugger stays stopped, until an exit or reset is asked for;
    // after a frame's worth of time it returns so that the front end has its turn.
    void process_source_file();

    // Remote scope: commands from a network peer. Their files are plain names (no folder, no
    // hidden file, no link, nothing but regular files), they write to no file they did not create,
    // set no actions and run no scripts. Each check prints why it refuses and returns false;
    // outside the scope every check passes.
    enum class file_use
    {
        slot,   // a name the command places in a program folder of its own
        read,   // a file in the working folder, read
        modify, // a file in the working folder, opened for writing only when it exists
        write   // a file in the working folder, created, replaced or appended to
    };
    class remote_scope
    {
    public:
        explicit remote_scope(debugger_console &console) noexcept : m_console(console), m_was(console.m_remote_scope)
        {
            console.m_remote_scope = true;
        }
        ~remote_scope() { m_console.m_remote_scope = m_was; }
        remote_scope(remote_scope const &) = delete;
        remote_scope &operator=(remote_scope const &) = delete;

    private:
        debugger_console &m_console;
        bool m_was;
    };
    void set_remote_scope(bool open) noexcept { m_remote_scope = open; }
    bool check_file_name(std::string_view name, file_use use);
    bool check_action(std::string_view action);
    bool check_script(std::string_view name);

    template <typename Format, typename... Params> void printf(Format const &fmt, Params const &...args)
    {
        vprintf(util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }
    template <typename Format, typename... Params>
    void printf_wrap(int wrapcol, Format const &fmt, Params const &...args)
    {
        vprintf_wrap(wrapcol, util::detail::bind_format_arguments<std::ostream>(fmt, args...));
    }
    void vprintf(util::detail::format_argument_pack<std::ostream> const &args);
    void vprintf(util::detail::format_argument_pack<std::ostream> &&args);
    void vprintf_wrap(int wrapcol, util::detail::format_argument_pack<std::ostream> const &args);
    void vprintf_wrap(int wrapcol, util::detail::format_argument_pack<std::ostream> &&args);
    // Into the console buffer and the log file, updating no view.
    void print_core(std::string_view text);
    void print_core_wrap(std::string_view text, int wrapcol);
    void errorlog_write_line(char const *line);

    // Null after the machine's exit, or when the buffers could not be had.
    text_buffer *console_textbuf() const noexcept { return m_console_textbuf.get(); }
    text_buffer *errorlog_textbuf() const noexcept { return m_errorlog_textbuf.get(); }

    device_t *get_visible_cpu() const noexcept { return m_visiblecpu; }
    device_t *visible_cpu() const noexcept { return m_visiblecpu; }
    void set_visible_cpu(device_t *visiblecpu) noexcept { m_visiblecpu = visiblecpu; }
    // The visible CPU's symbols; the global ones while there is no visible CPU.
    symbol_table &visible_symtable() const;

    // Parameters. Each prints one message (three pieces for an expression or a command) and
    // returns false on failure, leaving the result as it was.
    device_t &get_device_search_base(std::string_view &name) const;
    device_t *get_cpu_by_index(u64 cpunum) const;
    bool validate_device_parameter(std::string_view param, device_t *&result);
    bool validate_cpu_parameter(std::string_view param, device_t *&result);
    bool validate_device_space_parameter(std::string_view param, int spacenum, address_space *&result);
    bool validate_number_parameter(std::string_view param, u64 &result);
    bool validate_boolean_parameter(std::string_view param, bool &result);
    bool validate_target_address_parameter(std::string_view param, int spacenum, address_space *&space, u64 &address);
    bool validate_expression_parameter(std::string_view param, parsed_expression &result);
    bool validate_memory_region_parameter(std::string_view param, memory_region *&result);
    bool validate_command_parameter(std::string_view param);

    // The machine's exit: the buffers, the commands and the log file go.
    void exit();

private:
    struct debug_command
    {
        debug_command(std::string_view name, u32 flags, int minparams, int maxparams, command_handler &&handler);

        struct compare
        {
            using is_transparent = void;
            bool operator()(debug_command const &a, debug_command const &b) const { return a.name < b.name; }
            bool operator()(std::string_view a, debug_command const &b) const { return a < b.name; }
            bool operator()(debug_command const &a, std::string_view b) const { return a.name < b; }
        };

        std::string name;
        command_handler handler;
        u32 flags;
        int min_params;
        int max_params;
    };

    static void trim_parameter(std::string_view &param, bool keep_quotes);
    CMDERR internal_execute_command(bool execute, std::vector<std::string_view> &params);
    CMDERR internal_parse_command(std::string_view command, bool execute);
    void print_error(std::string_view command, CMDERR error);
    void execute_helpcustom(std::vector<std::string_view> const &params);
    void execute_condump(std::vector<std::string_view> const &params);
    // Why the remote scope refuses a file of the working folder; null when it does not. A new
    // file to write is created here and remembered as the scope's own.
    char const *working_file_refusal(std::string const &name, file_use use);
    bool parse_as_expression(std::string_view param, u64 &result, bool report);
    struct script_file;
    enum class script_read
    {
        line,
        end,
        error
    };
    script_read read_script_line(std::string &line);
    bool script_has_lines();

    running_machine &m_machine;
    device_t *m_visiblecpu = nullptr;
    text_buffer_ptr m_console_textbuf;
    text_buffer_ptr m_errorlog_textbuf;
    std::set<debug_command, debug_command::compare> m_commandlist;
    std::unique_ptr<script_file> m_source_file;
    // The files (device, inode) of the scripts that sourced the current one since the machine
    // last ran: sourcing one of them again would loop for ever.
    std::vector<std::pair<u64, u64>> m_script_chain;
    std::unique_ptr<emu_file> m_logfile;
    bool m_remote_scope = false;
    // Files that commands under the remote scope created, by name, each held open so that its
    // inode cannot pass to another file; the least recently used is forgotten.
    util::lru_cache_map<std::string, util::file_descriptor> m_remote_files{64};
    // The machine's callbacks cannot be withdrawn: they reach the console through this, which
    // the console clears as it goes.
    std::shared_ptr<debugger_console *> m_self;
};

#endif
