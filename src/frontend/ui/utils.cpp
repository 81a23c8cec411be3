#include "utils.h"

#include <algorithm>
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
