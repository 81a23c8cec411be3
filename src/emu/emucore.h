// The emulator's own exceptions.
#ifndef ZELK_EMU_EMUCORE_H
#define ZELK_EMU_EMUCORE_H

#include "lib/util/strformat.h"

#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>

class device_t;

// The results running a system gives the process.
enum
{
    EMU_ERR_NONE = 0,            // success
    EMU_ERR_FAILED_VALIDITY = 1, // a validity check failed
    EMU_ERR_MISSING_FILES = 2,   // required files are missing or bad
    EMU_ERR_FATALERROR = 3,      // a fatal error without its own code, or an unhandled exception
    EMU_ERR_DEVICE = 4,          // device error
    EMU_ERR_NO_SUCH_SYSTEM = 5,  // no such system or software list
    EMU_ERR_INVALID_CONFIG = 6,  // an invalid command line or configuration
    EMU_ERR_IDENT_NONROMS = 7,   // identification: some files are not ROMs
    EMU_ERR_IDENT_PARTIAL = 8,   // identification: some files did not match
    EMU_ERR_IDENT_NONE = 9       // identification: no file matched
};

// Base of the exceptions the emulator throws itself, so that they can be told from others.
class emu_exception : public std::exception
{
};

// An unrecoverable condition: stops the machine or the program. A code of 0 means the
// thrower gave none; whoever turns it into a process result decides what 0 becomes.
class emu_fatalerror : public emu_exception
{
public:
    using format_pack = util::detail::format_argument_pack<std::ostream>;

    // Offers the message to an attached host debugger, which stops there.
    explicit emu_fatalerror(format_pack const &args);

    // A thrower that names its own process result is reporting, not failing: no debugger stop.
    emu_fatalerror(int exit_code, format_pack const &args);

    template <typename Format, typename... Params>
    requires util::detail::format_string<Format, char>
    explicit emu_fatalerror(Format const &fmt, Params const &...args)
        : emu_fatalerror(util::detail::bind_format_arguments<std::ostream>(fmt, args...))
    {
    }

    template <typename Format, typename... Params>
    requires util::detail::format_string<Format, char> emu_fatalerror(int exit_code, Format const &fmt,
                                                                      Params const &...args)
        : emu_fatalerror(exit_code, util::detail::bind_format_arguments<std::ostream>(fmt, args...))
    {
    }

    const char *what() const noexcept override { return m_message.c_str(); }
    // The message without the line ends that throwers often give it, for one line of a report.
    std::string_view reason() const noexcept
    {
        std::string_view text = m_message;
        while (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        return text;
    }
    int exit_code() const noexcept { return m_exit_code; }

private:
    std::string m_message;
    int m_exit_code;
};

// Throws emu_fatalerror without an exit code, offering the message to the host debugger.
template <typename Format, typename... Params> [[noreturn]] void fatalerror(Format const &fmt, Params const &...args)
{
    throw emu_fatalerror(fmt, args...);
}

// The failures of the verifying casts: the object's dynamic type is not the one asked for.
[[noreturn]] void report_bad_cast(std::type_info const &src_type, std::type_info const &dst_type);
[[noreturn]] void report_bad_device_cast(device_t const *dev, std::type_info const &src_type,
                                         std::type_info const &dst_type);

// The readable form of a run-time type name.
std::string demangled_type_name(std::type_info const &type);

// An object added under a tag that a tagged map already holds (an I/O port, for one). Not an
// emu_exception: the machine reports it in its own words.
class tag_add_exception : public std::exception
{
public:
    explicit tag_add_exception(std::string tag);

    std::string const &tag() const noexcept { return m_tag; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_tag;
    std::string m_message;
};

#endif
