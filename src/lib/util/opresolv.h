// Parameters of a media image about to be created (for a floppy disk: heads, tracks, sectors...).
//
// An option_guide lists every parameter an image kind understands. A format then says which of
// them it accepts in a short specification text: each parameter's letter followed by its allowed
// values and its default, for example
//
//   H1-[2];T40/[80]     heads 1 to 2 (default 2); tracks exactly 40 or 80 (default 80)
//
// A number starts a range or ends the one started, "-" leaves the end (or, before any number,
// both ends) at -1, "/" separates ranges, "]" makes the last number the default (the brackets
// themselves are ignored, so the default counts for its range as well), ";" and letters separate
// parameters. Specifications belong to the program's own format tables, so anything else in one
// is a programming error and throws the boolean false.
#ifndef ZELK_LIB_UTIL_OPRESOLV_H
#define ZELK_LIB_UTIL_OPRESOLV_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace util
{

// A constant view of a table of parameter descriptions.
class option_guide
{
public:
    struct entry
    {
        enum option_type : std::int32_t
        {
            INT = 1,
            ENUM_BEGIN = 3, // its values follow as ENUM_VALUE entries
            ENUM_VALUE = 4
        };

        option_type type;
        std::int32_t parameter; // the letter used in specification texts
        char const *identifier;
        char const *display_name;
    };

    constexpr option_guide() noexcept = default;
    constexpr option_guide(entry const *first, entry const *end) noexcept : m_begin(first), m_end(end) {}
    template <std::size_t N>
    constexpr option_guide(entry const (&entries)[N]) noexcept : m_begin(entries), m_end(entries + N)
    {
    }

    constexpr entry const *begin() const noexcept { return m_begin; }
    constexpr entry const *end() const noexcept { return m_end; }
    constexpr std::size_t size() const noexcept { return std::size_t(m_end - m_begin); }
    constexpr bool empty() const noexcept { return m_begin == m_end; }

private:
    entry const *m_begin = nullptr;
    entry const *m_end = nullptr;
};

// The parameters of floppy disk images.
inline constexpr option_guide::entry floppy_option_guide_entries[] = {
    {option_guide::entry::INT, 'H', "heads", "Heads"},
    {option_guide::entry::INT, 'T', "tracks", "Tracks"},
    {option_guide::entry::INT, 'S', "sectors", "Sectors"},
    {option_guide::entry::INT, 'L', "sectorlength", "Sector Bytes"},
    {option_guide::entry::INT, 'I', "interleave", "Interleave"},
    {option_guide::entry::INT, 'F', "firstsectorid", "First Sector"},
};
inline constexpr option_guide floppy_option_guide{floppy_option_guide_entries};

class option_resolution
{
public:
    enum class error : int
    {
        SUCCESS = 0,
        OUT_OF_MEMORY,
        PARAM_OUT_OF_RANGE,
        PARAM_NOT_SPECIFIED,
        PARAM_UNKNOWN,
        PARAM_SPECIFIED_TWICE,
        BAD_PARAM,
        SYNTAX_ERROR,
        INTERNAL_ERROR
    };

    // Both ends inclusive.
    template <typename T> struct range
    {
        T min, max;
    };

    class entry
    {
    public:
        using range_vector = std::vector<range<int>>;

        explicit entry(option_guide::entry const &guide_entry);

        option_guide::entry const &guide_entry() const noexcept { return m_guide_entry; }
        option_guide::entry::option_type option_type() const noexcept { return m_guide_entry.type; }
        int parameter() const noexcept { return m_guide_entry.parameter; }
        char const *identifier() const noexcept { return m_guide_entry.identifier; }
        char const *display_name() const noexcept { return m_guide_entry.display_name; }

        // The ENUM_VALUE guide entries of an enumerated parameter; both null otherwise.
        option_guide::entry const *enum_value_begin() const noexcept { return m_enum_value_begin; }
        option_guide::entry const *enum_value_end() const noexcept { return m_enum_value_end; }

        bool is_pertinent() const noexcept { return m_is_pertinent; }
        std::string const &default_value() const noexcept { return m_default_value; }
        range_vector const &ranges() const noexcept { return m_ranges; }

        // Empty, and -1 as a number, while the specification does not name the parameter.
        std::string const &value() const noexcept;
        int value_int() const noexcept;

        // Refused while not pertinent, or when the text's number lies in no range; the text
        // itself is what is stored.
        bool set_value(std::string const &value);

        bool can_bump_lower() const noexcept;
        bool can_bump_higher() const noexcept;

        // One step within a range, or to the nearest end of the neighbouring range. True when the
        // value changed; a value in no range stays as it is.
        bool bump_lower();
        bool bump_higher();

        range_vector::const_iterator find_in_ranges(int value) const noexcept;

        static std::string numeric_value(int value);

        // Takes the text after this parameter's letter, or null when the letter is absent.
        void parse_specification(char const *specification);

        void set_enum_value_range(option_guide::entry const *begin, option_guide::entry const *end) noexcept;

    private:
        option_guide::entry const &m_guide_entry;
        option_guide::entry const *m_enum_value_begin = nullptr;
        option_guide::entry const *m_enum_value_end = nullptr;
        bool m_is_pertinent = false;
        std::string m_value;
        std::string m_default_value;
        range_vector m_ranges;
    };

    using entry_vector = std::vector<entry>;

    // The guide's table must outlive the resolution: entries refer to it.
    explicit option_resolution(option_guide const &guide);

    // Every parameter the text names becomes pertinent with its ranges; one without a value yet
    // takes the default, when the default lies in a range.
    void set_specification(std::string const &specification);

    entry *find(int parameter) noexcept;
    entry const *find(int parameter) const noexcept;
    entry *find(std::string const &identifier) noexcept;
    entry const *find(std::string const &identifier) const noexcept;

    // A letter outside the guide gives -1 and the empty string.
    int lookup_int(int parameter) const noexcept;
    std::string const &lookup_string(int parameter) const noexcept;

    entry_vector const &entries() const noexcept { return m_entries; }
    entry_vector::iterator begin() noexcept { return m_entries.begin(); }
    entry_vector::iterator end() noexcept { return m_entries.end(); }
    entry_vector::const_iterator begin() const noexcept { return m_entries.begin(); }
    entry_vector::const_iterator end() const noexcept { return m_entries.end(); }

    // Just after the first occurrence of the option's letter, or null.
    static char const *lookup_in_specification(char const *specification, option_guide::entry const &option) noexcept;

    // Null for a value outside the enumeration.
    static char const *error_string(error err) noexcept;

    // Not implemented: always INTERNAL_ERROR, and value is left alone.
    static error get_default(char const *specification, int option_char, int *value) noexcept;

private:
    entry_vector m_entries;
};

} // namespace util

#endif
