// Software lists: the records of one list file (items, their parts, name/value pairs) and the
// stream parser that builds them.
#ifndef ZELK_EMU_SOFTLIST_H
#define ZELK_EMU_SOFTLIST_H

#include "romentry.h"

#include "lib/util/coretypes.h"

#include <list>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace util
{
class read_stream;
}

class software_info;

namespace detail
{
class softlist_parser;
}

// One name/value pair: an "info", a "sharedfeat" or a "feature" element.
class software_info_item
{
public:
    software_info_item(std::string const &name, std::string const &value) : m_name(name), m_value(value) {}
    software_info_item(std::string &&name, std::string &&value) : m_name(std::move(name)), m_value(std::move(value)) {}

    std::string const &name() const noexcept { return m_name; }
    std::string const &value() const noexcept { return m_value; }

    // By name only, byte for byte; also against a bare name, so that sets are searched without
    // building an item.
    struct compare
    {
        using is_transparent = void;
        bool operator()(software_info_item const &a, software_info_item const &b) const noexcept
        {
            return a.m_name < b.m_name;
        }
        bool operator()(software_info_item const &a, std::string_view b) const noexcept { return a.m_name < b; }
        bool operator()(std::string_view a, software_info_item const &b) const noexcept { return a < b.m_name; }
    };

private:
    std::string m_name;
    std::string m_value;
};

using software_info_item_set = std::set<software_info_item, software_info_item::compare>;

enum class software_support : u32
{
    YES = 0,
    PARTIAL = 1,
    NO = 2
};

// One medium of an item.
class software_part
{
public:
    software_part(software_info &info, std::string &&name, std::string &&interface);
    software_part(software_part const &) = delete;
    software_part &operator=(software_part const &) = delete;

    software_info const &info() const noexcept { return m_info; }
    std::string const &name() const noexcept { return m_name; }
    std::string const &interface() const noexcept { return m_interface; }
    software_info_item_set const &features() const noexcept { return m_features; }
    std::vector<rom_entry> const &rom_data() const noexcept { return m_rom_data; }

    // The value of a feature of exactly that name, or null.
    char const *feature(std::string_view feature_name) const noexcept;
    // True for a part without interface, or when the interface is a whole element of the
    // comma-separated list.
    bool matches_interface(char const *interface_list) const noexcept;

private:
    friend class detail::softlist_parser;

    software_info &m_info;
    std::string m_name;
    std::string m_interface;
    software_info_item_set m_features;
    std::vector<rom_entry> m_rom_data;
};

// One item of a list.
class software_info
{
public:
    // "partial" and "no" give those levels; any other text is full support.
    software_info(std::string &&name, std::string &&parent, std::string_view supported);
    software_info(software_info const &) = delete;
    software_info &operator=(software_info const &) = delete;

    std::string const &short_name() const noexcept { return m_short_name; }
    std::string const &long_name() const noexcept { return m_long_name; }
    std::string const &parent_name() const noexcept { return m_parent_name; }
    std::string const &year() const noexcept { return m_year; }
    std::string const &publisher() const noexcept { return m_publisher; }
    software_support supported() const noexcept { return m_supported; }
    std::list<software_info_item> const &info() const noexcept { return m_info; }
    software_info_item_set const &shared_features() const noexcept { return m_shared_features; }
    std::list<software_part> const &parts() const noexcept { return m_parts; }

    // The first part with that name (any, when empty) matching the interface list (any, when
    // null).
    software_part const *find_part(std::string_view part_name, char const *interface = nullptr) const noexcept;
    // At least two parts match; the list must not be null.
    bool has_multiple_parts(char const *interface) const noexcept;

private:
    friend class detail::softlist_parser;

    software_support m_supported;
    std::string m_short_name;
    std::string m_long_name;
    std::string m_parent_name;
    std::string m_year;
    std::string m_publisher;
    std::list<software_info_item> m_info;
    software_info_item_set m_shared_features;
    std::list<software_part> m_parts;
};

// Parses a whole list, appending its items; one line per problem goes to `errors`. What parsed
// before a malformed spot stays.
void parse_software_list(util::read_stream &file, std::string_view file_name, std::string &short_name,
                         std::string &description, std::list<software_info> &items, std::ostream &errors);

// Splits "item", "item:part" or "list:item:part" (further colons belong to the part). False,
// with the outputs untouched, for text of another form.
bool software_name_parse(std::string_view identifier, std::string *list_name = nullptr,
                         std::string *software_name = nullptr, std::string *part_name = nullptr);

#endif
