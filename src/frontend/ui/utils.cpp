#include "utils.h"

#include "menu.h"
#include "selector.h"
#include "systemlist.h"

#include "drivenum.h"
#include "gamedrv.h"
#include "rendfont.h"
#include "romentry.h"

#include "corefile.h"
#include "language.h"
#include "strformat.h"
#include "unicode.h"

#include "osdlib.h"

#include <algorithm>
#include <cstring>
#include <clocale>
#include <stdexcept>

namespace ui
{

namespace
{

std::locale collation_locale(char const *name)
{
    if (name && *name)
    {
        try
        {
            return std::locale(name);
        }
        catch (std::runtime_error const &)
        {
        }
    }
    return std::locale::classic();
}

} // namespace

wide_collation::wide_collation() : wide_collation(std::setlocale(LC_COLLATE, nullptr)) {}

wide_collation::wide_collation(char const *locale_name)
    : m_locale(collation_locale(locale_name)), m_facet(&std::use_facet<std::collate<wchar_t>>(m_locale))
{
}

int wide_collation::compare(std::wstring_view a, std::wstring_view b) const
{
    return m_facet->compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

void add_info_value(std::vector<std::string> &items, std::string_view value)
{
    auto const pos = std::lower_bound(items.begin(), items.end(), value);
    if (pos == items.end() || *pos != value)
        items.emplace(pos, value);
}

std::string_view extract_manufacturer(std::string_view manufacturer)
{
    std::size_t const paren = manufacturer.find('(');
    if (paren == std::string_view::npos || paren == 0)
        return manufacturer;
    return manufacturer.substr(0, paren - 1);
}

void machine_filter_data::add_manufacturer(std::string_view manufacturer)
{
    add_info_value(m_manufacturers, extract_manufacturer(manufacturer));
}

void machine_filter_data::add_year(std::string_view year)
{
    add_info_value(m_years, year);
}

void machine_filter_data::finalise()
{
    std::stable_sort(m_manufacturers.begin(), m_manufacturers.end());
    std::stable_sort(m_years.begin(), m_years.end());
}

} // namespace ui

// Pasting into search and input texts.

namespace ui
{

bool paste_text(std::string &str, std::size_t maxlen, std::function<bool(char32_t)> const &filter)
{
    std::string const clip = osd_get_clipboard_text();
    std::string_view rest(clip);
    bool pasted = false;
    while (!rest.empty())
    {
        char32_t ch = 0;
        int const length = uchar_from_utf8(&ch, rest);
        if (length <= 0)
        {
            rest.remove_prefix(1);
            continue;
        }
        rest.remove_prefix(std::size_t(length));
        if (!filter(ch))
            continue;
        char encoded[4];
        int const size = utf8_from_uchar(encoded, sizeof(encoded), ch);
        if (size <= 0)
            continue;
        if (str.size() > maxlen || std::size_t(size) > maxlen - str.size())
            break;
        str.append(encoded, std::size_t(size));
        pasted = true;
    }
    return pasted;
}

} // namespace ui

// The machine filter family.

namespace ui
{

namespace
{

constexpr char const *MACHINE_FILTER_NAMES[machine_filter::COUNT] = {
    "Unfiltered",        "Available",        "Unavailable",  "Working",         "Not Working",
    "Mechanical",        "Not Mechanical",   "Category",     "Favorites",       "BIOS",
    "Not BIOS",          "Parents",          "Clones",       "Manufacturer",    "Year",
    "Save Supported",    "Save Unsupported", "CHD Required", "No CHD Required", "Vertical Screen",
    "Horizontal Screen", "Custom Filter"};

// Reads one "key = value" line at the indentation and hands the key's type and the value to the
// factory.
template <class Family, class Data, std::size_t N>
typename Family::ptr read_filter_line(util::core_file &file, Data const &data, unsigned indent,
                                      char const *const (&names)[N])
{
    char buffer[256];
    if (!file.gets(buffer, sizeof(buffer)))
        return nullptr;
    std::string_view line(buffer, ::strnlen(buffer, sizeof(buffer)));
    std::size_t const spaces = std::size_t(indent) * 2;
    for (std::size_t i = 0; i < spaces; ++i)
        if (i >= line.size() || line[i] != ' ')
            return nullptr;
    line.remove_prefix(spaces);
    if (line.size() < 3)
        return nullptr;
    std::size_t const equals = line.find(" = ");
    if (equals == std::string_view::npos || equals == 0)
        return nullptr;
    std::string const key(line.substr(0, equals));
    std::string_view value = line.substr(equals + 3);
    value = value.substr(0, std::min(value.find('\r'), value.find('\n')));
    for (std::size_t n = 0; n < N; ++n)
        if (key == names[n])
            return Family::create(typename Family::type(n), data, std::string(value).c_str(), &file, indent);
    return nullptr;
}

template <class Base, typename Base::type Type> class simple_filter_impl_base : public Base
{
public:
    char const *config_name() const override { return Base::config_name(Type); }
    char const *display_name() const override { return Base::display_name(Type); }
    char const *filter_text() const override { return nullptr; }
    bool wants_adjuster() const override { return false; }
    char const *adjust_text() const override { return nullptr; }
    std::uint32_t arrow_flags() const override { return 0; }
    bool adjust_left() override { return false; }
    bool adjust_right() override { return false; }
    void show_ui(zelk_ui_manager &, render_container &, std::function<void(Base &)> &&handler) override
    {
        handler(*this);
    }
    void save_ini(util::core_file &file, unsigned indent) const override
    {
        file.puts(util::string_format("%2$*1$s%3$s = 1\n", 2 * indent, "", config_name()));
    }
    typename Base::type get_type() const override { return Type; }
    std::string adorned_display_name(typename Base::type n) const override
    {
        std::string result;
        if (n == Type)
            result = convert_command_glyph("_> ");
        result.append(Base::display_name(n));
        return result;
    }
};

template <class Base, typename Base::type Type>
class choice_filter_impl_base : public simple_filter_impl_base<Base, Type>
{
public:
    char const *filter_text() const override { return selection_valid() ? selection_text().c_str() : nullptr; }
    bool wants_adjuster() const override { return have_choices(); }
    char const *adjust_text() const override { return filter_text(); }
    std::uint32_t arrow_flags() const override
    {
        std::uint32_t flags = 0;
        if (have_choices() && m_selection)
            flags |= menu::ITEM_LEFT_ARROW;
        if (std::size_t(m_selection) + 1 < m_choices.size())
            flags |= menu::ITEM_RIGHT_ARROW;
        return flags;
    }
    bool adjust_left() override
    {
        if (!have_choices() || !m_selection)
            return false;
        m_selection = std::min<std::uint32_t>(m_selection - 1, std::uint32_t(m_choices.size() - 1));
        return true;
    }
    bool adjust_right() override
    {
        if (std::size_t(m_selection) + 1 >= m_choices.size())
            return false;
        ++m_selection;
        return true;
    }
    void show_ui(zelk_ui_manager &ui, render_container &container, std::function<void(Base &)> &&handler) override
    {
        if (!have_choices())
        {
            handler(*this);
            return;
        }
        menu::get_global_state(ui).stack_push(
            std::make_unique<menu_selector>(ui, container, std::string(util::lang_translate("Filter")),
                                            std::vector<std::string>(m_choices), int(m_selection),
                                            [this, handler = std::move(handler)](int selection)
                                            {
                                                m_selection = std::uint32_t(selection);
                                                handler(*this);
                                            }));
    }
    void save_ini(util::core_file &file, unsigned indent) const override
    {
        char const *const text = filter_text();
        file.puts(util::string_format("%2$*1$s%3$s = %4$s\n", 2 * indent, "", this->config_name(), text ? text : ""));
    }

protected:
    choice_filter_impl_base(std::vector<std::string> const &choices, char const *value) : m_choices(choices)
    {
        if (value)
        {
            auto const found = std::find(m_choices.begin(), m_choices.end(), value);
            if (found != m_choices.end())
                m_selection = std::uint32_t(found - m_choices.begin());
        }
    }

    bool have_choices() const { return !m_choices.empty(); }
    bool selection_valid() const { return m_selection < m_choices.size(); }
    std::string const &selection_text() const { return m_choices[m_selection]; }

private:
    std::vector<std::string> const &m_choices;
    std::uint32_t m_selection = 0;
};

// Opposite filters share the test of the positive one and negate it.
template <template <machine_filter::type T> class Impl, machine_filter::type Type>
class inverted_machine_filter : public Impl<Type>
{
public:
    bool apply(ui_system_info const &system) const override { return !Impl<Type>::apply(system); }
};

template <machine_filter::type Type = machine_filter::ALL>
class inclusive_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &) const override { return true; }
};

template <machine_filter::type Type = machine_filter::AVAILABLE>
class available_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &system) const override { return system.available; }
};

// A filter on one bit of the driver's flags.
template <std::uint32_t Flag, machine_filter::type Type>
class flag_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &system) const override { return (system.driver->flags & Flag) != 0; }
};

template <machine_filter::type Type = machine_filter::WORKING>
class working_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &system) const override
    {
        return !(system.driver->flags & machine_flags::NOT_WORKING);
    }
};

template <machine_filter::type Type = machine_filter::MECHANICAL>
using mechanical_machine_filter_impl = flag_machine_filter_impl<machine_flags::MECHANICAL, Type>;
template <machine_filter::type Type = machine_filter::BIOS>
using bios_machine_filter_impl = flag_machine_filter_impl<machine_flags::IS_BIOS_ROOT, Type>;
template <machine_filter::type Type = machine_filter::SAVE>
using save_machine_filter_impl = flag_machine_filter_impl<machine_flags::SUPPORTS_SAVE, Type>;
template <machine_filter::type Type = machine_filter::VERTICAL>
using vertical_machine_filter_impl = flag_machine_filter_impl<machine_flags::SWAP_XY, Type>;

template <machine_filter::type Type = machine_filter::PARENTS>
class parents_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &system) const override
    {
        if (!std::strcmp(system.driver->parent, "0"))
            return true;
        int const parent = driver_list::find(system.driver->parent);
        return parent < 0 || (driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT);
    }
};

template <machine_filter::type Type = machine_filter::CHD>
class chd_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    bool apply(ui_system_info const &system) const override
    {
        for (tiny_rom_entry const *rom = system.driver->rom; rom; ++rom)
        {
            std::uint32_t const kind = rom->flags_ & 0x0f;
            if (kind == 2)
                return false;
            if (kind == 1 && (rom->flags_ & 0x4000))
                return true;
        }
        return false;
    }
};

class manufacturer_machine_filter : public choice_filter_impl_base<machine_filter, machine_filter::MANUFACTURER>
{
public:
    manufacturer_machine_filter(machine_filter_data const &data, char const *value)
        : choice_filter_impl_base(data.manufacturers(), value)
    {
    }

    bool apply(ui_system_info const &system) const override
    {
        if (!have_choices())
            return true;
        if (!selection_valid())
            return false;
        std::string_view const name =
            extract_manufacturer(system.driver->manufacturer ? system.driver->manufacturer : "");
        return !name.empty() && name == selection_text();
    }
};

class year_machine_filter : public choice_filter_impl_base<machine_filter, machine_filter::YEAR>
{
public:
    year_machine_filter(machine_filter_data const &data, char const *value)
        : choice_filter_impl_base(data.years(), value)
    {
    }

    bool apply(ui_system_info const &system) const override
    {
        if (!have_choices())
            return true;
        return selection_valid() && selection_text() == (system.driver->year ? system.driver->year : "");
    }
};

} // namespace

char const *machine_filter::config_name(type n)
{
    return (n < COUNT) ? MACHINE_FILTER_NAMES[n] : "";
}

char const *machine_filter::display_name(type n)
{
    return (n < COUNT) ? util::lang_translate("machine-filter", MACHINE_FILTER_NAMES[n]) : "";
}

machine_filter::ptr machine_filter::create(type n, machine_filter_data const &data, char const *value,
                                           util::core_file *, unsigned)
{
    switch (n)
    {
    case ALL:
        return std::make_unique<inclusive_machine_filter_impl<ALL>>();
    case AVAILABLE:
        return std::make_unique<available_machine_filter_impl<>>();
    case UNAVAILABLE:
        return std::make_unique<inverted_machine_filter<available_machine_filter_impl, UNAVAILABLE>>();
    case WORKING:
        return std::make_unique<working_machine_filter_impl<>>();
    case NOT_WORKING:
        return std::make_unique<inverted_machine_filter<working_machine_filter_impl, NOT_WORKING>>();
    case MECHANICAL:
        return std::make_unique<mechanical_machine_filter_impl<>>();
    case NOT_MECHANICAL:
        return std::make_unique<inverted_machine_filter<mechanical_machine_filter_impl, NOT_MECHANICAL>>();
    case FAVORITE:
        return std::make_unique<inclusive_machine_filter_impl<FAVORITE>>();
    case BIOS:
        return std::make_unique<bios_machine_filter_impl<>>();
    case NOT_BIOS:
        return std::make_unique<inverted_machine_filter<bios_machine_filter_impl, NOT_BIOS>>();
    case PARENTS:
        return std::make_unique<parents_machine_filter_impl<>>();
    case CLONES:
        return std::make_unique<inverted_machine_filter<parents_machine_filter_impl, CLONES>>();
    case MANUFACTURER:
        return std::make_unique<manufacturer_machine_filter>(data, value);
    case YEAR:
        return std::make_unique<year_machine_filter>(data, value);
    case SAVE:
        return std::make_unique<save_machine_filter_impl<>>();
    case NOSAVE:
        return std::make_unique<inverted_machine_filter<save_machine_filter_impl, NOSAVE>>();
    case CHD:
        return std::make_unique<chd_machine_filter_impl<>>();
    case NOCHD:
        return std::make_unique<inverted_machine_filter<chd_machine_filter_impl, NOCHD>>();
    case VERTICAL:
        return std::make_unique<vertical_machine_filter_impl<>>();
    case HORIZONTAL:
        return std::make_unique<inverted_machine_filter<vertical_machine_filter_impl, HORIZONTAL>>();
    default:
        return nullptr; // the category and custom filters are not made yet
    }
}

machine_filter::ptr machine_filter::create(util::core_file &file, machine_filter_data const &data, unsigned indent)
{
    return read_filter_line<machine_filter>(file, data, indent, MACHINE_FILTER_NAMES);
}

machine_filter *machine_filter_data::get_filter(machine_filter::type type)
{
    auto found = m_filters.find(type);
    if (found == m_filters.end())
    {
        machine_filter::ptr made = machine_filter::create(type, *this);
        if (!made)
            return nullptr;
        found = m_filters.emplace(type, std::move(made)).first;
    }
    return found->second.get();
}

void machine_filter_data::set_filter(machine_filter::ptr &&filter)
{
    machine_filter::type const type = filter->get_type();
    m_filters[type] = std::move(filter);
}

std::string machine_filter_data::get_config_string() const
{
    auto const found = m_filters.find(m_current_filter);
    if (found == m_filters.end())
        return machine_filter::config_name(m_current_filter);
    char const *const text = found->second->filter_text();
    if (!text)
        return found->second->config_name();
    return util::string_format("%s,%s", found->second->config_name(), text);
}

bool machine_filter_data::load_ini(util::core_file &file)
{
    machine_filter::ptr filter = machine_filter::create(file, *this, 0);
    if (!filter)
        return false;
    m_current_filter = filter->get_type();
    m_filters.emplace(m_current_filter, std::move(filter));
    return true;
}

} // namespace ui
