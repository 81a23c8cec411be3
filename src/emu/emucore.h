// The emulator's own exceptions.
#ifndef ZELK_EMU_EMUCORE_H
#define ZELK_EMU_EMUCORE_H

#include "strformat.h"

#include <exception>
#include <ostream>
#include <string>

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
    int exit_code() const noexcept { return m_exit_code; }

private:
    std::string m_message;
    int m_exit_code;
};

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
