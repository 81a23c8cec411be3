#include "ram.h"

#include "lib/util/corestr.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "emu/validity.h"

#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <string_view>

// The source text is fixed, whatever path the compiler was given.
emu::detail::device_type_impl<ram_device> const RAM_device_type_record("ram", "RAM", "src/devices/machine/ram");
emu::detail::device_type_impl_base const &RAM = RAM_device_type_record;

namespace
{

// The C library's white space in the "C" locale, whatever the byte's sign.
constexpr bool is_blank(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A size text, read as "%u%7s" would read it: white space, a decimal number with an optional
// "+", white space, then a unit word of at most seven non-blank characters; the rest is
// ignored. The number is read here rather than by scanf, whose "%u" is undefined past 32 bits
// and whose product would wrap: a "-" sign, a run past 64 bits, and a number or a product
// above 32 bits are no size (0), as is a text without a number.
u32 parse_string(char const *text)
{
    if (!text)
        return 0;
    char const *p = text;
    while (is_blank(*p))
        ++p;
    bool const negative = (*p == '-');
    if (*p == '+' || *p == '-')
        ++p;
    char const *const digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == digits || negative)
        return 0;
    u64 number = 0;
    if (std::from_chars(digits, p, number).ec != std::errc() || number > 0xffffffffu)
        return 0;

    while (is_blank(*p))
        ++p;
    char const *const unit = p;
    while (*p && !is_blank(*p) && p - unit < 7)
        ++p;
    std::string_view const word(unit, std::size_t(p - unit));

    u64 multiplier = 0;
    if (word.empty())
        multiplier = 1;
    else if (!core_stricmp(word, "k") || !core_stricmp(word, "kb") || !core_stricmp(word, "kib"))
        multiplier = 1024;
    else if (!core_stricmp(word, "m") || !core_stricmp(word, "mb") || !core_stricmp(word, "mib"))
        multiplier = 1024 * 1024;

    u64 const product = number * multiplier; // at most 2^52: no wrap
    return (product > 0xffffffffu) ? 0 : u32(product);
}

// The items of a comma-separated size list, in written order, duplicates kept. Blanks and tabs
// before an item are skipped; blanks after it stay part of its text. The first item that is no
// size ends the list: it goes to bad_option, and more tells whether a comma followed it.
ram_device::extra_option_vector calculate_extra_options(char const *extra, std::string *bad_option, bool *more)
{
    ram_device::extra_option_vector result;
    if (more)
        *more = false;
    std::string const options(extra ? extra : "");
    std::string::size_type start = 0;
    for (;;)
    {
        std::string::size_type const comma = options.find(',', start);
        std::string::size_type const stop = (comma == std::string::npos) ? options.size() : comma;
        while (start < stop && (options[start] == ' ' || options[start] == '\t'))
            ++start;
        std::string item = options.substr(start, stop - start);
        u32 const size = parse_string(item.c_str());
        if (size == 0)
        {
            if (bad_option)
                *bad_option = std::move(item);
            if (more)
                *more = (comma != std::string::npos);
            return result;
        }
        result.emplace_back(std::move(item), size);
        if (comma == std::string::npos)
            return result;
        start = comma + 1;
    }
}

} // namespace

u32 zelk::test::ram_parsers::parse_string(char const *text)
{
    return ::parse_string(text);
}

ram_device::extra_option_vector zelk::test::ram_parsers::calculate_extra_options(char const *extra,
                                                                                 std::string *bad_option, bool *more)
{
    return ::calculate_extra_options(extra, bad_option, more);
}

ram_device::ram_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RAM, tag, owner, clock)
{
}

ram_device::~ram_device() = default;

u32 ram_device::default_size() const
{
    return parse_string(m_default_size);
}

ram_device::extra_option_vector const &ram_device::extra_options() const
{
    if (m_extra_options_string && m_extra_options.empty())
        m_extra_options = calculate_extra_options(m_extra_options_string, nullptr, nullptr);
    return m_extra_options;
}

bool ram_device::is_valid_size(u32 size) const
{
    if (size == default_size())
        return true;
    auto const &options = extra_options();
    return std::any_of(options.begin(), options.end(), [size](extra_option const &o) { return o.second == size; });
}

void ram_device::device_validity_check(validity_checker &) const
{
    if (parse_string(m_default_size) == 0)
        osd_printf_error("Invalid default RAM option: %s\n", default_text());

    if (!m_extra_options_string)
        return;
    std::string bad;
    bool more = false;
    extra_option_vector const options = calculate_extra_options(m_extra_options_string, &bad, &more);
    // An empty item with sizes after it would hide them from the system.
    if (!bad.empty() || more)
        osd_printf_error("Invalid RAM option: %s\n", bad);

    auto const by_size = [](extra_option const *a, extra_option const *b) { return a->second < b->second; };
    std::set<extra_option const *, decltype(by_size)> sizes(by_size);
    for (extra_option const &option : options)
    {
        auto const [first, inserted] = sizes.insert(&option);
        if (!inserted)
            osd_printf_error("Duplicate RAM options: %s == %s (%u)\n", (*first)->first, option.first, option.second);
    }
}

void ram_device::device_start()
{
    u32 const default_bytes = default_size();
    m_size = 0;

    if (std::strcmp(tag(), ":ram") == 0)
    {
        char const *const option = machine().options().value("ramsize");
        if (option && *option)
        {
            m_size = parse_string(option);
            if (!is_valid_size(m_size))
            {
                auto const &options = extra_options();
                bool const default_listed =
                    std::any_of(options.begin(), options.end(),
                                [default_bytes](extra_option const &o) { return o.second == default_bytes; });
                std::string text =
                    util::string_format("Cannot recognize the RAM option %s (valid options are ", option);
                if (!m_extra_options_string)
                    text += util::string_format("%s).\n", default_text());
                else if (default_listed)
                    text += util::string_format("%s).\n", m_extra_options_string);
                else
                    text += util::string_format("%s,%s).\n", default_text(), m_extra_options_string);
                osd_printf_error("%s", text);
                osd_printf_warning("Setting value to default %s\n", default_text());
                m_size = 0;
            }
        }
    }
    if (m_size == 0)
        m_size = default_bytes;

    m_pointer = std::make_unique<u8[]>(m_size);
    if (m_size != 0)
        std::fill_n(m_pointer.get(), m_size, m_default_value);

    save_item(m_size, "m_size");
    save_pointer(m_pointer.get(), "m_pointer", m_size);
    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(
            save_manager::load_check_delegate(&ram_device::check_load, "ram_device::check_load", this));
}

// The block's layout follows the size chosen at start: a state of another size would be read
// past its end.
std::string ram_device::check_load(save_manager::incoming_state const &state) const
{
    void const *const incoming = state.incoming(&m_size);
    if (!incoming)
        return {};
    u32 size;
    std::memcpy(&size, incoming, sizeof(size));
    if (size == m_size)
        return {};
    return util::string_format("RAM device '%s': saved size %u is not the size %u chosen at start", tag(), size,
                               m_size);
}
