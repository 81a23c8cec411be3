// Selection helpers shared by the system and software browsers: the collation of display names
// and the lists the machine filters choose from.
#ifndef ZELK_FRONTEND_UI_UTILS_H
#define ZELK_FRONTEND_UI_UTILS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class favorite_manager;
class render_container;
class software_info_item;
class zelk_ui_manager;
struct ui_software_info;
struct ui_system_info;
class inifile_manager;

namespace util
{
class core_file;
}

namespace ui
{

// Appends the host clipboard's text, character by character, keeping those the filter accepts
// and stopping before one that would take the text past maxlen bytes; malformed bytes are
// skipped. True when anything was appended.
bool paste_text(std::string &str, std::size_t maxlen, std::function<bool(char32_t)> const &filter);

// The root of both filter families: a filter names itself, shows its value, tests one record,
// steps its value left and right, and saves itself as text lines.
template <class Family, class Record> class filter_base
{
public:
    virtual ~filter_base() = default;

    virtual char const *config_name() const = 0;
    virtual char const *display_name() const = 0;
    virtual char const *filter_text() const = 0;
    virtual bool apply(Record const &record) const = 0;
    // Lets the user configure the filter, then calls the handler with it: at once when there is
    // nothing to configure, else when the configuration closes.
    virtual void show_ui(zelk_ui_manager &ui, render_container &container, std::function<void(Family &)> &&handler) = 0;
    virtual bool wants_adjuster() const = 0;
    virtual char const *adjust_text() const = 0;
    virtual std::uint32_t arrow_flags() const = 0;
    virtual bool adjust_left() = 0;
    virtual bool adjust_right() = 0;
    virtual void save_ini(util::core_file &file, unsigned indent) const = 0;
};

class machine_filter_data;

class machine_filter : public filter_base<machine_filter, ui_system_info>
{
public:
    enum type : std::uint16_t
    {
        ALL = 0,
        AVAILABLE,
        UNAVAILABLE,
        WORKING,
        NOT_WORKING,
        MECHANICAL,
        NOT_MECHANICAL,
        CATEGORY,
        FAVORITE,
        BIOS,
        NOT_BIOS,
        PARENTS,
        CLONES,
        MANUFACTURER,
        YEAR,
        SAVE,
        NOSAVE,
        CHD,
        NOCHD,
        VERTICAL,
        HORIZONTAL,
        CUSTOM,

        COUNT,
        FIRST = 0,
        LAST = COUNT - 1
    };

    using ptr = std::unique_ptr<machine_filter>;

    virtual type get_type() const = 0;
    virtual std::string adorned_display_name(type n) const = 0;

    static char const *config_name(type n);
    static char const *display_name(type n);

    // Null for a type outside the family.
    static ptr create(type n, machine_filter_data const &data, char const *value = nullptr,
                      util::core_file *file = nullptr, unsigned indent = 0);
    // Reads one "key = value" line at the indentation; null when it yields no filter.
    static ptr create(util::core_file &file, machine_filter_data const &data, unsigned indent);

    using filter_base::config_name;
    using filter_base::display_name;
};

// Compares wide strings by the collation of the C library's LC_COLLATE locale, leaving the C++
// global locale alone; the classic locale stands in when that name cannot be built.
class wide_collation
{
public:
    wide_collation();
    explicit wide_collation(char const *locale_name);

    // Negative, zero or positive like strcmp.
    int compare(std::wstring_view a, std::wstring_view b) const;
    bool before(std::wstring_view a, std::wstring_view b) const { return compare(a, b) < 0; }
    // A key whose plain comparison orders as compare() does, for sorting many texts.
    std::wstring sort_key(std::wstring_view text) const;

private:
    std::locale m_locale;
    std::collate<wchar_t> const *m_facet;
};

// A small number carried in a menu item's reference.
inline void *item_ref(std::uintptr_t value) noexcept
{
    return reinterpret_cast<void *>(value);
}

// Inserts the value into the sorted list unless it is there already.
void add_info_value(std::vector<std::string> &items, std::string_view value);

// The manufacturer without a trailing licence note: the text before the first " (" when the
// parenthesis does not open the name.
std::string_view extract_manufacturer(std::string_view manufacturer);

class machine_filter_data
{
public:
    machine_filter_data() = default;
    machine_filter_data(machine_filter_data &&) = default;
    machine_filter_data &operator=(machine_filter_data &&) = default;

    std::vector<std::string> const &manufacturers() const noexcept { return m_manufacturers; }
    std::vector<std::string> const &years() const noexcept { return m_years; }
    machine_filter::type get_current_filter_type() const noexcept { return m_current_filter; }
    void set_current_filter_type(machine_filter::type type) noexcept { m_current_filter = type; }

    // The filter of the type, made on first use.
    machine_filter *get_filter(machine_filter::type type);
    std::map<machine_filter::type, machine_filter::ptr> const &filters() const noexcept { return m_filters; }
    // Stores the filter under its type, destroying the one held there.
    void set_filter(machine_filter::ptr &&filter);
    // The current filter's config name, with ",value" when it shows a value.
    std::string get_config_string() const;
    // Reads one filter at indent 0 and makes it current, keeping a filter of that type already
    // held; false, with nothing changed, when the line yields none.
    bool load_ini(util::core_file &file);

    void add_manufacturer(std::string_view manufacturer);
    void add_year(std::string_view year);
    // Byte-wise stable sort of both lists.
    void finalise();

    // The category files the Category filters read: these when set, else the machine manager's.
    void set_category_files(inifile_manager const *files) noexcept { m_category_files = files; }
    inifile_manager const *category_files() const noexcept;

private:
    std::vector<std::string> m_manufacturers;
    std::vector<std::string> m_years;
    machine_filter::type m_current_filter = machine_filter::ALL;
    std::map<machine_filter::type, machine_filter::ptr> m_filters;
    inifile_manager const *m_category_files = nullptr;
};

// The software filters: what the software browser narrows its records with.

class software_filter_data;

class software_filter : public filter_base<software_filter, ui_software_info>
{
public:
    enum type : std::uint16_t
    {
        ALL = 0,
        AVAILABLE,
        UNAVAILABLE,
        FAVORITE,
        PARENTS,
        CLONES,
        YEAR,
        PUBLISHERS,
        DEVELOPERS,
        DISTRIBUTORS,
        AUTHORS,
        PROGRAMMERS,
        SUPPORTED,
        PARTIAL_SUPPORTED,
        UNSUPPORTED,
        REGION,
        DEVICE_TYPE,
        LIST,
        CUSTOM,

        COUNT,
        FIRST = 0,
        LAST = COUNT - 1
    };

    using ptr = std::unique_ptr<software_filter>;

    virtual type get_type() const = 0;
    virtual std::string adorned_display_name(type n) const = 0;

    static char const *config_name(type n);
    static char const *display_name(type n);

    // Null for a type outside the family.
    static ptr create(type n, software_filter_data const &data, char const *value = nullptr,
                      util::core_file *file = nullptr, unsigned indent = 0);
    // Reads one "key = value" line at the indentation; null when it yields no filter.
    static ptr create(util::core_file &file, software_filter_data const &data, unsigned indent);

    using filter_base::config_name;
    using filter_base::display_name;
};

// The values the software choice filters offer, gathered from one system's records.
class software_filter_data
{
public:
    std::vector<std::string> const &regions() const noexcept { return m_regions; }
    std::vector<std::string> const &publishers() const noexcept { return m_publishers; }
    std::vector<std::string> const &years() const noexcept { return m_years; }
    std::vector<std::string> const &developers() const noexcept { return m_developers; }
    std::vector<std::string> const &distributors() const noexcept { return m_distributors; }
    std::vector<std::string> const &authors() const noexcept { return m_authors; }
    std::vector<std::string> const &programmers() const noexcept { return m_programmers; }
    std::vector<std::string> const &device_types() const noexcept { return m_device_types; }
    std::vector<std::string> const &list_names() const noexcept { return m_list_names; }
    std::vector<std::string> const &list_descriptions() const noexcept { return m_list_descriptions; }

    void add_list(std::string const &name, std::string const &description);
    void add_region(std::string const &longname);
    void add_publisher(std::string const &publisher);
    void add_year(std::string const &year);
    // Developer, distributor, author and programmer entries; others are ignored.
    void add_info(software_info_item const &info);
    void add_device_type(std::string const &device_type);
    // Byte-wise stable sort of the regions, publishers, years and device types.
    void finalise();

    // The favourites the Favorites filters test: these when set, else the machine manager's.
    void set_favorites(favorite_manager const *favorites) noexcept { m_favorites = favorites; }
    favorite_manager const *favorites() const noexcept;

    // The release region in the description's own case: the letters after its first "(" when
    // they are a known region code; "<none>" otherwise.
    static std::string extract_region(std::string const &longname);
    // The publisher without a trailing licence note: the text before the first "(" less its
    // last character; empty when the parenthesis opens the text.
    static std::string extract_publisher(std::string const &publisher);

private:
    std::vector<std::string> m_regions;
    std::vector<std::string> m_publishers;
    std::vector<std::string> m_years;
    std::vector<std::string> m_developers;
    std::vector<std::string> m_distributors;
    std::vector<std::string> m_authors;
    std::vector<std::string> m_programmers;
    std::vector<std::string> m_device_types;
    std::vector<std::string> m_list_names;
    std::vector<std::string> m_list_descriptions;
    favorite_manager const *m_favorites = nullptr;
};

} // namespace ui

#endif
