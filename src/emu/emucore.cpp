/*
 * Builds the messages of the emulator's exceptions and turns failed casts into fatal errors that
 * name both types. The text is formatted once, at construction, so what() only hands out a stored
 * string.
 */
#include "emucore.h"

#include "device.h"

#include "lib/osdcore/osdlib.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

emu_fatalerror::emu_fatalerror(format_pack const &args) : m_message(util::string_format(args)), m_exit_code(0)
{
    osd_break_into_debugger(m_message.c_str());
}

emu_fatalerror::emu_fatalerror(int exit_code, format_pack const &args)
    : m_message(util::string_format(args)), m_exit_code(exit_code)
{
}

// The message formats m_tag, not the parameter, which has been moved from by then. This relies on
// m_tag being declared before m_message.
tag_add_exception::tag_add_exception(std::string tag)
    : m_tag(std::move(tag)), m_message(util::string_format("Tag '%s' already exists in tagged map", m_tag))
{
}

std::string demangled_type_name(std::type_info const &type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the raw name is returned instead.
    std::unique_ptr<char, void (*)(void *)> const name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                       std::free);
    return (status == 0 && name) ? std::string(name.get()) : std::string(type.name());
}

void report_bad_cast(std::type_info const &src_type, std::type_info const &dst_type)
{
    throw emu_fatalerror("Error: bad downcast<> or device<>.  Tried to convert a %s to a %s, which are incompatible.\n",
                         demangled_type_name(src_type), demangled_type_name(dst_type));
}

void report_bad_device_cast(device_t const *dev, std::type_info const &src_type, std::type_info const &dst_type)
{
    // The device's tag and name go into the message, so dev must not be null.
    throw emu_fatalerror("Error: bad downcast<> or device<>.  Tried to convert the device %s (%s) of type %s to a %s, "
                         "which are incompatible.\n",
                         dev->tag(), dev->name(), demangled_type_name(src_type), demangled_type_name(dst_type));
}
