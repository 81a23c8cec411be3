/*
 * Runs the debugger's text console: commands are registered while the machine initialises, and a
 * typed or scripted line is then split into parameters, matched to a command by exact name or
 * unique prefix, and passed to that command's handler. Handlers turn parameter text into numbers,
 * devices, address spaces and regions through the validate_ methods, which print the reason when
 * they fail. Printed text goes to a text buffer and, when there is one, a log file; without the
 * buffer, printing does nothing. Scripts feed the same command path a line at a time while the CPU
 * is stopped, and the check_ methods restrict what commands may touch while a remote scope is set.
 */
#include "debugcon.h"

#include "debugcpu.h"
#include "debugger.h"
#include "debugvw.h"
#include "emu/devcpu.h"
#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/dimemory.h"
#include "emu/distate.h"
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/memory/emumem.h"
#include "express.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/vecstream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

bool is_space(char c) noexcept
{
    // The cast matters because std::isspace is undefined for negative values other than EOF, which
    // a plain char above 0x7f can become.
    return std::isspace(u8(c)) != 0;
}

} // namespace

// The minimum and maximum are inclusive counts of the parameters left once the command name has
// been split off, so 0 and 0 describes a command that takes none.
debugger_console::debug_command::debug_command(std::string_view name_, u32 flags_, int minparams, int maxparams,
                                               command_handler &&handler_)
    : name(name_), handler(std::move(handler_)), flags(flags_), min_params(minparams), max_params(maxparams)
{
}

//-------------------------------------------------
// construction and exit
//-------------------------------------------------

debugger_console::debugger_console(running_machine &machine) : m_machine(machine)
{
    // Both buffers are needed. If either allocation fails, neither is kept and the constructor
    // returns before it registers callbacks or commands, leaving a console that ignores output.
    m_console_textbuf = text_buffer_alloc(CONSOLE_BUF_SIZE, CONSOLE_MAX_LINES);
    if (!m_console_textbuf)
        return;
    m_errorlog_textbuf = text_buffer_alloc(CONSOLE_BUF_SIZE, CONSOLE_MAX_LINES);
    if (!m_errorlog_textbuf)
    {
        m_console_textbuf.reset();
        return;
    }

    // Taken before the first printf, so that the banner below reaches the log as well as the text
    // buffer.
    m_logfile = machine.steal_debuglogfile();

    printf("%s debugger version %s\n", emulator_info::get_appname(), emulator_info::get_build_version());
    printf("Currently targeting %s (%s)\n", machine.system().name, machine.system().type.fullname());

    // The callbacks registered below may outlive this object, so they share a pointer to it
    // instead of capturing this. The destructor sets the shared pointer to null, after which they
    // do nothing.
    m_self = std::make_shared<debugger_console *>(this);
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(
                                                  [self = m_self]()
                                                  {
                                                      if (*self)
                                                          (*self)->exit();
                                                  }));
    machine.add_logerror_callback(
        [self = m_self](char const *line)
        {
            if (*self)
                (*self)->errorlog_write_line(line);
        });

    register_command("helpcustom", 0, 0, 0, [this](auto const &params) { execute_helpcustom(params); });
    register_command("condump", 0, 1, 1, [this](auto const &params) { execute_condump(params); });

    // The first CPU found while walking the device tree becomes the visible one, which supplies
    // the default symbols, device and address space. Without a CPU the member is not set here, so
    // its users test it for null.
    for (device_t &device : device_enumerator(machine.root_device()))
    {
        if (dynamic_cast<cpu_device *>(&device))
        {
            m_visiblecpu = &device;
            break;
        }
    }
}

debugger_console::~debugger_console()
{
    // Null when the constructor returned early. Clearing the shared pointer comes first, so the
    // machine's callbacks stop reaching the members released below.
    if (m_self)
        *m_self = nullptr;
    m_logfile.reset();
    m_source_file.reset();
    m_commandlist.clear();
    m_errorlog_textbuf.reset();
    m_console_textbuf.reset();
}

// Releases the buffers, commands and log at machine exit, while the object itself still exists.
// Later printing and error log lines find no buffer and return at once.
void debugger_console::exit()
{
    m_console_textbuf.reset();
    m_errorlog_textbuf.reset();
    m_commandlist.clear();
    m_logfile.reset();
}

//-------------------------------------------------
// commands
//-------------------------------------------------

void debugger_console::register_command(std::string_view command, u32 flags, int minparams, int maxparams,
                                        command_handler &&handler)
{
    // Commands can be added only in the INIT phase and with debugging enabled; otherwise
    // registration throws, so a misplaced call is noticed instead of being ignored.
    if (m_machine.phase() != machine_phase::INIT)
        throw emu_fatalerror("Can only call debugger_console::register_command() at init time!");
    if (!(m_machine.debug_flags & DEBUG_FLAG_ENABLED))
        throw emu_fatalerror("Cannot call debugger_console::register_command() when debugger is not running");
    // Insertion leaves an existing entry untouched, so for a duplicate name the first registration
    // stays in force and the new handler is dropped with an error message.
    auto const [it, inserted] = m_commandlist.emplace(command, flags, minparams, maxparams, std::move(handler));
    (void)it;
    if (!inserted)
        osd_printf_error("error: Duplicate debugger command %s registered\n", command);
}

// Returns copies without the handlers, in the order of the command list, so the caller may keep
// them after the list is cleared.
std::vector<debugger_console::command_info> debugger_console::registered_commands() const
{
    std::vector<command_info> result;
    for (debug_command const &command : m_commandlist)
        result.push_back({command.name, command.flags, command.min_params, command.max_params});
    return result;
}

// Strips spaces and braces layer by layer, but stops at the first pair of quotes, so spaces inside
// quotes survive. For example, the text {"a b"} with a space on either side loses the spaces, then
// the braces, then the quotes, and ends as a b; with keep_quotes it ends as "a b".
void debugger_console::trim_parameter(std::string_view &param, bool keep_quotes)
{
    for (;;)
    {
        if (param.empty())
            return;
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (param.size() >= 2 && param.front() == '"' && param.back() == '"')
        {
            if (!keep_quotes)
                param = param.substr(1, param.size() - 2);
            return;
        }
        if (param.size() >= 2 && param.front() == '{' && param.back() == '}')
            param = param.substr(1, param.size() - 2);
        else if (param.front() == ' ')
            param.remove_prefix(1);
        else if (param.back() == ' ')
            param.remove_suffix(1);
        else
            return;
    }
}

// Expects the name still joined to the first parameter. It checks the name and the parameter count
// in either mode, and calls the handler only when execute is set. Its errors carry offset 0;
// internal_parse_command replaces that with the command's position in the line.
CMDERR debugger_console::internal_execute_command(bool execute, std::vector<std::string_view> &params)
{
    if (params.empty())
        return CMDERR::none();

    // The name, and what follows it as the first parameter.
    std::string_view const first = params[0];
    std::size_t namelen = 0;
    while (namelen < first.size() && !is_space(first[namelen]))
        ++namelen;
    std::string const name = strmakelower(first.substr(0, namelen));
    std::size_t rest = namelen;
    while (rest < first.size() && is_space(first[rest]))
        ++rest;
    // Nothing follows the name. With a single entry the command has no parameters at all, so "go"
    // yields a count of 0; with more entries, as in "go ,5", the first one stays as an empty
    // parameter and the count is 2.
    if (rest >= first.size())
    {
        if (params.size() == 1)
            params.clear();
        else
            params[0] = std::string_view();
    }
    else
        params[0] = first.substr(rest);

    // An exact name wins; otherwise the prefix must be unique.
    auto found = m_commandlist.lower_bound(std::string_view(name));
    // The list is sorted, so names sharing a prefix stand together and lower_bound gives the first
    // of them. If that one does not start with the typed text, no command does.
    if (found == m_commandlist.end() || !std::string_view(found->name).starts_with(name))
        return CMDERR(CMDERR::UNKNOWN_COMMAND, 0);
    // An exact name sorts ahead of longer names that begin with it, so it is accepted without a
    // look at its neighbours. For a prefix, checking one following entry is enough to tell whether
    // the match is unique.
    if (found->name != name)
    {
        auto const next = std::next(found);
        if (next != m_commandlist.end() && std::string_view(next->name).starts_with(name))
            return CMDERR(CMDERR::AMBIGUOUS_COMMAND, 0);
    }

    // Trimming has to wait until the command is known, because its flags decide whether the quotes
    // are kept.
    for (std::string_view &param : params)
        trim_parameter(param, (found->flags & CMDFLAG_KEEP_QUOTES) != 0);

    if (int(params.size()) < found->min_params)
        return CMDERR(CMDERR::NOT_ENOUGH_PARAMS, 0);
    if (int(params.size()) > found->max_params)
        return CMDERR(CMDERR::TOO_MANY_PARAMS, 0);

    if (execute)
        found->handler(params);
    return CMDERR::none();
}

// Handles a whole line, which may hold several commands separated by semicolons. Each is scanned,
// then either evaluated as an expression or passed to internal_execute_command. The first error
// ends the line, but commands before it have already run when execute is set.
CMDERR debugger_console::internal_parse_command(std::string_view command, bool execute)
{
    if (command.empty())
        return CMDERR::none();

    std::size_t pos = 0;
    std::vector<std::string_view> params;
    // Stack of the brackets still open. Commas and semicolons split only while it is empty, so an
    // action such as {a=1; b=2} stays one parameter, and trim_parameter removes its braces later.
    std::string parens;
    for (;;)
    {
        while (pos < command.size() && is_space(command[pos]))
            ++pos;
        std::size_t const start = pos;

        params.clear();
        parens.clear();
        std::size_t param_start = start;
        bool instring = false;
        bool isexpr = false;
        std::size_t p = start;
        bool ended_by_semicolon = false;
        for (; p < command.size(); ++p)
        {
            char const c = command[p];
            if (instring)
            {
                // A quote after a backslash does not end the string. Looking back one character
                // stays in range, since the opening quote lies before p.
                if (c == '"' && command[p - 1] != '\\')
                    instring = false;
                continue;
            }
            if (c == '"')
            {
                instring = true;
                continue;
            }
            if (c == '(' || c == '[' || c == '{')
            {
                parens.push_back(c);
                continue;
            }
            if (c == ')' || c == ']' || c == '}')
            {
                // The closing bracket must match the most recent open one, so "(]" fails at the
                // second character, offset 1.
                char const open = c == ')' ? '(' : c == ']' ? '[' : '{';
                if (parens.empty() || parens.back() != open)
                    return CMDERR(CMDERR::UNBALANCED_PARENS, p);
                parens.pop_back();
                continue;
            }
            if (!parens.empty())
                continue;
            if (c == ',')
            {
                // The piece is stored untrimmed; internal_execute_command removes the spaces once
                // it has found the command.
                params.push_back(command.substr(param_start, p - param_start));
                param_start = p + 1;
            }
            else if (c == ';')
            {
                ended_by_semicolon = true;
                // Leaves p on the semicolon, so that the last parameter stops before it and the
                // next round can start just after it.
                break;
            }
            else if (c == '=' && params.empty())
                isexpr = true;
            else if ((c == '+' || c == '-') && params.empty() && p > start && command[p - 1] == c)
                isexpr = true;
        }
        if (instring)
            return CMDERR(CMDERR::UNBALANCED_QUOTES, command.size());
        if (!parens.empty())
            return CMDERR(CMDERR::UNBALANCED_PARENS, command.size());
        params.push_back(command.substr(param_start, p - param_start));

        // "do" and a space makes an expression of what follows.
        std::string_view const head = params[0];
        std::size_t setaside = 0;
        if (head.size() > 3 && std::tolower(u8(head[0])) == 'd' && std::tolower(u8(head[1])) == 'o' &&
            is_space(head[2]))
        {
            // Skips the "do" and its space, three characters, so "do a" evaluates a.
            setaside = 3;
            isexpr = true;
        }
        // Text with a top-level comma goes the command route even if it looked like an expression,
        // since an expression is a single piece.
        if (isexpr && params.size() == 1)
        {
            try
            {
                // Building the object parses the text, so a dry run still finds syntax errors
                // without changing anything. Plain numbers are read as hexadecimal.
                parsed_expression expression(visible_symtable(), head.substr(setaside), 16);
                if (execute)
                    expression.execute();
            }
            catch (expression_error const &err)
            {
                // The offset field carries the expression's error code here, not a position;
                // cmderr_to_string turns it back into text.
                return CMDERR(CMDERR::EXPRESSION_ERROR, std::size_t(err.code()));
            }
        }
        else
        {
            CMDERR const result = internal_execute_command(execute, params);
            // Keeps the error class but moves the offset to where this command begins, so in "a=1;
            // foo" an unknown foo is reported at 5.
            if (!result.ok())
                return CMDERR(CMDERR::error_kind(result.error_class()), start);
        }

        if (!ended_by_semicolon)
            return CMDERR::none();
        pos = p + 1;
        if (pos >= command.size())
            return CMDERR::none();
    }
}

// The caret line starts with one space to match the ">" in front of the command, so offset 4 puts
// the caret under the fifth character.
void debugger_console::print_error(std::string_view command, CMDERR error)
{
    printf(">%s\n", command);
    printf(" %*s^\n", int(error.error_offset()), "");
    printf("%s\n", cmderr_to_string(error));
}

// With echo the command is printed before it runs, so its own output follows it, and the views are
// refreshed afterwards. Without echo the command text appears only if an error is returned.
CMDERR debugger_console::execute_command(std::string_view command, bool echo)
{
    if (echo)
        printf(">%s\n", command);
    CMDERR result = CMDERR::none();
    // A fatal error raised by what a command does (a device refusing an access, a symbol that
    // cannot be written) ends the command, not the machine.
    try
    {
        result = internal_parse_command(command, true);
    }
    catch (emu_fatalerror const &error)
    {
        // The result is still none at this point, so the caller sees success; the printed message
        // is what tells the user that the command was cut short.
        printf("Error: %s\n", error.reason());
    }
    if (!result.ok())
    {
        if (!echo)
            printf(">%s\n", command);
        printf(" %*s^\n", int(result.error_offset()), "");
        printf("%s\n", cmderr_to_string(result));
    }
    if (echo)
    {
        m_machine.debug_view().update_all();
        m_machine.debugger().refresh_display();
    }
    return result;
}

// A dry run: names, parameter counts and expression syntax are checked, but no handler is called
// and no expression is executed.
CMDERR debugger_console::validate_command(std::string_view command)
{
    return internal_parse_command(command, false);
}

std::string debugger_console::cmderr_to_string(CMDERR error)
{
    switch (error.error_class())
    {
    case CMDERR::UNKNOWN_COMMAND:
        return "unknown command";
    case CMDERR::AMBIGUOUS_COMMAND:
        return "ambiguous command";
    case CMDERR::UNBALANCED_PARENS:
        return "unbalanced parentheses";
    case CMDERR::UNBALANCED_QUOTES:
        return "unbalanced quotes";
    case CMDERR::NOT_ENOUGH_PARAMS:
        return "not enough parameters for command";
    case CMDERR::TOO_MANY_PARAMS:
        return "too many parameters for command";
    case CMDERR::EXPRESSION_ERROR:
        // Rebuilds an expression error from the code stored in the offset field. Its position is
        // not known here, and 0 is passed because only the text for the code is wanted.
        return util::string_format(
            "error in assignment expression: %s",
            expression_error(expression_error::error_code(error.error_offset()), 0).code_string());
    default:
        return "unknown error";
    }
}

// Runs each command flagged for custom help with the single parameter "help". The full name is
// used, so the lookup finds that very command.
void debugger_console::execute_helpcustom(std::vector<std::string_view> const &)
{
    for (debug_command const &command : m_commandlist)
    {
        if (command.flags & CMDFLAG_CUSTOM_HELP)
        {
            // The parameters are views into this string, so it has to live until the call below
            // returns.
            std::string const line = command.name + " help";
            std::vector<std::string_view> params{line};
            internal_execute_command(true, params);
        }
    }
}

// Registered with exactly one parameter, so params[0] exists. The {game} placeholder is replaced
// first, then a leading ">>" is cut off and selects appending: ">>out.txt" adds to out.txt, while
// "out.txt" replaces its contents.
void debugger_console::execute_condump(std::vector<std::string_view> const &params)
{
    std::string filename(params[0]);
    strreplace(filename, "{game}", m_machine.basename());
    char const *mode = "w";
    if (filename.starts_with(">>"))
    {
        filename.erase(0, 2);
        mode = "a";
    }
    // Comes after the placeholder and prefix are dealt with, so the name checked is the very name
    // opened below. In a remote scope this call may itself create the file.
    if (!check_file_name(filename, file_use::write))
        return;
    std::FILE *const file = std::fopen(filename.c_str(), mode);
    if (!file)
    {
        printf("Error opening file '%s'\n", filename);
        return;
    }
    if (m_console_textbuf)
    {
        for (std::string_view const line : text_buffer_lines(*m_console_textbuf))
        {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fputc('\n', file);
        }
    }
    // The error flag must be read before fclose, which ends the stream's life. The result of
    // fclose counts too, because buffered text may fail to be written only at that point.
    bool const failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
    {
        printf("Error writing file '%s'\n", filename);
        return;
    }
    printf("Wrote console contents to '%s'\n", filename);
}

//-------------------------------------------------
// remote scope
//-------------------------------------------------

bool debugger_console::check_file_name(std::string_view name, file_use use)
{
    // The restrictions apply only in a remote scope; other commands may name any path.
    if (!m_remote_scope)
        return true;
    char const *refusal = nullptr;
    // Remote names must be plain names in the working folder, so "sub/a.txt" and ".." are refused.
    // Slot names stop at these text checks, while files to read or write are also looked up on
    // disk.
    if (name.find('/') != std::string_view::npos || name.starts_with('~') || name == "." || name == "..")
        refusal = "may not name a folder";
    else if (name.starts_with('.'))
        refusal = "may not name a hidden file";
    else if (use != file_use::slot)
        refusal = working_file_refusal(std::string(name), use);
    if (!refusal)
        return true;
    printf("Remote commands %s: %s\n", refusal, name);
    return false;
}

// Returns null when the name may be used, or else the words that check_file_name puts after
// "Remote commands". In a write, a missing file is created here and remembered, so a second write
// to the same name finds it in m_remote_files and is let through.
char const *debugger_console::working_file_refusal(std::string const &name, file_use use)
{
    // Uses lstat so that a link is seen as a link; stat would describe its target and the link
    // test below could not work.
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0)
    {
        // Any other failure is the one the command's own open meets and reports.
        if (errno != ENOENT || use != file_use::write)
            return nullptr;
        // Created here, exclusively and never through a link; the command then opens this file.
        util::file_descriptor created(::open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        // EEXIST means that something else took the name between the lstat and this open. Other
        // failures are left for the command's own open to report.
        if (!created)
            return errno == EEXIST ? "may not write to a file they did not create" : nullptr;
        // The descriptor stays open on purpose: while it is held, the file's inode number cannot
        // be given to another file, which the comparison below relies on.
        m_remote_files[name] = std::move(created);
        return nullptr;
    }
    if (S_ISLNK(info.st_mode))
        return "may not follow a link";
    if (!S_ISREG(info.st_mode))
        return "may only name regular files";
    if (use == file_use::read)
        return nullptr;
    auto const created = m_remote_files.find(name);
    struct stat held;
    // The name alone is not enough. Device and inode must equal those of the held descriptor, so a
    // file that was deleted and replaced under the same name is refused.
    if (created == m_remote_files.end() || ::fstat(created->second.get(), &held) != 0 || held.st_dev != info.st_dev ||
        held.st_ino != info.st_ino)
        return "may not write to a file they did not create";
    return nullptr;
}

// An empty action passes even in a remote scope, as it holds no command to run later.
bool debugger_console::check_action(std::string_view action)
{
    if (!m_remote_scope || action.empty())
        return true;
    printf("Remote commands may not set actions: %s\n", action);
    return false;
}

bool debugger_console::check_script(std::string_view name)
{
    if (!m_remote_scope)
        return true;
    printf("Remote commands may not run scripts: %s\n", name);
    return false;
}

//-------------------------------------------------
// scripts
//-------------------------------------------------

struct debugger_console::script_file
{
    util::core_file::ptr file;
    std::pair<u64, u64> identity;
    std::string pending; // read, not yet taken
    bool at_end = false;
};

// Makes the file the current script, or closes the current one when given null. A script that
// sources another hands over to it: the outer script is replaced and its remaining lines are not
// resumed.
void debugger_console::source_script(char const *file)
{
    if (!file)
    {
        m_source_file.reset();
        return;
    }
    // Read in pieces through the host's files, which take a regular file only: a FIFO would
    // stall the machine, a device never end.
    util::core_file::ptr opened;
    std::error_condition const err = util::core_file::open(file, OPEN_FLAG_READ, opened);
    struct stat info;
    if (!err && ::stat(file, &info) == 0)
    {
        std::pair<u64, u64> const identity(u64(info.st_dev), u64(info.st_ino));
        // With no script active there is no series of hand-overs to continue, so identities left
        // from an earlier one must not block this file.
        if (!m_source_file)
            m_script_chain.clear();
        // The current script counts as still running only while it has lines left, so one that has
        // just given its last line can be sourced again.
        bool const current = m_source_file && m_source_file->identity == identity && script_has_lines();
        // The chain holds scripts that have already handed over, so if A sources B and B sources
        // A, the second start of A is refused instead of looping for ever.
        if (current || std::find(m_script_chain.begin(), m_script_chain.end(), identity) != m_script_chain.end())
        {
            printf("Script %s is already running\n", file);
            return;
        }
        if (m_source_file)
            m_script_chain.push_back(m_source_file->identity);
        m_source_file = std::make_unique<script_file>();
        m_source_file->file = std::move(opened);
        m_source_file->identity = identity;
        return;
    }
    // A failed open also ends the script that was running. Once the machine is running this is
    // just a printed message; before that it is fatal.
    m_source_file.reset();
    std::string const reason = (err == osd::file_error::not_regular) ? ": " + err.message() : std::string();
    if (m_machine.phase() == machine_phase::RUNNING)
        printf("Cannot open command file '%s'%s\n", file, reason);
    else
        throw emu_fatalerror("Cannot open command file '%s'%s\n", file, reason);
}

// Needs a current script. Takes one line from the pending text and reads more only when no full
// line is there. For the text "a", newline, "b" it gives a, then b, then end, so a last line
// without a newline is not lost.
debugger_console::script_read debugger_console::read_script_line(std::string &line)
{
    script_file &script = *m_source_file;
    for (;;)
    {
        std::string::size_type const end = script.pending.find('\n');
        if (end != std::string::npos)
        {
            if (end > MAX_SCRIPT_LINE)
                return script_read::error;
            line.assign(script.pending, 0, end);
            script.pending.erase(0, end + 1);
            return script_read::line;
        }
        // Checked before each further read, so text without a newline cannot grow the buffer much
        // beyond the limit.
        if (script.pending.size() > MAX_SCRIPT_LINE)
            return script_read::error;
        if (script.at_end)
        {
            if (script.pending.empty())
                return script_read::end;
            line = std::move(script.pending);
            script.pending.clear();
            return script_read::line;
        }
        char buffer[4096];
        std::size_t actual = 0;
        if (script.file->read(buffer, sizeof(buffer), actual))
            return script_read::error;
        if (actual == 0)
            script.at_end = true;
        script.pending.append(buffer, actual);
    }
}

// Looks ahead without using anything up: what it reads is added to pending, where read_script_line
// finds it later.
bool debugger_console::script_has_lines()
{
    script_file &script = *m_source_file;
    while (script.pending.empty() && !script.at_end)
    {
        char buffer[4096];
        std::size_t actual = 0;
        if (script.file->read(buffer, sizeof(buffer), actual))
            return true; // the read error is the next line's to report
        if (actual == 0)
            script.at_end = true;
        script.pending.append(buffer, actual);
    }
    return !script.pending.empty();
}

// Runs script lines until the CPU starts, the script ends or the turn is over. A call may leave
// the script half done; the rest stays in m_source_file for the next call.
void debugger_console::process_source_file()
{
    std::string buf;
    debugger_cpu &cpu = m_machine.debugger().cpu();
    // One twentieth of a second, 50 ms, per call.
    osd_ticks_t const turn_end = osd_ticks() + osd_ticks_per_second() / 20;
    bool first = true;
    while (cpu.is_stopped() && m_source_file)
    {
        // Between lines: the host's exit request, and the front end's turn after a while.
        if (!first)
        {
            if (osd_take_exit_request())
                m_machine.schedule_exit();
            if (m_machine.exit_pending() || m_machine.hard_reset_pending() || osd_ticks() >= turn_end)
                break;
        }
        first = false;

        script_read const got = read_script_line(buf);
        if (got != script_read::line)
        {
            if (got == script_read::error)
                printf("I/O error, script processing terminated\n");
            // The end of the file and a read error both close the script, but only the error is
            // announced.
            m_source_file.reset();
            break;
        }
        if (std::string::size_type const comment = buf.find("//"); comment != std::string::npos)
            buf.erase(comment);
        std::string_view line = strtrimrightspace(buf);
        // The command may itself start the CPU, replace the script or close it, which is why the
        // loop tests both conditions again before the next line.
        if (!line.empty())
            execute_command(line, true);
    }
    // Once the machine runs or the script is finished, a later start of the same file is no longer
    // an endless loop, so the chain is dropped. When only the turn has ended it is kept.
    if (!cpu.is_stopped() || !m_source_file)
        m_script_chain.clear();
}

//-------------------------------------------------
// output
//-------------------------------------------------

void debugger_console::print_core(std::string_view text)
{
    if (!m_console_textbuf)
        return;
    text_buffer_print(*m_console_textbuf, text);
    if (m_logfile)
    {
        m_logfile->write(text.data(), u32(text.size()));
        // Flushed after each text, so the log is up to date on disk even if the program stops
        // abruptly.
        m_logfile->flush();
    }
}

void debugger_console::print_core_wrap(std::string_view text, int wrapcol)
{
    if (!m_console_textbuf)
        return;
    text_buffer_print_wrap(*m_console_textbuf, text, wrapcol);
    if (m_logfile)
    {
        // The log receives the text unwrapped; the wrap column affects the console buffer alone.
        m_logfile->write(text.data(), u32(text.size()));
        m_logfile->flush();
    }
}

void debugger_console::vprintf(util::detail::format_argument_pack<std::ostream> const &args)
{
    // Tested here as well as in print_core, which saves the formatting and the view update when
    // there is no buffer.
    if (!m_console_textbuf)
        return;
    print_core(util::string_format(args));
    m_machine.debug_view().update_all(DVT_CONSOLE);
}

void debugger_console::vprintf(util::detail::format_argument_pack<std::ostream> &&args)
{
    vprintf(static_cast<util::detail::format_argument_pack<std::ostream> const &>(args));
}

void debugger_console::vprintf_wrap(int wrapcol, util::detail::format_argument_pack<std::ostream> const &args)
{
    if (!m_console_textbuf)
        return;
    print_core_wrap(util::string_format(args), wrapcol);
    m_machine.debug_view().update_all(DVT_CONSOLE);
}

void debugger_console::vprintf_wrap(int wrapcol, util::detail::format_argument_pack<std::ostream> &&args)
{
    vprintf_wrap(wrapcol, static_cast<util::detail::format_argument_pack<std::ostream> const &>(args));
}

void debugger_console::errorlog_write_line(char const *line)
{
    if (!m_errorlog_textbuf)
        return;
    text_buffer_print(*m_errorlog_textbuf, line);
    m_machine.debug_view().update_all(DVT_LOG);
}

//-------------------------------------------------
// parameters
//-------------------------------------------------

symbol_table &debugger_console::visible_symtable() const
{
    if (m_visiblecpu && m_visiblecpu->debug())
        return m_visiblecpu->debug()->symtable();
    return m_machine.debugger().cpu().global_symtable();
}

// Picks the device a tag is relative to and removes the prefix from name. ".:foo" becomes "foo"
// under the visible CPU, ".^foo" becomes "^foo" there, and "." becomes empty, the visible CPU
// itself. "^foo" is left whole but also starts at the visible CPU, while "foo" and ":foo" start at
// the root.
device_t &debugger_console::get_device_search_base(std::string_view &name) const
{
    device_t &root = m_machine.root_device();
    device_t &visible = m_visiblecpu ? *m_visiblecpu : root;
    if (name.empty())
        return root;
    if (name[0] == '.')
    {
        if (name.size() == 1)
        {
            name.remove_prefix(1);
            return visible;
        }
        if (name[1] == '^')
        {
            name.remove_prefix(1);
            return visible;
        }
        if (name[1] == ':')
        {
            name.remove_prefix(2);
            return visible;
        }
        return root;
    }
    if (name[0] == '^')
        return visible;
    return root;
}

// Counts from 0 in device tree order, skipping devices that lack the execute or state interface or
// have no STATE_GENPCBASE entry. Returns null when the index is past the last one.
device_t *debugger_console::get_cpu_by_index(u64 cpunum) const
{
    u64 index = 0;
    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        device_execute_interface *exec;
        device_state_interface *state;
        if (device.interface(exec) && device.interface(state) && state->state_find_entry(STATE_GENPCBASE))
        {
            if (index == cpunum)
                return &device;
            ++index;
        }
    }
    return nullptr;
}

// Numbers are hexadecimal by default, so "10" gives 16. On an error the result is left unchanged.
// Callers pass report as false when the expression is just a second guess and they print their own
// message.
bool debugger_console::parse_as_expression(std::string_view param, u64 &result, bool report)
{
    try
    {
        result = parsed_expression(visible_symtable(), param, 16).execute();
        return true;
    }
    catch (expression_error const &err)
    {
        if (report)
        {
            // The caret stands under the failing character of the parameter.
            printf("Error in expression: %s\n", param);
            printf("                     %*s^", err.offset(), "");
            printf("%s\n", err.code_string());
        }
        return false;
    }
}

// Tries the text as a device tag first and as a CPU index second, so a tag that also reads as a
// number means the device. Empty text selects the visible CPU.
bool debugger_console::validate_device_parameter(std::string_view param, device_t *&result)
{
    if (param.empty())
    {
        if (!m_visiblecpu)
        {
            printf("No valid CPU is currently selected\n");
            return false;
        }
        result = m_visiblecpu;
        return true;
    }

    std::string_view relative = param;
    device_t &base = get_device_search_base(relative);
    if (device_t *const found = base.subdevice(strmakelower(relative)))
    {
        result = found;
        return true;
    }

    u64 cpunum;
    if (!parse_as_expression(param, cpunum, false))
    {
        printf("Unable to find device '%s'\n", param);
        return false;
    }
    device_t *const cpu = get_cpu_by_index(cpunum);
    if (!cpu)
    {
        printf("Invalid CPU index %u\n", cpunum);
        return false;
    }
    result = cpu;
    return true;
}

bool debugger_console::validate_cpu_parameter(std::string_view param, device_t *&result)
{
    device_t *device = nullptr;
    if (!validate_device_parameter(param, device))
        return false;
    device_execute_interface *exec;
    if (!device->interface(exec))
    {
        printf("Device %s is not a CPU\n", device->name());
        return false;
    }
    result = device;
    return true;
}

// Accepts a device, a device and space, or a space alone. The whole text is tried as a device tag
// first, because tags contain colons themselves.
bool debugger_console::validate_device_space_parameter(std::string_view param, int spacenum, address_space *&result)
{
    device_t *device = nullptr;
    std::string spacename;
    if (param.empty())
    {
        if (!m_visiblecpu)
        {
            printf("No valid CPU is currently selected\n");
            return false;
        }
        device = m_visiblecpu;
    }
    else
    {
        std::string_view relative = param;
        device_t &base = get_device_search_base(relative);
        std::string const lowered = strmakelower(relative);
        device = base.subdevice(lowered);
        if (!device)
        {
            bool by_index = false;
            std::string::size_type const split = lowered.find_last_of(":^");
            if (split != std::string::npos && lowered[split] == '^')
                by_index = true;
            else if (split != std::string::npos)
            {
                // Splits at the last colon: "maincpu:program" gives the space program on maincpu.
                // For ":program" the split is 0, and the colon itself is kept as the tag so that
                // the lookup does not get an empty one.
                spacename = lowered.substr(split + 1);
                device = base.subdevice(std::string_view(lowered).substr(0, split ? split : 1));
                by_index = device == nullptr;
            }
            else
            {
                // With no separator and no such device, the text is taken as the name of a space
                // on the visible CPU, or on the root device if there is none.
                spacename = lowered;
                device = m_visiblecpu ? m_visiblecpu : &m_machine.root_device();
            }
            if (by_index)
            {
                u64 cpunum;
                if (!parse_as_expression(param, cpunum, false))
                {
                    printf("Unable to find device '%s'\n", param);
                    return false;
                }
                device = get_cpu_by_index(cpunum);
                if (!device)
                {
                    printf("Invalid CPU index %u\n", cpunum);
                    return false;
                }
            }
        }
    }

    device_memory_interface *memory;
    if (!device->interface(memory))
    {
        printf("No memory interface found for device %s\n", device->name());
        return false;
    }
    // A space named in the text takes priority over spacenum. With no name, a number of 0 or more
    // must match exactly, and a negative one accepts the first space that exists.
    if (spacename.empty() && spacenum >= 0)
    {
        if (!memory->has_space(spacenum))
        {
            printf("No matching memory space found for device '%s'\n", device->tag());
            return false;
        }
        result = memory->space_ptr(spacenum);
        return true;
    }
    for (int i = 0; i < memory->max_space_count(); ++i)
    {
        address_space *const space = memory->space_ptr(i);
        // The wanted name was lowered earlier and this comparison is exact, so it matches spaces
        // whose names are in lower case.
        if (space && (spacename.empty() || spacename == space->name()))
        {
            result = space;
            return true;
        }
    }
    if (!spacename.empty())
        printf("Memory space '%s' not found found for device '%s'\n", spacename, device->tag());
    else
        printf("No memory spaces found for device '%s'\n", device->tag());
    return false;
}

bool debugger_console::validate_number_parameter(std::string_view param, u64 &result)
{
    u64 value;
    if (!parse_as_expression(param, value, true))
        return false;
    result = value;
    return true;
}

// Empty text succeeds and leaves result alone, so the caller must set the default beforehand.
// Apart from true and false, the text is evaluated as an expression, and any value but 0 counts as
// true.
bool debugger_console::validate_boolean_parameter(std::string_view param, bool &result)
{
    if (param.empty())
        return true;
    if (util::streqlower(param, "true"))
    {
        result = true;
        return true;
    }
    if (util::streqlower(param, "false"))
    {
        result = false;
        return true;
    }
    u64 value;
    if (!validate_number_parameter(param, value))
        return false;
    result = value != 0;
    return true;
}

// Splits at the first colon outside parentheses: "1000:maincpu" gives address 0x1000 on maincpu,
// and in "(a:b):c" the split is at index 5. Later colons belong to the device part, so
// "1000::maincpu" looks up ":maincpu".
bool debugger_console::validate_target_address_parameter(std::string_view param, int spacenum, address_space *&space,
                                                         u64 &address)
{
    std::string_view::size_type colon = std::string_view::npos;
    int depth = 0;
    for (std::string_view::size_type i = 0; i < param.size(); ++i)
    {
        if (param[i] == '(')
            ++depth;
        else if (param[i] == ')')
            --depth;
        else if (param[i] == ':' && depth == 0)
        {
            colon = i;
            break;
        }
    }
    std::string_view const addrpart = colon == std::string_view::npos ? param : param.substr(0, colon);
    std::string_view const spacepart = colon == std::string_view::npos ? std::string_view() : param.substr(colon + 1);

    u64 value;
    if (!validate_number_parameter(addrpart, value))
        return false;
    address_space *found = nullptr;
    if (!validate_device_space_parameter(spacepart, spacenum, found))
        return false;
    // Both outputs are written only after both parts have passed, so a failure leaves the caller's
    // values as they were.
    space = found;
    address = value;
    return true;
}

// Parses into the caller's expression without executing it, so syntax errors show up when the
// command is given and not when the expression is first evaluated.
bool debugger_console::validate_expression_parameter(std::string_view param, parsed_expression &result)
{
    try
    {
        result.parse(param);
        return true;
    }
    catch (expression_error const &err)
    {
        printf("Error in expression: %s\n", param);
        printf("                     %*s^", err.offset(), "");
        printf("%s\n", err.code_string());
        return false;
    }
}

bool debugger_console::validate_memory_region_parameter(std::string_view param, memory_region *&result)
{
    std::string_view relative = param;
    device_t &base = get_device_search_base(relative);
    // Regions are looked up by full tag, so a relative name is first expanded against its base
    // device.
    std::string const fullname = base.subtag(strmakelower(relative));
    auto const &regions = m_machine.memory().regions();
    auto const found = regions.find(fullname);
    if (found == regions.end())
    {
        printf("No matching memory region found for '%s'\n", param);
        return false;
    }
    // The caller gets a plain pointer; the region still belongs to the memory manager's map.
    result = found->second.get();
    return true;
}

// Tests text that is to be run later as a command, without running it, so mistakes are reported
// while the user is still entering it.
bool debugger_console::validate_command_parameter(std::string_view param)
{
    CMDERR const err = validate_command(param);
    if (err.ok())
        return true;
    printf("Error in command: %s\n", param);
    printf("                  %*s^", int(err.error_offset()), "");
    printf("%s\n", cmderr_to_string(err));
    return false;
}
