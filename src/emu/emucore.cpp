#include "emucore.h"

#include "osdlib.h"

emu_fatalerror::emu_fatalerror(format_pack const &args) : m_message(util::string_format(args)), m_exit_code(0)
{
    osd_break_into_debugger(m_message.c_str());
}

emu_fatalerror::emu_fatalerror(int exit_code, format_pack const &args)
    : m_message(util::string_format(args)), m_exit_code(exit_code)
{
}

tag_add_exception::tag_add_exception(std::string tag)
    : m_tag(std::move(tag)), m_message(util::string_format("Tag '%s' already exists in tagged map", m_tag))
{
}
