/*
 * Decides which machines and software items the selection menus show, and collects the values the
 * filters offer. The data classes gather distinct years, makers, regions and so on, and the choice
 * filters refer to those lists instead of copying them, so the data object must outlive its
 * filters. A create function makes a filter from a type or from a "name = value" line; apply then
 * tests one record at a time and save_ini writes the line back. Templates hold what both families
 * share, and a composite joins up to eight filters. Pasting and locale-aware comparison are
 * separate helpers.
 */
#include "utils.h"

#include "inifile.h"
#include "menu.h"
#include "selector.h"
#include "swlistinfo.h"
#include "systemlist.h"

#include "frontend/zelkmgr.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "emu/render/rendfont.h"
#include "emu/romentry.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/osdlib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <clocale>
#include <stdexcept>

namespace ui
{

namespace
{

// Gives the named locale, or the classic one when the name is null, empty or unknown to the
// system. std::locale reports an unknown name with std::runtime_error, and catching it here means
// that a bad name does not stop a wide_collation from being built.
std::locale collation_locale(char const *name)
{
    // The empty name is turned away before std::locale sees it, since the standard gives it a
    // meaning of its own, the user's preferred locale.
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

// Passing null makes setlocale a query: it returns the name of the C library's current collation
// locale and changes nothing. Until the program has set a locale, that name is "C".
wide_collation::wide_collation() : wide_collation(std::setlocale(LC_COLLATE, nullptr)) {}

// The facet is looked up in m_locale, so m_locale has to be initialised first, which means
// declared before m_facet in the class. use_facet returns a reference into the locale, and the
// stored pointer stays good because m_locale keeps the facet alive.
wide_collation::wide_collation(char const *locale_name)
    : m_locale(collation_locale(locale_name)), m_facet(&std::use_facet<std::collate<wchar_t>>(m_locale))
{
}

// Orders two texts by the rules of the locale and returns -1, 0 or 1. Both ends of each text are
// passed, so the views need not be null-terminated.
int wide_collation::compare(std::wstring_view a, std::wstring_view b) const
{
    return m_facet->compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

// Builds a key whose plain lexicographic order agrees with compare. A text that is compared many
// times, as in a sort, then goes through the collation rules once. Keys made under different
// locales must not be mixed.
std::wstring wide_collation::sort_key(std::wstring_view text) const
{
    return m_facet->transform(text.data(), text.data() + text.size());
}

// Inserts the value at its place in a sorted list unless it is already there. The binary search
// depends on the order, so other changes to the list must keep it. Adding "1983" to "1981" and
// "1985" finds the position of "1985" and puts the new year before it; adding it again changes
// nothing. An insertion moves the later values by one, so a selection index held by a filter can
// come to mean another value.
void add_info_value(std::vector<std::string> &items, std::string_view value)
{
    auto const pos = std::lower_bound(items.begin(), items.end(), value);
    if (pos == items.end() || *pos != value)
        items.emplace(pos, value);
}

// Cuts the text at the first parenthesis and drops the character in front of it too, which is the
// space in the usual spelling. In "Acme (Europe)" the parenthesis is at 5, so the first 4
// characters, "Acme", remain. The result is a view into the argument's text and must not outlive
// it.
std::string_view extract_manufacturer(std::string_view manufacturer)
{
    std::size_t const paren = manufacturer.find('(');
    // A parenthesis at 0 has nothing in front of it, and paren - 1 would wrap to the largest size,
    // so the text is returned whole.
    if (paren == std::string_view::npos || paren == 0)
        return manufacturer;
    return manufacturer.substr(0, paren - 1);
}

// Stores the shortened name. manufacturer_machine_filter shortens the driver's name in the same
// way before it compares, and the two must stay in step or a choice would match nothing.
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

// Appends the clipboard text to str one character at a time, dropping the characters the filter
// refuses, and returns whether anything was added. maxlen counts UTF-8 bytes, not characters.
bool paste_text(std::string &str, std::size_t maxlen, std::function<bool(char32_t)> const &filter)
{
    std::string const clip = osd_get_clipboard_text();
    // A view over clip that is consumed from the front, so clip has to stay alive and unchanged
    // while the loop runs.
    std::string_view rest(clip);
    bool pasted = false;
    while (!rest.empty())
    {
        char32_t ch = 0;
        int const length = uchar_from_utf8(&ch, rest);
        if (length <= 0)
        {
            // Bytes that do not decode are skipped one at a time. Reading picks up again at the
            // next well-formed character, and the loop still moves forward.
            rest.remove_prefix(1);
            continue;
        }
        rest.remove_prefix(std::size_t(length));
        if (!filter(ch))
            continue;
        // Four bytes hold the longest UTF-8 sequence.
        char encoded[4];
        int const size = utf8_from_uchar(encoded, sizeof(encoded), ch);
        if (size <= 0)
            continue;
        // The first test keeps the subtraction from wrapping when str is already longer than
        // maxlen. Pasting ends at the first character that does not fit instead of trying shorter
        // ones after it: with maxlen 5 and 4 bytes present, a two-byte character stops the loop,
        // since 2 > 1.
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

// Indexed by type, so the order has to follow the enumeration. The same texts are the keys in
// saved files and the source for translation; after a text is changed, lines saved with the old
// one are no longer recognised.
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
    // The line is used up whatever the outcome: a null result for wrong indentation or an unknown
    // key does not put it back.
    if (!file.gets(buffer, sizeof(buffer)))
        return nullptr;
    std::string_view line(buffer, ::strnlen(buffer, sizeof(buffer)));
    // One level is two spaces. With indent 1, "  Year = 1985" loses two spaces and "Year = 1985"
    // is parsed. A further space would become part of the key, which then matches no name.
    std::size_t const spaces = std::size_t(indent) * 2;
    for (std::size_t i = 0; i < spaces; ++i)
        if (i >= line.size() || line[i] != ' ')
            return nullptr;
    line.remove_prefix(spaces);
    if (line.size() < 3)
        return nullptr;
    // The first " = " separates key and value, so the value may contain another one. A line that
    // begins with the separator has an empty key and is refused.
    std::size_t const equals = line.find(" = ");
    if (equals == std::string_view::npos || equals == 0)
        return nullptr;
    std::string const key(line.substr(0, equals));
    std::string_view value = line.substr(equals + 3);
    // Cuts the line ending, CR LF as well as LF. When neither is found, both searches give npos
    // and the whole value remains.
    value = value.substr(0, std::min(value.find('\r'), value.find('\n')));
    // The position of the matching name is the type. The file is handed on because a custom filter
    // reads its sub-filters from the lines that follow. The temporary string behind c_str lives
    // until create returns, so a filter must take what it needs from the value while it is
    // constructed.
    for (std::size_t n = 0; n < N; ++n)
        if (key == names[n])
            return Family::create(typename Family::type(n), data, std::string(value).c_str(), &file, indent);
    return nullptr;
}

// Supplies the answers of a filter with nothing to set; a derived class adds apply, and one with a
// setting overrides more. The type is a template argument, so names and get_type need no stored
// field.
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
        // With nothing to choose, no menu is opened and the handler runs before show_ui returns.
        // Filters that open a menu call it later, so a caller has to cope with both.
        handler(*this);
    }
    void save_ini(util::core_file &file, unsigned indent) const override
    {
        // Argument 1 is the field width for the empty string in argument 2, which produces the
        // indentation: indent 1 writes two spaces. The value 1 completes the line for
        // read_filter_line; filters without a setting do not read it back.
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

// A filter whose setting is one entry of a list owned by the filter data. The list is held by
// reference and the selection by index, so added values show up at once, but an index can lie
// outside the list. Callers therefore ask selection_valid before they use selection_text.
template <class Base, typename Base::type Type>
class choice_filter_impl_base : public simple_filter_impl_base<Base, Type>
{
public:
    char const *filter_text() const override { return selection_valid() ? selection_text().c_str() : nullptr; }
    bool wants_adjuster() const override { return have_choices(); }
    char const *adjust_text() const override { return filter_text(); }
    // The arrows agree with what adjust_left and adjust_right accept. With three choices and the
    // first selected there is only the right arrow; with the second selected there are both.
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
        // The minimum brings an index past the end back into the list: with 3 choices and a
        // selection of 7, min(6, 2) gives 2. A valid selection just moves down by one.
        m_selection = std::min<std::uint32_t>(m_selection - 1, std::uint32_t(m_choices.size() - 1));
        return true;
    }
    bool adjust_right() override
    {
        // Comparing selection + 1 with the size also covers an empty list, for which size() - 1
        // would wrap.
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
        // The selector gets its own copy of the choices. Its callback holds this and the handler
        // and runs later, so the filter has to stay alive until the selector is gone.
        menu::get_global_state(ui).stack_push(
            std::make_unique<menu_selector>(ui, container, std::string(util::lang_translate("Filter")),
                                            std::vector<std::string>(m_choices), int(m_selection),
                                            [this, handler = std::move(handler)](int selection)
                                            {
                                                // The index is stored before the handler runs, so
                                                // that the handler sees the new setting.
                                                m_selection = std::uint32_t(selection);
                                                handler(*this);
                                            }));
    }
    void save_ini(util::core_file &file, unsigned indent) const override
    {
        // The text is saved and not the index, because positions shift when values are added. An
        // invalid selection writes an empty value; reading that back selects the first entry,
        // unless the list contains an empty text.
        char const *const text = filter_text();
        file.puts(util::string_format("%2$*1$s%3$s = %4$s\n", 2 * indent, "", this->config_name(), text ? text : ""));
    }

protected:
    choice_filter_impl_base(std::vector<std::string> const &choices, char const *value) : m_choices(choices)
    {
        if (value)
        {
            // A saved value that is not in the list leaves the selection at 0, the first choice.
            auto const found = std::find(m_choices.begin(), m_choices.end(), value);
            if (found != m_choices.end())
                m_selection = std::uint32_t(found - m_choices.begin());
        }
    }

    bool have_choices() const { return !m_choices.empty(); }
    bool selection_valid() const { return m_selection < m_choices.size(); }
    std::string const &selection_text() const { return m_choices[m_selection]; }
    std::uint32_t selection() const { return m_selection; }

private:
    std::vector<std::string> const &m_choices;
    std::uint32_t m_selection = 0;
};

// Opposite filters share the test of the positive one and negate it.
template <template <machine_filter::type T> class Impl, machine_filter::type Type>
class inverted_machine_filter : public Impl<Type>
{
public:
    // The qualified call goes straight to the positive test. An unqualified one would call this
    // override again and recurse without end.
    bool apply(ui_system_info const &system) const override { return !Impl<Type>::apply(system); }
};

// Passes every system. create uses it for FAVORITE as well as for ALL, so that type narrows
// nothing by itself.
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

// These aliases fix the flag and leave the type open, which gives them the one-parameter shape
// that inverted_machine_filter needs for its template argument.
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
    // A system counts as a parent when its parent name is "0", when that name is not in the driver
    // list, or when the parent is a BIOS root. Without the last case, a game that has a BIOS as
    // its parent would be listed as a clone. CLONES negates this test, so every system belongs to
    // exactly one of the two types.
    bool apply(ui_system_info const &system) const override
    {
        if (!std::strcmp(system.driver->parent, "0"))
            return true;
        int const parent = driver_list::find(system.driver->parent);
        // A negative index means that the name was not found; it is tested before the conversion
        // to an unsigned index.
        return parent < 0 || (driver_list::driver(std::size_t(parent)).flags & machine_flags::IS_BIOS_ROOT);
    }
};

template <machine_filter::type Type = machine_filter::CHD>
class chd_machine_filter_impl : public simple_filter_impl_base<machine_filter, Type>
{
public:
    // Walks the ROM table and judges each entry by the low four bits of its flags: 2 ends the
    // search with no, and 1 together with the 0x4000 bit answers yes. The pointer test covers a
    // driver without a table. Once inside a table, nothing else stops the loop, so the table must
    // contain an entry of one of these kinds.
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
        // Without choices the filter passes everything, so that an empty list does not hide every
        // system. With choices, an invalid selection passes nothing.
        if (!have_choices())
            return true;
        if (!selection_valid())
            return false;
        // A null manufacturer becomes an empty text, which the test below refuses, so such a
        // system matches no choice.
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
        // A null year is compared as an empty text, because a std::string must not be compared
        // with a null pointer.
        return selection_valid() && selection_text() == (system.driver->year ? system.driver->year : "");
    }
};

// The category filter: the systems of one section of one category file, optionally with their
// clones.
class category_machine_filter : public simple_filter_impl_base<machine_filter, machine_filter::CATEGORY>
{
public:
    // Looks up a saved "file/group" text. The split is at the first slash, so a group may contain
    // more of them: "category.ini/Maze/Outline" gives the group "Maze/Outline". An unknown file
    // leaves both indices at 0; an unknown group leaves the first group of the file that was
    // found.
    category_machine_filter(inifile_manager const *files, char const *value) : m_files(files)
    {
        if (value && file_count())
        {
            std::string_view const text(value);
            std::size_t const slash = text.find('/');
            // Without a slash the length is npos, and the whole text is taken as the file name.
            std::string_view const file = text.substr(0, slash);
            for (std::size_t i = 0; i < file_count(); ++i)
            {
                if (m_files->file_name(i) == file)
                {
                    m_file = std::uint32_t(i);
                    if (slash != std::string_view::npos)
                    {
                        std::string_view const group = text.substr(slash + 1);
                        for (std::size_t j = 0; j < m_files->category_count(i); ++j)
                        {
                            if (m_files->category_name(i, j) == group)
                            {
                                m_group = std::uint32_t(j);
                                break;
                            }
                        }
                    }
                    break;
                }
            }
        }
        // The clone setting is not part of the saved text, so construction derives it from the
        // file name, and a choice made in the menu does not survive saving and loading.
        if (file_count())
            m_include_clones = include_clones_default(m_files->file_name(m_file < file_count() ? m_file : 0));
        set_adjust_text();
    }

    // Null when there is no usable group, so nothing is reported as a setting; adjust_text still
    // returns a notice for display in that case.
    char const *filter_text() const override { return indices_valid() ? m_adjust_text.c_str() : nullptr; }

    bool apply(ui_system_info const &system) const override
    {
        // No category files at all lets every system pass, while files without a usable group let
        // none pass.
        if (!file_count())
            return true;
        if (!indices_valid())
            return false;
        // The group's systems are loaded at the first test and kept for the following ones. apply
        // is const but fills the mutable cache, so one filter must not be applied from two threads
        // at once.
        if (!m_cache_valid)
        {
            m_files->load_ini_category(m_file, m_group, m_cache);
            m_cache_valid = true;
        }
        if (m_cache.count(system.driver))
            return true;
        if (m_include_clones)
        {
            // A clone passes through its parent's membership without being in the set itself. The
            // cached set therefore does not depend on m_include_clones.
            int const parent = driver_list::find(system.driver->parent);
            return parent >= 0 && m_cache.count(&driver_list::driver(std::size_t(parent)));
        }
        return false;
    }

    void show_ui(zelk_ui_manager &ui, render_container &container,
                 std::function<void(machine_filter &)> &&handler) override;

    bool wants_adjuster() const override { return file_count() != 0; }
    char const *adjust_text() const override { return m_adjust_text.c_str(); }

    void save_ini(util::core_file &file, unsigned indent) const override
    {
        file.puts(util::string_format("%2$*1$s%3$s = %4$s\n", 2 * indent, "", config_name(),
                                      indices_valid() ? m_adjust_text.c_str() : ""));
    }

    // For the configuration menu and its tests.
    std::uint32_t file_index() const noexcept { return m_file; }
    std::uint32_t group_index() const noexcept { return m_group; }
    bool include_clones() const noexcept { return m_include_clones; }
    bool cache_valid() const noexcept { return m_cache_valid; }

private:
    class menu_configure;

    // The file names for which clones are included from the start. The configuration menu applies
    // the same rule to the files other than the current one.
    static bool include_clones_default(std::string const &name)
    {
        return util::streqlower(name, "category.ini") || util::streqlower(name, "alltime.ini");
    }

    std::size_t file_count() const { return m_files ? m_files->file_count() : 0; }

    // The file is tested first, so category_count is not asked about a file that does not exist.
    bool indices_valid() const { return m_file < file_count() && m_group < m_files->category_count(m_file); }

    // Brings both indices into range and rebuilds the text, so it has to run after any change to
    // them. When there is nothing to choose from, the text is a notice.
    void set_adjust_text()
    {
        if (!file_count())
        {
            m_adjust_text = util::lang_translate("[no category INI files]");
            return;
        }
        // At least one file exists here, so the subtraction cannot wrap. The group gets the same
        // treatment below once its count is known not to be 0.
        m_file = std::min<std::uint32_t>(m_file, std::uint32_t(file_count() - 1));
        std::size_t const groups = m_files->category_count(m_file);
        if (groups)
        {
            m_group = std::min<std::uint32_t>(m_group, std::uint32_t(groups - 1));
            m_adjust_text =
                util::string_format("%s/%s", m_files->file_name(m_file), m_files->category_name(m_file, m_group));
        }
        else
        {
            m_adjust_text = util::lang_translate("[no groups in INI file]");
        }
    }

    // Not owned, and null when there are no category files to be had. file_count turns null into
    // 0, and the other methods go through it before they use the pointer.
    inifile_manager const *m_files;
    std::uint32_t m_file = 0;
    std::uint32_t m_group = 0;
    bool m_include_clones = false;
    std::string m_adjust_text;
    // Holds the systems of the current file and group. Validity is a separate flag because a group
    // may be empty, and an empty set would otherwise be loaded again at each test.
    mutable std::unordered_set<game_driver const *> m_cache;
    mutable bool m_cache_valid = false;
};

// Edits a working copy and writes it to the filter in the destructor, when the menu goes away.
// Each file has its own state, so moving to another file and back finds the group and the clone
// setting as they were left.
class category_machine_filter::menu_configure : public menu
{
public:
    menu_configure(zelk_ui_manager &ui, render_container &container, category_machine_filter &parent,
                   std::function<void(machine_filter &)> &&handler)
        : menu(ui, container), m_parent(parent), m_handler(std::move(handler)), m_current(parent.m_file)
    {
        std::size_t const files = parent.file_count();
        m_state.resize(files);
        for (std::size_t i = 0; i < files; ++i)
        {
            if (i == m_current)
                m_state[i] = {parent.m_group, parent.m_include_clones};
            else
                m_state[i] = {0, include_clones_default(parent.m_files->file_name(i))};
        }
        set_title(util::lang_translate("Select Category"));
        set_proc_flags(PF_LRREPEAT);
    }

    ~menu_configure() override
    {
        bool const have_files = !m_state.empty();
        std::uint32_t const file = have_files ? m_current : 0;
        std::uint32_t const group = have_files ? m_state[m_current].group : 0;
        // A change of the clone setting alone keeps the cache, since clones are worked out in
        // apply. A new file or group empties the set as well, so that no system of the former
        // group can remain in it.
        if (file != m_parent.m_file || group != m_parent.m_group)
        {
            m_parent.m_cache.clear();
            m_parent.m_cache_valid = false;
        }
        m_parent.m_file = file;
        m_parent.m_group = group;
        m_parent.m_include_clones = have_files && m_state[m_current].include_clones;
        // Runs after the fields are written, because it clamps them and builds the text that the
        // handler may read.
        m_parent.set_adjust_text();
        // The handler comes last, when the filter is consistent again, and is called whether or
        // not anything changed.
        if (m_handler)
            m_handler(m_parent);
    }

protected:
    void populate() override
    {
        inifile_manager const *const files = m_parent.m_files;
        if (m_state.empty())
        {
            item_append(util::lang_translate("No category INI files found"), std::string(), ITEM_DISABLED, nullptr);
        }
        else
        {
            m_current = std::min<std::uint32_t>(m_current, std::uint32_t(m_state.size() - 1));
            item_append(util::lang_translate("File"), files->file_name(m_current), arrows(m_current, m_state.size()),
                        item_ref(FILE_REF));
            std::size_t const groups = files->category_count(m_current);
            file_state &state = m_state[m_current];
            if (groups)
            {
                // The remembered group is brought into range before it serves as an index; groups
                // is at least 1 in this branch.
                state.group = std::min<std::uint32_t>(state.group, std::uint32_t(groups - 1));
                item_append(util::lang_translate("Group"), files->category_name(m_current, state.group),
                            arrows(state.group, groups), item_ref(GROUP_REF));
                item_append(util::lang_translate("Include clones"),
                            state.include_clones ? util::lang_translate("Yes") : util::lang_translate("No"),
                            state.include_clones ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW, item_ref(CLONES_REF));
            }
            else
            {
                item_append(util::lang_translate("No groups found in category file"), std::string(), ITEM_DISABLED,
                            nullptr);
            }
        }
        item_append(menu_item_type::separator);
    }

    void handle(event const *ev) override
    {
        // Rows such as the notices carry a null reference and have nothing to react to.
        if (!ev || !ev->item_ref || m_state.empty())
            return;
        inifile_manager const &files = *m_parent.m_files;
        auto const which = reinterpret_cast<std::uintptr_t>(ev->item_ref);
        // This refers to the file that was current when the event arrived. The arrow branches
        // change either the file or this state, not both.
        file_state &state = m_state[m_current];
        std::size_t const groups = files.category_count(m_current);
        bool changed = false;
        switch (ev->key)
        {
        case IPT_UI_RIGHT:
            // Each branch acts only if it can move. Otherwise the inner break leaves the switch
            // with changed still false, and the menu is not rebuilt.
            if (which == FILE_REF && m_current + 1 < m_state.size())
                ++m_current;
            else if (which == GROUP_REF && state.group + 1 < groups)
                ++state.group;
            else if (which == CLONES_REF && !state.include_clones)
                state.include_clones = true;
            else
                break;
            changed = true;
            break;
        case IPT_UI_LEFT:
            if (which == FILE_REF && m_current > 0)
                --m_current;
            else if (which == GROUP_REF && state.group > 0)
                --state.group;
            else if (which == CLONES_REF && state.include_clones)
                state.include_clones = false;
            else
                break;
            changed = true;
            break;
        case IPT_UI_SELECT:
            if (which == FILE_REF)
            {
                std::vector<std::string> names;
                for (std::size_t i = 0; i < files.file_count(); ++i)
                    names.push_back(files.file_name(i));
                // The callback holds this and runs later, so this menu has to outlive the selector
                // it pushes. Picking the current file again causes no rebuild.
                push_selector(util::lang_translate("Category File"), std::move(names), int(m_current),
                              [this](int chosen)
                              {
                                  if (std::uint32_t(chosen) != m_current)
                                  {
                                      m_current = std::uint32_t(chosen);
                                      reset(reset_options::keep_ref);
                                  }
                              });
            }
            else if (which == GROUP_REF)
            {
                std::vector<std::string> names;
                for (std::size_t i = 0; i < groups; ++i)
                    names.push_back(files.category_name(m_current, i));
                // The file is captured by value, so the chosen group goes to the file whose groups
                // were listed.
                std::uint32_t const file = m_current;
                push_selector(util::lang_translate("Group"), std::move(names), int(state.group),
                              [this, file](int chosen)
                              {
                                  if (std::uint32_t(chosen) != m_state[file].group)
                                  {
                                      m_state[file].group = std::uint32_t(chosen);
                                      reset(reset_options::keep_ref);
                                  }
                              });
            }
            else if (which == CLONES_REF)
            {
                state.include_clones = !state.include_clones;
                changed = true;
            }
            break;
        default:
            break;
        }
        if (changed)
            reset(reset_options::keep_ref);
    }

private:
    // The references begin at 1 because handle tests item_ref as a pointer, and 0 would look like
    // a row without one.
    enum : std::uintptr_t
    {
        FILE_REF = 1,
        GROUP_REF,
        CLONES_REF
    };

    struct file_state
    {
        std::uint32_t group;
        bool include_clones;
    };

    // A left arrow if something lies before the index, a right arrow if something lies after it:
    // index 0 of 3 gives the right one alone, index 0 of 1 gives none.
    static u32 arrows(std::size_t index, std::size_t count)
    {
        return (index ? ITEM_LEFT_ARROW : 0) | ((index + 1 < count) ? ITEM_RIGHT_ARROW : 0);
    }

    void push_selector(std::string &&title, std::vector<std::string> &&names, int initial,
                       std::function<void(int)> &&callback)
    {
        stack_push(std::make_unique<menu_selector>(ui(), container(), std::move(title), std::move(names), initial,
                                                   std::move(callback)));
    }

    // Must outlive this menu, since the destructor still writes to it.
    category_machine_filter &m_parent;
    std::function<void(machine_filter &)> m_handler;
    std::vector<file_state> m_state;
    std::uint32_t m_current;
};

// Defined after menu_configure because make_unique needs the complete type.
void category_machine_filter::show_ui(zelk_ui_manager &ui, render_container &container,
                                      std::function<void(machine_filter &)> &&handler)
{
    menu::get_global_state(ui).stack_push(std::make_unique<menu_configure>(ui, container, *this, std::move(handler)));
}

// The record type a filter family tests.
template <class Family, class Record> Record record_of(filter_base<Family, Record> const *);
// record_of is declared without a body; decltype needs only its return type. Converting the
// pointer to the filter_base that Base derives from lets the compiler deduce the record.
template <class Base> using record_t = decltype(record_of(std::declval<Base const *>()));

// The custom filter of either family: up to eight sub-filters, those of one grouping type joined
// with OR, all else with AND. Impl supplies the family's rules and its factories.
template <class Impl, class Base, typename Base::type Type>
class composite_filter_impl_base : public simple_filter_impl_base<Base, Type>
{
public:
    using type = typename Base::type;
    using handler_type = std::function<void(Base &)>;
    static constexpr unsigned MAX = 8;

    ~composite_filter_impl_base() override
    {
        for (unsigned i = MAX; i-- > 0;)
            m_filters[i].reset();
    }

    // Each grouping type has one bit: seen marks the types that occur, matched those with a hit,
    // and at the end every type seen must have matched. Take the years 1983 and 1985 plus Working:
    // a working system from 1985 fails the first year and passes the second, so both masks hold
    // the year bit and it is accepted. One from 1990 leaves the bit in seen alone and is refused.
    // Type values must stay below 64.
    bool apply(record_t<Base> const &record) const override
    {
        std::uint64_t seen = 0, matched = 0;
        for (typename Base::ptr const &filter : m_filters)
        {
            // The slots are filled from 0 without gaps, so the first empty one ends the list. The
            // loops in the other methods rely on this too.
            if (!filter)
                break;
            type const t = filter->get_type();
            std::uint64_t const bit = std::uint64_t(1) << unsigned(t);
            if (!Impl::is_inclusion(t))
            {
                if (!filter->apply(record))
                    return false;
            }
            else if (!(matched & bit))
            {
                // Reached only while the type has no match yet. After a match, further filters of
                // that type cannot change the answer and are not asked.
                seen |= bit;
                if (filter->apply(record))
                    matched |= bit;
            }
        }
        return matched == seen;
    }

    void show_ui(zelk_ui_manager &ui, render_container &container, handler_type &&handler) override
    {
        auto configure = std::make_unique<menu_configure>(ui, container, *this, std::move(handler));
        menu::get_global_state(ui).stack_push(std::move(configure));
    }

    bool wants_adjuster() const override { return true; }
    char const *adjust_text() const override { return util::lang_translate("<set up filters>"); }

    void save_ini(util::core_file &file, unsigned indent) const override
    {
        // The count is written first because populate uses it to know how many of the following
        // lines belong to this filter. Each sub-filter goes one level deeper, which is two more
        // spaces.
        unsigned count = 0;
        while (count < MAX && m_filters[count])
            ++count;
        file.puts(util::string_format("%2$*1$s%3$s = %4$d\n", 2 * indent, "", this->config_name(), int(count)));
        for (unsigned i = 0; i < count; ++i)
            m_filters[i]->save_ini(file, indent + 1);
    }

    std::string adorned_display_name(type n) const override
    {
        std::string result;
        if (n == Type)
        {
            result = convert_command_glyph("_> ");
        }
        else
        {
            // A type used in several slots shows the number of the first: with Year in slots 0 and
            // 2 the glyph is @custom1.
            for (unsigned i = 0; i < MAX && m_filters[i]; ++i)
            {
                if (m_filters[i]->get_type() == n)
                {
                    result = convert_command_glyph(util::string_format("@custom%u ", i + 1));
                    break;
                }
            }
        }
        result.append(Base::display_name(n));
        return result;
    }

    // Tells whether a type may stand in a slot beside the filters in the other slots. The slot
    // itself is left out because its filter would be replaced: a lone Working filter can turn into
    // Not Working. The same type twice is accepted, which is what makes a choice of two years
    // possible.
    bool check_type(unsigned pos, type n) const
    {
        if (!Impl::type_allowed(n))
            return false;
        for (unsigned i = 0; i < MAX && m_filters[i]; ++i)
            if (i != pos && Impl::types_contradictory(m_filters[i]->get_type(), n))
                return false;
        return true;
    }

    // The sub-filter in a slot, or null.
    Base const *sub_filter(unsigned pos) const { return pos < MAX ? m_filters[pos].get() : nullptr; }

protected:
    composite_filter_impl_base() = default;

    // Reads the sub-filters that follow the count line; slot 0 falls back to the lowest allowed
    // type, so the filter is never empty.
    void populate(char const *value, util::core_file *file, unsigned indent)
    {
        // The value gives the count and the file the lines, so without either of them only the
        // fallback for slot 0 applies.
        if (value && file)
        {
            // atoi gives 0 for text that does not begin with a number, and the clamp bounds what a
            // file can ask for: 20 becomes 8.
            int const count = std::clamp(std::atoi(value), 0, int(MAX));
            for (int i = 0; i < count; ++i)
            {
                // Each sub-filter is checked against those already placed. The first one that is
                // unreadable, not allowed or contradictory ends the reading, which leaves the
                // earlier filters in use and no gap in the slots; the lines after it are not read
                // here.
                typename Base::ptr filter = impl().read_filter(*file, indent + 1);
                if (!filter || !check_type(unsigned(i), filter->get_type()))
                    break;
                m_filters[i] = std::move(filter);
            }
        }
        if (!m_filters[0])
            m_filters[0] = impl().make_filter(lowest_allowed());
    }

private:
    class menu_configure;

    // Reaches the derived class without virtual calls. It must not be used from this class's
    // constructor, when the members of the derived class do not exist yet.
    Impl &impl() { return static_cast<Impl &>(*this); }

    static type lowest_allowed()
    {
        for (unsigned t = unsigned(Base::FIRST); t <= unsigned(Base::LAST); ++t)
            if (Impl::type_allowed(type(t)))
                return type(t);
        return Base::FIRST;
    }

    typename Base::ptr m_filters[MAX];
};

// Edits the parent's slots directly, so a change takes effect at once; the destructor only reports
// to the handler. Filters with a setting that are replaced or removed are put aside, so the user
// gets the setting back on returning to them.
template <class Impl, class Base, typename Base::type Type>
class composite_filter_impl_base<Impl, Base, Type>::menu_configure : public menu
{
public:
    menu_configure(zelk_ui_manager &ui, render_container &container, composite_filter_impl_base &parent,
                   handler_type &&handler)
        : menu(ui, container), m_parent(parent), m_handler(std::move(handler))
    {
        set_title(util::lang_translate("Select Filters"));
        set_proc_flags(PF_LRREPEAT);
    }

    ~menu_configure() override
    {
        if (m_handler)
            m_handler(m_parent);
    }

protected:
    void populate() override
    {
        unsigned i = 0;
        for (; i < MAX && m_parent.m_filters[i]; ++i)
        {
            Base const &filter = *m_parent.m_filters[i];
            type const current = filter.get_type();
            u32 flags = 0;
            // Makes the same search as handle, so an arrow appears exactly when a step in that
            // direction would find a type.
            if (find_type(i, current, -1))
                flags |= ITEM_LEFT_ARROW;
            if (find_type(i, current, +1))
                flags |= ITEM_RIGHT_ARROW;
            item_append(util::string_format(util::lang_translate("Filter %1$u"), i + 1), filter.display_name(), flags,
                        item_ref(i + 1));
            // By reference: the back item stays last, so the new row is not at the end.
            if (m_added)
                set_selection(item_ref(i + 1));
            // The second row shows the filter's own setting. Slot 0 has the references 1 and 9,
            // slot 7 has 8 and 16, so the two ranges do not overlap.
            if (filter.wants_adjuster())
            {
                char const *const text = filter.adjust_text();
                item_append(convert_command_glyph("^!"), text ? text : "", filter.arrow_flags(), item_ref(MAX + 1 + i));
            }
            item_append(menu_item_type::separator);
        }
        // Offered from two filters up, because slot 0 must stay filled.
        if (i >= 2)
            item_append(util::lang_translate("Remove last filter"), std::string(), 0, item_ref(REMOVE_REF));
        if (i < MAX)
            item_append(util::lang_translate("Add filter"), std::string(), 0, item_ref(ADD_REF));
        item_append(menu_item_type::separator);
        // While the flag is set, the selection is moved for each row in turn, and the last of
        // these is the added filter. Clearing it keeps later rebuilds from moving the selection.
        m_added = false;
    }

    void handle(event const *ev) override
    {
        if (!ev || !ev->item_ref)
            return;
        m_added = false;
        // References 1 to 8 are the type rows, 9 to 16 the setting rows, 17 removes and 18 adds.
        auto const which = unsigned(reinterpret_cast<std::uintptr_t>(ev->item_ref));
        typename Base::ptr *const slots = m_parent.m_filters;
        if (which >= 1 && which <= MAX)
        {
            unsigned const pos = which - 1;
            if (!slots[pos])
                return;
            type const current = slots[pos]->get_type();
            if (ev->key == IPT_UI_SELECT)
            {
                // The accepted types are collected beside their names, so that the position
                // returned by the selector can be turned back into a type. Positions and type
                // values differ as soon as one type is refused.
                std::vector<type> types;
                std::vector<std::string> names;
                int initial = 0;
                for (unsigned t = unsigned(Base::FIRST); t <= unsigned(Base::LAST); ++t)
                {
                    if (m_parent.check_type(pos, type(t)))
                    {
                        if (type(t) == current)
                            initial = int(types.size());
                        types.push_back(type(t));
                        names.emplace_back(Base::display_name(type(t)));
                    }
                }
                std::string title = ev->item ? ev->item->text() : std::string();
                // The types move into the callback because this scope has ended by the time the
                // selector answers. The range test there ignores an answer that is negative or too
                // large.
                stack_push(std::make_unique<menu_selector>(
                    ui(), container(), std::move(title), std::move(names), initial,
                    [this, pos, types = std::move(types)](int chosen)
                    {
                        if (chosen >= 0 && std::size_t(chosen) < types.size() && set_filter_type(pos, types[chosen]))
                            reset(reset_options::keep_ref);
                    }));
            }
            else if (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT)
            {
                if (auto const found = find_type(pos, current, (ev->key == IPT_UI_LEFT) ? -1 : +1))
                {
                    set_filter_type(pos, *found);
                    reset(reset_options::keep_ref);
                }
            }
        }
        else if (which > MAX && which <= 2 * MAX)
        {
            unsigned const pos = which - MAX - 1;
            if (!slots[pos])
                return;
            // show_ui may call back at once or later; either way the rows are rebuilt, since the
            // setting's text may have changed. The arrow keys rebuild only when the adjustment
            // succeeded.
            if (ev->key == IPT_UI_SELECT)
                slots[pos]->show_ui(ui(), container(), [this](Base &) { reset(reset_options::keep_ref); });
            else if ((ev->key == IPT_UI_LEFT)    ? slots[pos]->adjust_left()
                     : (ev->key == IPT_UI_RIGHT) ? slots[pos]->adjust_right()
                                                 : false)
                reset(reset_options::keep_ref);
        }
        else if (which == REMOVE_REF && ev->key == IPT_UI_SELECT)
        {
            // Finds the highest filled slot. A result of 0 means a single filter, which is kept.
            unsigned last = 0;
            while (last + 1 < MAX && slots[last + 1])
                ++last;
            if (!last)
                return;
            // Moving the pointer out empties the slot, which ends the list one earlier. A filter
            // with a setting is put aside for this slot, and adding the same type here again
            // brings the setting back.
            typename Base::ptr removed = std::move(slots[last]);
            if (removed->wants_adjuster())
                m_stored[last][removed->get_type()] = std::move(removed);
            reset(reset_options::keep_ref);
        }
        else if (which == ADD_REF && ev->key == IPT_UI_SELECT)
        {
            unsigned slot = 0;
            while (slot < MAX && slots[slot])
                ++slot;
            if (slot >= MAX)
                return;
            // Takes the lowest type that contradicts none of the present filters. Repeats are
            // accepted, so beside a lone Available another Available is added, and beside
            // Unavailable another Unavailable.
            for (unsigned t = unsigned(Base::FIRST); t <= unsigned(Base::LAST); ++t)
            {
                if (m_parent.check_type(slot, type(t)))
                {
                    set_filter_type(slot, type(t));
                    // Set before the reset so that populate knows it has to select the new row.
                    m_added = true;
                    reset(reset_options::first_item);
                    return;
                }
            }
        }
    }

public:
    // Puts a filter of the given type into a slot and keeps the old one if it has a setting. Going
    // from Year to Working and back finds the same Year filter with its year still selected; a
    // filter without a setting is simply made again.
    bool set_filter_type(unsigned pos, type n)
    {
        typename Base::ptr &slot = m_parent.m_filters[pos];
        // Runs before the lookup, so asking for the type the slot already has puts the filter
        // aside and takes the same one back, setting included.
        if (slot && slot->wants_adjuster())
            m_stored[pos][slot->get_type()] = std::move(slot);
        auto const stored = m_stored[pos].find(n);
        if (stored != m_stored[pos].end())
        {
            slot = std::move(stored->second);
            // The entry is now empty and has to go, or a later lookup would find it and put a null
            // filter into the slot.
            m_stored[pos].erase(stored);
        }
        else
        {
            slot = m_parent.impl().make_filter(n);
        }
        return true;
    }

private:
    enum : unsigned
    {
        REMOVE_REF = 2 * MAX + 1,
        ADD_REF
    };

    // The nearest type below (-1) or above (+1) the current one that the slot accepts.
    std::optional<type> find_type(unsigned pos, type current, int direction) const
    {
        // Steps over refused types: with Working in another slot, going right from Working passes
        // Not Working and reaches Mechanical. The walk uses int, so a step below the first type
        // gives a smaller number instead of wrapping, and it ends at either end of the range.
        for (int t = int(current) + direction; t >= int(Base::FIRST) && t <= int(Base::LAST); t += direction)
            if (m_parent.check_type(pos, type(t)))
                return type(t);
        return std::nullopt;
    }

    composite_filter_impl_base &m_parent;
    // One map for each slot, keyed by type. Filters that are not taken back are destroyed with the
    // menu.
    std::map<type, typename Base::ptr> m_stored[MAX];
    handler_type m_handler;
    bool m_added = false;
};

class custom_machine_filter
    : public composite_filter_impl_base<custom_machine_filter, machine_filter, machine_filter::CUSTOM>
{
public:
    custom_machine_filter(machine_filter_data const &data, char const *value, util::core_file *file, unsigned indent)
        : m_data(data)
    {
        // Called here and not by the base class, because it reaches make_filter and read_filter.
        // Both use m_data, which is set only after the base has been constructed.
        populate(value, file, indent);
    }

    machine_filter::ptr make_filter(type n) { return machine_filter::create(n, m_data); }
    machine_filter::ptr read_filter(util::core_file &file, unsigned indent)
    {
        return machine_filter::create(file, m_data, indent);
    }

    // The range leaves out the custom type itself, so custom filters do not nest. FAVORITE is
    // excluded because the filter made for it passes every system and would narrow nothing.
    static bool type_allowed(type n) { return n >= AVAILABLE && n <= HORIZONTAL && n != FAVORITE; }
    static bool types_contradictory(type a, type b)
    {
        // Each pair is a test and its negation, so no system satisfies both; joined with AND they
        // would leave an empty list. The order of the two arguments does not matter.
        static constexpr std::pair<type, type> PAIRS[] = {{AVAILABLE, UNAVAILABLE},
                                                          {WORKING, NOT_WORKING},
                                                          {MECHANICAL, NOT_MECHANICAL},
                                                          {BIOS, NOT_BIOS},
                                                          {PARENTS, CLONES},
                                                          {SAVE, NOSAVE},
                                                          {CHD, NOCHD},
                                                          {VERTICAL, HORIZONTAL}};
        for (auto const &[x, y] : PAIRS)
            if ((a == x && b == y) || (a == y && b == x))
                return true;
        return false;
    }
    // A system has one year and one manufacturer, so two such filters joined with AND would match
    // nothing. Joined with OR, a second one widens the result.
    static bool is_inclusion(type n) { return n == CATEGORY || n == MANUFACTURER || n == YEAR; }

private:
    machine_filter_data const &m_data;
};

} // namespace

char const *machine_filter::config_name(type n)
{
    // A type past the end gives an empty text instead of a read outside the table.
    return (n < COUNT) ? MACHINE_FILTER_NAMES[n] : "";
}

char const *machine_filter::display_name(type n)
{
    // The shown name is translated while config_name is not, so saved files stay readable when the
    // language changes.
    return (n < COUNT) ? util::lang_translate("machine-filter", MACHINE_FILTER_NAMES[n]) : "";
}

// Turns a type into an object. value carries a saved setting, while file and indent matter only to
// the custom filter, which reads its sub-filters from there. A type without a case gives null.
machine_filter::ptr machine_filter::create(type n, machine_filter_data const &data, char const *value,
                                           util::core_file *file, unsigned indent)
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
    case CATEGORY:
        return std::make_unique<category_machine_filter>(data.category_files(), value);
    case CUSTOM:
        return std::make_unique<custom_machine_filter>(data, value, file, indent);
    default:
        return nullptr;
    }
}

// For a custom filter this also reads the lines of its sub-filters. Null means that the line was
// no known filter at this indentation.
machine_filter::ptr machine_filter::create(util::core_file &file, machine_filter_data const &data, unsigned indent)
{
    return read_filter_line<machine_filter>(file, data, indent, MACHINE_FILTER_NAMES);
}

// Makes the filter on the first request and keeps it, so its setting survives a switch to another
// type and back. The map owns the object: the pointer is good until set_filter replaces that type
// or the data object goes away. A failed creation is not stored.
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
    // The type is read before the move, which leaves filter empty. The argument must not be null.
    machine_filter::type const type = filter->get_type();
    m_filters[type] = std::move(filter);
}

// Files given to this object come before those of the running machine manager. Null is a possible
// answer, and the category filter takes it as having no files.
inifile_manager const *machine_filter_data::category_files() const noexcept
{
    if (m_category_files)
        return m_category_files;
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    return manager ? &manager->inifile() : nullptr;
}

// Gives the name and the setting with a comma between them, such as "Year,1985", or the name alone
// when the filter has not been made yet or has no text.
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
    // On failure the current filter stays as it was; the type is set only after a line has been
    // read successfully.
    if (!filter)
        return false;
    m_current_filter = filter->get_type();
    m_filters.emplace(m_current_filter, std::move(filter));
    return true;
}

} // namespace ui

// The software filter family.

namespace ui
{

namespace
{

// As in the machine table, the position is the type and the text is the key in saved files, so
// both order and spelling matter.
constexpr char const *SOFTWARE_FILTER_NAMES[software_filter::COUNT] = {
    "Unfiltered",  "Available",      "Unavailable", "Favorites",     "Parents",      "Clones",    "Year",
    "Publisher",   "Developer",      "Distributor", "Author",        "Programmer",   "Supported", "Partially Supported",
    "Unsupported", "Release Region", "Device Type", "Software List", "Custom Filter"};

// Lower-case codes, because extract_region compares them with a lower-cased part of the title. The
// search is linear, so their order is free.
constexpr char const *SOFTWARE_REGIONS[] = {"arab", "arg", "asia", "aus", "aut", "bel",  "blr", "bra", "can", "chi",
                                            "chn",  "cze", "den",  "ecu", "esp", "euro", "fin", "fra", "gbr", "ger",
                                            "gre",  "hkg", "hun",  "irl", "isr", "isv",  "ita", "jpn", "kaz", "kor",
                                            "lat",  "lux", "mex",  "ned", "nld", "nor",  "nzl", "pol", "rus", "slo",
                                            "spa",  "sui", "swe",  "tha", "tpe", "tw",   "uk",  "ukr", "usa"};

class all_software_filter : public simple_filter_impl_base<software_filter, software_filter::ALL>
{
public:
    bool apply(ui_software_info const &) const override { return true; }
};

class available_software_filter : public simple_filter_impl_base<software_filter, software_filter::AVAILABLE>
{
public:
    bool apply(ui_software_info const &info) const override { return info.available; }
};

class unavailable_software_filter : public simple_filter_impl_base<software_filter, software_filter::UNAVAILABLE>
{
public:
    bool apply(ui_software_info const &info) const override { return !info.available; }
};

class favorite_software_filter : public simple_filter_impl_base<software_filter, software_filter::FAVORITE>
{
public:
    // The manager is looked up once, on construction. Without one, no software passes this filter.
    explicit favorite_software_filter(software_filter_data const &data) : m_favorites(data.favorites()) {}

    bool apply(ui_software_info const &info) const override
    {
        return m_favorites && m_favorites->is_favorite_software(info);
    }

private:
    favorite_manager const *const m_favorites;
};

class parents_software_filter : public simple_filter_impl_base<software_filter, software_filter::PARENTS>
{
public:
    // An empty parent name marks a parent. The clone filter tests the opposite, so each item
    // belongs to exactly one of the two.
    bool apply(ui_software_info const &info) const override { return info.parentname.empty(); }
};

class clones_software_filter : public simple_filter_impl_base<software_filter, software_filter::CLONES>
{
public:
    bool apply(ui_software_info const &info) const override { return !info.parentname.empty(); }
};

// A filter on the support level.
template <software_filter::type Type, software_support Level>
class support_software_filter : public simple_filter_impl_base<software_filter, Type>
{
public:
    bool apply(ui_software_info const &info) const override { return info.supported == Level; }
};

using supported_software_filter = support_software_filter<software_filter::SUPPORTED, software_support::YES>;
using partial_supported_software_filter =
    support_software_filter<software_filter::PARTIAL_SUPPORTED, software_support::PARTIAL>;
using unsupported_software_filter = support_software_filter<software_filter::UNSUPPORTED, software_support::NO>;

// A choice filter that passes everything without choices and nothing with a selection past
// them; otherwise the derived test decides.
template <software_filter::type Type>
class software_choice_filter : public choice_filter_impl_base<software_filter, Type>
{
public:
    bool apply(ui_software_info const &info) const override
    {
        if (!this->have_choices())
            return true;
        return this->selection_valid() && test(info);
    }

protected:
    using choice_filter_impl_base<software_filter, Type>::choice_filter_impl_base;

    // Called only with a valid selection, so an implementation may read selection_text without
    // checking.
    virtual bool test(ui_software_info const &info) const = 0;
};

class years_software_filter : public software_choice_filter<software_filter::YEAR>
{
public:
    years_software_filter(software_filter_data const &data, char const *value)
        : software_choice_filter(data.years(), value)
    {
    }

protected:
    bool test(ui_software_info const &info) const override { return info.year == selection_text(); }
};

class publishers_software_filter : public software_choice_filter<software_filter::PUBLISHERS>
{
public:
    publishers_software_filter(software_filter_data const &data, char const *value)
        : software_choice_filter(data.publishers(), value)
    {
    }

protected:
    bool test(ui_software_info const &info) const override
    {
        // Shortened in the same way as add_publisher does for the choices. An empty result, as for
        // "(unknown)", matches no choice.
        std::string const name = software_filter_data::extract_publisher(info.publisher);
        return !name.empty() && name == selection_text();
    }
};

// A filter on the value of one kind of info entry.
template <software_filter::type Type> class software_info_filter_base : public software_choice_filter<Type>
{
protected:
    // The name is kept as a pointer and has to outlive the filter; the derived classes pass string
    // literals. It must be the name whose values add_info puts into the list given as choices.
    software_info_filter_base(char const *name, std::vector<std::string> const &choices, char const *value)
        : software_choice_filter<Type>(choices, value), m_name(name)
    {
    }

    bool test(ui_software_info const &info) const override
    {
        // An item may have several entries of one name, and one match is enough: software with two
        // developer entries is found under either of them.
        return std::any_of(info.info.begin(), info.info.end(),
                           [this](software_info_item const &entry)
                           { return entry.name() == m_name && entry.value() == this->selection_text(); });
    }

private:
    char const *const m_name;
};

class developer_software_filter : public software_info_filter_base<software_filter::DEVELOPERS>
{
public:
    developer_software_filter(software_filter_data const &data, char const *value)
        : software_info_filter_base("developer", data.developers(), value)
    {
    }
};

class distributor_software_filter : public software_info_filter_base<software_filter::DISTRIBUTORS>
{
public:
    distributor_software_filter(software_filter_data const &data, char const *value)
        : software_info_filter_base("distributor", data.distributors(), value)
    {
    }
};

class author_software_filter : public software_info_filter_base<software_filter::AUTHORS>
{
public:
    author_software_filter(software_filter_data const &data, char const *value)
        : software_info_filter_base("author", data.authors(), value)
    {
    }
};

class programmer_software_filter : public software_info_filter_base<software_filter::PROGRAMMERS>
{
public:
    programmer_software_filter(software_filter_data const &data, char const *value)
        : software_info_filter_base("programmer", data.programmers(), value)
    {
    }
};

class region_software_filter : public software_choice_filter<software_filter::REGION>
{
public:
    region_software_filter(software_filter_data const &data, char const *value)
        : software_choice_filter(data.regions(), value)
    {
    }

protected:
    bool test(ui_software_info const &info) const override
    {
        std::string const name = software_filter_data::extract_region(info.longname);
        return !name.empty() && name == selection_text();
    }
};

class device_type_software_filter : public software_choice_filter<software_filter::DEVICE_TYPE>
{
public:
    device_type_software_filter(software_filter_data const &data, char const *value)
        : software_choice_filter(data.device_types(), value)
    {
    }

protected:
    bool test(ui_software_info const &info) const override { return info.devicetype == selection_text(); }
};

// Shows and saves the lists' descriptions; tests the name of the list at the same position.
class list_software_filter : public software_choice_filter<software_filter::LIST>
{
public:
    // On loading, the description is looked up and the first match wins, so of two lists with the
    // same description the earlier one is selected.
    list_software_filter(software_filter_data const &data, char const *value)
        : software_choice_filter(data.list_descriptions(), value), m_data(data)
    {
    }

protected:
    bool test(ui_software_info const &info) const override
    {
        std::vector<std::string> const &names = m_data.list_names();
        // The base class has checked the selection against the descriptions; here it is checked
        // against the names before it indexes them.
        return selection() < names.size() && info.listname == names[selection()];
    }

private:
    software_filter_data const &m_data;
};

class custom_software_filter
    : public composite_filter_impl_base<custom_software_filter, software_filter, software_filter::CUSTOM>
{
public:
    custom_software_filter(software_filter_data const &data, char const *value, util::core_file *file, unsigned indent)
        : m_data(data)
    {
        // As in the machine version, this has to wait until m_data is set, because the sub-filters
        // are made from it.
        populate(value, file, indent);
    }

    software_filter::ptr make_filter(type n) { return software_filter::create(n, m_data); }
    software_filter::ptr read_filter(util::core_file &file, unsigned indent)
    {
        return software_filter::create(file, m_data, indent);
    }

    // A range test that depends on the order of the enumeration. Favourites are allowed in this
    // family because their filter really tests the item.
    static bool type_allowed(type n) { return n >= AVAILABLE && n <= LIST; }
    static bool types_contradictory(type a, type b)
    {
        auto const either = [a, b](type x, type y) { return (a == x && b == y) || (a == y && b == x); };
        if (either(AVAILABLE, UNAVAILABLE) || either(PARENTS, CLONES))
            return true;
        // An item has a single support level, so two different levels can never both hold, while
        // the same level twice is no contradiction.
        auto const support = [](type n) { return n >= SUPPORTED && n <= UNSUPPORTED; };
        return a != b && support(a) && support(b);
    }
    // The grouping types form two runs of the enumeration, year to programmer and region to list.
    // A type inserted inside a run joins the grouping types without any change here.
    static bool is_inclusion(type n) { return (n >= YEAR && n <= PROGRAMMERS) || (n >= REGION && n <= LIST); }

private:
    software_filter_data const &m_data;
};

} // namespace

char const *software_filter::config_name(type n)
{
    return (n < COUNT) ? SOFTWARE_FILTER_NAMES[n] : "";
}

char const *software_filter::display_name(type n)
{
    return (n < COUNT) ? util::lang_translate("software-filter", SOFTWARE_FILTER_NAMES[n]) : "";
}

// Works like the machine factory. The choice filters keep references to the lists in data, so data
// must outlive what is returned.
software_filter::ptr software_filter::create(type n, software_filter_data const &data, char const *value,
                                             util::core_file *file, unsigned indent)
{
    switch (n)
    {
    case ALL:
        return std::make_unique<all_software_filter>();
    case AVAILABLE:
        return std::make_unique<available_software_filter>();
    case UNAVAILABLE:
        return std::make_unique<unavailable_software_filter>();
    case FAVORITE:
        return std::make_unique<favorite_software_filter>(data);
    case PARENTS:
        return std::make_unique<parents_software_filter>();
    case CLONES:
        return std::make_unique<clones_software_filter>();
    case YEAR:
        return std::make_unique<years_software_filter>(data, value);
    case PUBLISHERS:
        return std::make_unique<publishers_software_filter>(data, value);
    case DEVELOPERS:
        return std::make_unique<developer_software_filter>(data, value);
    case DISTRIBUTORS:
        return std::make_unique<distributor_software_filter>(data, value);
    case AUTHORS:
        return std::make_unique<author_software_filter>(data, value);
    case PROGRAMMERS:
        return std::make_unique<programmer_software_filter>(data, value);
    case SUPPORTED:
        return std::make_unique<supported_software_filter>();
    case PARTIAL_SUPPORTED:
        return std::make_unique<partial_supported_software_filter>();
    case UNSUPPORTED:
        return std::make_unique<unsupported_software_filter>();
    case REGION:
        return std::make_unique<region_software_filter>(data, value);
    case DEVICE_TYPE:
        return std::make_unique<device_type_software_filter>(data, value);
    case LIST:
        return std::make_unique<list_software_filter>(data, value);
    case CUSTOM:
        return std::make_unique<custom_software_filter>(data, value, file, indent);
    default:
        return nullptr;
    }
}

software_filter::ptr software_filter::create(util::core_file &file, software_filter_data const &data, unsigned indent)
{
    return read_filter_line<software_filter>(file, data, indent, SOFTWARE_FILTER_NAMES);
}

// Both vectors grow together, so one index means the same list in each, and list_software_filter
// depends on that. Entries stay in the order of the calls, and duplicates are kept.
void software_filter_data::add_list(std::string const &name, std::string const &description)
{
    m_list_names.push_back(name);
    m_list_descriptions.push_back(description);
}

void software_filter_data::add_region(std::string const &longname)
{
    add_info_value(m_regions, extract_region(longname));
}

void software_filter_data::add_publisher(std::string const &publisher)
{
    add_info_value(m_publishers, extract_publisher(publisher));
}

void software_filter_data::add_year(std::string const &year)
{
    add_info_value(m_years, year);
}

// Puts the value into one of four lists by the entry's name and ignores other names. The spellings
// have to agree with those passed by the filter constructors, which look for the same entries.
void software_filter_data::add_info(software_info_item const &info)
{
    std::string const &name = info.name();
    if (name == "developer")
        add_info_value(m_developers, info.value());
    else if (name == "distributor")
        add_info_value(m_distributors, info.value());
    else if (name == "author")
        add_info_value(m_authors, info.value());
    else if (name == "programmer")
        add_info_value(m_programmers, info.value());
}

void software_filter_data::add_device_type(std::string const &device_type)
{
    add_info_value(m_device_types, device_type);
}

// The list names and descriptions are left out, since sorting either would break their pairing by
// index.
void software_filter_data::finalise()
{
    for (std::vector<std::string> *list : {&m_regions, &m_publishers, &m_years, &m_device_types})
        std::stable_sort(list->begin(), list->end());
}

// A manager given to this object comes before that of the running machine manager, and null is a
// possible answer.
favorite_manager const *software_filter_data::favorites() const noexcept
{
    if (m_favorites)
        return m_favorites;
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    return manager ? &manager->favorite() : nullptr;
}

// Finds the region code right after the first parenthesis of a title. "Star Trip (Euro, Rev 2)"
// gives the letters "euro", which are in the table, and the result is "Euro" in the title's own
// spelling. "(Europe)" gives no match, since the whole run of letters is compared.
std::string software_filter_data::extract_region(std::string const &longname)
{
    // Positions found in this copy are applied to longname below, which relies on both having the
    // same length.
    std::string const lower = strmakelower(longname);
    std::size_t const open = lower.find('(');
    if (open != std::string::npos)
    {
        std::size_t const start = open + 1;
        // When the letters reach the end of the text the search gives npos, and the minimum turns
        // that into the length.
        std::size_t const end = std::min(lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz", start), lower.size());
        std::string_view const code(lower.data() + start, end - start);
        if (std::find(std::begin(SOFTWARE_REGIONS), std::end(SOFTWARE_REGIONS), code) != std::end(SOFTWARE_REGIONS))
            return longname.substr(start, end - start);
    }
    // This is not an empty text, so titles without a known code form a choice of their own.
    return "<none>";
}

// Cuts like extract_manufacturer, including the character before the parenthesis: "Acme
// (Licensed)" keeps its first 4 characters, "Acme". It differs when the parenthesis comes first,
// where the result is empty and not the whole text.
std::string software_filter_data::extract_publisher(std::string const &publisher)
{
    std::size_t const open = publisher.find('(');
    if (open == std::string::npos)
        return publisher;
    // At 0 the length open - 1 would wrap and return the whole text.
    if (open == 0)
        return std::string();
    return publisher.substr(0, open - 1);
}

} // namespace ui
