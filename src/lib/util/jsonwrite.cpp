/*
 * Builds JSON by appending to one string. Values, names and opening brackets first go through
 * before_value, which reads the innermost m_filled entry to decide on a comma. Opening a container
 * pushes an entry and closing pops it, so starts and ends must pair up.
 */
#include "jsonwrite.h"

namespace util
{

void json_writer::before_value()
{
    // A value after a name takes no comma: key() already dealt with it and marked the object as
    // filled, so just the flag is reset.
    if (m_after_key)
    {
        m_after_key = false;
        return;
    }
    if (!m_filled.empty())
    {
        if (m_filled.back())
            m_text += ',';
        m_filled.back() = true;
    }
}

void json_writer::start_object()
{
    before_value();
    m_text += '{';
    m_filled.push_back(false);
}

void json_writer::end_object()
{
    m_text += '}';
    m_filled.pop_back();
}

void json_writer::start_array()
{
    before_value();
    m_text += '[';
    m_filled.push_back(false);
}

void json_writer::end_array()
{
    m_text += ']';
    m_filled.pop_back();
}

void json_writer::key(std::string_view name)
{
    before_value();
    append_escaped(m_text, name);
    m_text += ':';
    m_after_key = true;
}

void json_writer::string(std::string_view value)
{
    before_value();
    append_escaped(m_text, value);
}

void json_writer::append_escaped(std::string &out, std::string_view value)
{
    static char const hex[] = "0123456789ABCDEF";
    out += '"';
    for (char const c : value)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                out += "\\u00";
                out += hex[(static_cast<unsigned char>(c) >> 4) & 0x0f];
                out += hex[c & 0x0f];
            }
            else
                out += c;
            break;
        }
    }
    out += '"';
}

} // namespace util
