// One row of a menu: a plain record of the host interface. The host hands its slider rows to the
// user interface as such rows, so it lives here, below both the host shell and the front end.
#ifndef ZELK_LIB_OSDCORE_MENUITEM_H
#define ZELK_LIB_OSDCORE_MENUITEM_H

#include <cstdint>
#include <string>
#include <utility>

namespace ui
{

enum class menu_item_type
{
    plain = 0,
    slider = 1, // the reference is the slider's state
    separator = 2
};

class menu_item
{
public:
    menu_item() = default;
    menu_item(std::string text, std::string subtext, std::uint32_t flags, void *ref, menu_item_type type)
        : m_ref(ref), m_flags(flags), m_type(type)
    {
        set_text(std::move(text));
        set_subtext(std::move(subtext));
    }

    std::string const &text() const noexcept { return m_text; }
    std::string const &subtext() const noexcept { return m_subtext; }
    void *ref() const noexcept { return m_ref; }
    std::uint32_t flags() const noexcept { return m_flags; }
    // Raised by every change of either text, so a drawn row knows when to lay itself out again.
    std::uint32_t revision() const noexcept { return m_revision; }
    menu_item_type type() const noexcept { return m_type; }

    void set_text(std::string text)
    {
        m_text = std::move(text);
        ++m_revision;
    }
    void set_subtext(std::string subtext)
    {
        m_subtext = std::move(subtext);
        ++m_revision;
    }
    void set_flags(std::uint32_t flags) noexcept { m_flags = flags; }

private:
    std::string m_text;
    std::string m_subtext;
    void *m_ref = nullptr;
    std::uint32_t m_flags = 0;
    std::uint32_t m_revision = 0;
    menu_item_type m_type = menu_item_type::plain;
};

} // namespace ui

#endif
