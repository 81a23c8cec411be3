// A writer of compact JSON text: no blanks, no line breaks, members in the order written.
#ifndef ZELK_LIB_UTIL_JSONWRITE_H
#define ZELK_LIB_UTIL_JSONWRITE_H

#include <string>
#include <string_view>
#include <vector>

namespace util
{

class json_writer
{
public:
    void start_object();
    void end_object();
    void start_array();
    void end_array();
    // The name of the next member of the current object.
    void key(std::string_view name);
    void string(std::string_view value);

    std::string const &text() const noexcept { return m_text; }
    std::string take() noexcept { return std::move(m_text); }

    // Escapes quote, backslash and the bytes below 0x20; every other byte is copied unchanged,
    // so UTF-8 passes through as it is.
    static void append_escaped(std::string &out, std::string_view value);

private:
    // Puts the comma between values of an array or members of an object.
    void before_value();

    std::string m_text;
    // Per open container: whether it already holds something.
    std::vector<bool> m_filled;
    bool m_after_key = false;
};

} // namespace util

#endif
