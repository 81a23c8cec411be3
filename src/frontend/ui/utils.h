// Selection helpers shared by the system and software browsers: the collation of display names
// and the lists the machine filters choose from.
#ifndef ZELK_FRONTEND_UI_UTILS_H
#define ZELK_FRONTEND_UI_UTILS_H

#include <locale>
#include <string>
#include <string_view>
#include <vector>

namespace ui
{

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

private:
    std::locale m_locale;
    std::collate<wchar_t> const *m_facet;
};

// Inserts the value into the sorted list unless it is there already.
void add_info_value(std::vector<std::string> &items, std::string_view value);

// The manufacturer without a trailing licence note: the text before the first " (" when the
// parenthesis does not open the name.
std::string_view extract_manufacturer(std::string_view manufacturer);

class machine_filter_data
{
public:
    std::vector<std::string> const &manufacturers() const noexcept { return m_manufacturers; }
    std::vector<std::string> const &years() const noexcept { return m_years; }

    void add_manufacturer(std::string_view manufacturer);
    void add_year(std::string_view year);
    // Byte-wise stable sort of both lists.
    void finalise();

private:
    std::vector<std::string> m_manufacturers;
    std::vector<std::string> m_years;
};

} // namespace ui

#endif
