// Type-safe printf-style formatting into standard output streams.
//
// Each argument is bound as a pointer to the caller's object plus three functions chosen by
// its type, so a conversion letter that does not fit an argument never reads the wrong bytes:
// the argument prints by the rules of its own type. Positional arguments ("%2$s"), widths and
// precisions from arguments ("%*d", "%.*f", "%*3$d") and the usual flags are understood; a
// malformed or unmatched specification prints as literal text.
//
//   util::string_format("%s: %d", name, count)            new std::string
//   util::stream_format(stream, "%08X", value)            into a stream, returns characters written
//   util::detail::stream_format(stream, pack)             an already bound argument list (vprintf)
//
// A printf-like wrapper binds its arguments on its own stack and passes the pack down:
//
//   template <typename Format, typename... Params>
//   void log_error(Format const &fmt, Params const &...args)
//   { log_verror(util::detail::bind_format_arguments<std::ostream>(fmt, args...)); }
//
// A pack refers to the caller's format and arguments, which are never copied: it is valid only
// while they live (a pack kept in a variable must not be bound to temporaries), and a receiver
// must not keep it.
#ifndef ZELK_LIB_UTIL_STRFORMAT_H
#define ZELK_LIB_UTIL_STRFORMAT_H

#include "vecstream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace util
{
namespace detail
{

// One parsed conversion specification.
class format_flags
{
public:
    // The sign flags exclude one another and plus outranks space: the setters below keep whichever
    // is stronger, and they drop both for the unsigned conversions.
    enum class positive_sign : int
    {
        none = 0, // no sign flag
        space,    // " "
        plus      // "+"
    };

    // The length decides how many bits of an integer argument are shown, through length_bits;
    // unspecified, long_double and wide_character leave the argument's own width. It does not
    // describe how the argument was passed, because the bound record already knows its type. Among
    // the printers here only output_integer reads it.
    enum class length : int
    {
        unspecified = 0,
        character,          // hh
        short_integer,      // h
        long_integer,       // l
        long_long_integer,  // ll
        long_double,        // L
        integer_maximum,    // j
        size_type,          // z, and I alone
        pointer_difference, // t
        integer_32,         // I32
        integer_64,         // I64
        wide_character      // w
    };

    // Upper and lower case letters share one value, with the case held apart in m_uppercase.
    // unspecified is the state before parsing is finished; a specification accepted by
    // parse_format has one of the other values. percent and strerror take no argument, and tell
    // takes one but prints nothing.
    enum class conversion : int
    {
        unspecified = 0,
        signed_decimal,         // d i
        unsigned_decimal,       // u
        octal,                  // o
        hexadecimal,            // x X
        scientific_decimal,     // e E
        fixed_decimal,          // f F
        floating_decimal,       // g G
        scientific_hexadecimal, // a A
        character,              // c C
        string,                 // s S
        pointer,                // p
        tell,                   // n
        strerror,               // m
        percent                 // %
    };

    // Widths and precisions handed to a stream are held to these: the standard number
    // formatting puts a buffer of the field's size on the stack, so a hostile "%2000000000d"
    // would otherwise overflow it. A wider field is padded by hand and a longer precision is
    // extended by hand with the zeros the C library prints, so the output stays exact. Beyond
    // max_stream_precision every digit of a long double is zero (its smallest subnormal has
    // 16,445 decimals), so the zeros added are the digits the C library would print.
    static constexpr std::streamsize max_stream_field = 4096;
    static constexpr std::streamsize max_stream_precision = 16500;

    bool get_alternate_format() const noexcept { return m_alternate_format; }
    bool get_zero_pad() const noexcept { return m_zero_pad; }
    bool get_left_align() const noexcept { return m_left_align; }
    positive_sign get_positive_sign() const noexcept { return m_positive_sign; }
    bool get_digit_grouping() const noexcept { return m_digit_grouping; }
    bool get_alternate_digits() const noexcept { return m_alternate_digits; }
    std::uint32_t get_field_width() const noexcept { return m_field_width; }
    std::int32_t get_precision() const noexcept { return m_precision; }
    length get_length() const noexcept { return m_length; }
    bool get_uppercase() const noexcept { return m_uppercase; }
    conversion get_conversion() const noexcept { return m_conversion; }

    void set_alternate_format() noexcept { m_alternate_format = true; }
    void set_digit_grouping() noexcept { m_digit_grouping = true; }
    void set_alternate_digits() noexcept { m_alternate_digits = true; }
    void set_uppercase() noexcept { m_uppercase = true; }
    void set_length(length value) noexcept { m_length = value; }

    // Left alignment cancels zero padding, and set_zero_pad refuses to turn it back on, so "%-05d"
    // and "%0-5d" end in the same state whichever flag is read first.
    void set_left_align() noexcept
    {
        m_left_align = true;
        m_zero_pad = false;
    }

    // During parsing the conversion is still unspecified, so the integer test here passes and the
    // request is merely noted; set_conversion and set_precision withdraw it later if an integer
    // turns out to have a precision.
    void set_zero_pad() noexcept
    {
        if (m_left_align)
            return;
        m_zero_pad = !(is_integer(m_conversion) && m_precision >= 0);
    }

    // A plus that was read earlier stays in force. While the conversion is unknown the flag is
    // accepted, and set_conversion removes it again for the unsigned ones.
    void set_positive_sign_space() noexcept
    {
        if (is_unsigned(m_conversion) || m_positive_sign == positive_sign::plus)
            return;
        m_positive_sign = positive_sign::space;
    }

    void set_positive_sign_plus() noexcept
    {
        if (is_unsigned(m_conversion))
            return;
        m_positive_sign = positive_sign::plus;
    }

    // A negative width can come from a "*" argument and means left alignment: -8 sets left
    // alignment and a width of 8. The subtraction is done in unsigned arithmetic because negating
    // INT_MIN as an int would overflow.
    void set_field_width(int width) noexcept
    {
        if (width < 0)
        {
            set_left_align();
            m_field_width = 0U - std::uint32_t(width); // magnitude, INT_MIN included
        }
        else
        {
            m_field_width = std::uint32_t(width);
        }
    }

    // A negative value means that no precision was given, so it leaves zero padding alone and
    // apply falls back to 6. format_into calls this after parsing for "%.*d", when the conversion
    // is known, so the zero padding rule has to be checked here as well as in set_conversion.
    void set_precision(int precision) noexcept
    {
        m_precision = precision;
        if (precision >= 0 && is_integer(m_conversion))
            m_zero_pad = false;
    }

    // The parser calls this last, after flags, width and any literal precision, so the rules that
    // depend on the letter are settled here: "%+u" loses its sign flag and "%08.3d" loses its zero
    // padding. A new rule tied to the conversion belongs here too, not just in the flag setters.
    void set_conversion(conversion value) noexcept
    {
        m_conversion = value;
        if (is_unsigned(value))
            m_positive_sign = positive_sign::none;
        if (is_integer(value) && m_precision >= 0)
            m_zero_pad = false;
    }

    // Puts the specification into the stream's formatting state.
    template <typename Stream> void apply(Stream &stream) const;

private:
    // These are the conversions that print a value without a sign, which is why both sign flags
    // are dropped for them.
    static constexpr bool is_unsigned(conversion value) noexcept
    {
        return value == conversion::unsigned_decimal || value == conversion::octal || value == conversion::hexadecimal;
    }
    static constexpr bool is_integer(conversion value) noexcept
    {
        return value == conversion::signed_decimal || is_unsigned(value);
    }

    // The defaults describe a bare specification, and parse_format assigns a fresh object before
    // reading each one, so nothing carries over from the one before.
    bool m_alternate_format = false;
    bool m_zero_pad = false;
    bool m_left_align = false;
    positive_sign m_positive_sign = positive_sign::none;
    bool m_digit_grouping = false;
    bool m_alternate_digits = false;
    std::uint32_t m_field_width = 0;
    // Any negative value stands for "not given", which differs from 0: "%f" prints six decimals
    // and "%.0f" prints none.
    std::int32_t m_precision = -1;
    length m_length = length::unspecified;
    bool m_uppercase = false;
    conversion m_conversion = conversion::unspecified;
};

// Sets fill, precision, width and the listed flags outright instead of adding to what the previous
// specification left, so format_into can call it once per specification without restoring the
// stream in between. Width and precision are cut to the stream limits here; write_wide_field and
// output_extended_floating supply the rest from the flags object.
template <typename Stream> void format_flags::apply(Stream &stream) const
{
    using char_type = typename Stream::char_type;
    // Flags outside this mask, such as unitbuf and skipws, stay as the caller set them. boolalpha
    // is cleared so that a bool prints as 0 or 1 unless output_boolean asks for the word.
    std::ios_base::fmtflags flags =
        stream.flags() & ~(std::ios_base::boolalpha | std::ios_base::dec | std::ios_base::fixed | std::ios_base::hex |
                           std::ios_base::internal | std::ios_base::left | std::ios_base::oct | std::ios_base::right |
                           std::ios_base::scientific | std::ios_base::showbase | std::ios_base::showpoint |
                           std::ios_base::showpos | std::ios_base::uppercase);
    if (m_alternate_format)
        flags |= std::ios_base::showbase | std::ios_base::showpoint;
    // Zero padding needs both the '0' fill and the internal adjustment chosen below: internal puts
    // the fill after a sign or "0x", so -42 in a width of 6 becomes "-00042" and not "000-42".
    stream.fill(m_zero_pad ? char_type('0') : char_type(' '));
    if (m_left_align)
        flags |= std::ios_base::left;
    else if (m_zero_pad)
        flags |= std::ios_base::internal;
    else
        flags |= std::ios_base::right;
    if (m_positive_sign == positive_sign::plus)
        flags |= std::ios_base::showpos;
    // Six is the C default for a missing precision. The minimum is taken in streamsize, so a
    // precision up to INT_MAX compares correctly before it is cut.
    stream.precision(m_precision < 0 ? 6 : std::min<std::streamsize>(m_precision, max_stream_precision));
    stream.width(std::min<std::streamsize>(m_field_width, max_stream_field));
    if (m_uppercase)
        flags |= std::ios_base::uppercase;
    switch (m_conversion)
    {
    case conversion::octal:
        flags |= std::ios_base::oct;
        break;
    // The two cases can share flags because integers look at the base bits and floating-point
    // values at the fixed and scientific bits, which together select hexadecimal floating
    // notation. A double printed with "%x" therefore comes out in the "%a" form.
    case conversion::hexadecimal:
    case conversion::scientific_hexadecimal:
        flags |= std::ios_base::hex | std::ios_base::fixed | std::ios_base::scientific;
        break;
    case conversion::scientific_decimal:
        flags |= std::ios_base::dec | std::ios_base::scientific;
        break;
    case conversion::fixed_decimal:
        flags |= std::ios_base::dec | std::ios_base::fixed;
        break;
    // With neither fixed nor scientific set, a floating-point value prints in the general "%g"
    // form, so "%d" given a double shows it that way.
    case conversion::signed_decimal:
    case conversion::unsigned_decimal:
    case conversion::floating_decimal:
        flags |= std::ios_base::dec;
        break;
    // Character, string and pointer conversions leave the base bits empty, and the stream then
    // prints integers in decimal.
    default:
        break;
    }
    stream.flags(flags);
}

// Saves a stream's formatting state and puts it back on every exit.
template <typename Stream> class stream_preserver
{
public:
    // Must be constructed before the first apply on the stream, since it records whatever state it
    // finds as the state to return to.
    explicit stream_preserver(Stream &stream)
        : m_stream(stream), m_fill(stream.fill()), m_flags(stream.flags()), m_precision(stream.precision()),
          m_width(stream.width())
    {
    }
    // Runs on exceptions as well, for instance one thrown by an argument's own insertion operator.
    // The width is restored too, although insertions normally reset it, so a width the caller set
    // for its next output is still pending afterwards.
    ~stream_preserver()
    {
        m_stream.width(m_width);
        m_stream.precision(m_precision);
        m_stream.flags(m_flags);
        m_stream.fill(m_fill);
    }
    stream_preserver(stream_preserver const &) = delete;
    stream_preserver &operator=(stream_preserver const &) = delete;

private:
    // A reference, so the preserver must not outlive the stream.
    Stream &m_stream;
    typename Stream::char_type const m_fill;
    std::ios_base::fmtflags const m_flags;
    std::streamsize const m_precision;
    std::streamsize const m_width;
};

// One bound argument: the caller's object (never copied) and the functions its type selects.
template <typename Stream> class format_argument
{
public:
    using output_function = void (*)(Stream &, format_flags const &, void const *);
    using make_integer_function = bool (*)(void const *, int &);
    using store_integer_function = void (*)(void const *, std::streamoff);

    // A default record holds null functions, so it must be assigned from a bound one before any of
    // its methods is called.
    format_argument() noexcept = default;

    // T is deduced through a reference, so an array argument stays an array with its bound instead
    // of decaying to a pointer, and the printers can stop at that bound. The three functions are
    // instantiated for the same T, which is what makes the later cast from void const * correct.
    // std::addressof gets the real address even where a type overloads the & operator.
    template <typename T>
    explicit format_argument(T const &value) noexcept
        : m_value(static_cast<void const *>(std::addressof(value))), m_output_function(&static_output<T>),
          m_make_integer_function(&static_make_integer<T>), m_store_integer_function(&static_store_integer<T>)
    {
    }

    void output(Stream &stream, format_flags const &flags) const { m_output_function(stream, flags, m_value); }
    // Returns false when the argument has no integer meaning, and result is then left unset, so
    // callers must test the return before reading it.
    bool make_integer(int &result) const { return m_make_integer_function(m_value, result); }
    void store_integer(std::streamoff data) const { m_store_integer_function(m_value, data); }

    template <typename T> static void static_output(Stream &stream, format_flags const &flags, void const *value);
    template <typename T> static bool static_make_integer(void const *value, int &result);
    template <typename T> static void static_store_integer(void const *value, std::streamoff data);

private:
    // Not owned: the record is usable only while the caller's object lives.
    void const *m_value = nullptr;
    output_function m_output_function = nullptr;
    make_integer_function m_make_integer_function = nullptr;
    store_integer_function m_store_integer_function = nullptr;
};

// Format text types: character arrays and pointers end at the first NUL (an array also at
// its bound); strings and views end at their size and print an embedded NUL as a character.
template <typename Format, typename CharT>
concept format_string = (std::is_array_v<std::remove_cvref_t<Format>> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<std::remove_cvref_t<Format>>>, CharT>) ||
                        (std::is_pointer_v<std::remove_cvref_t<Format>> &&
                         std::is_same_v<std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<Format>>>, CharT>) ||
                        (std::is_class_v<std::remove_cvref_t<Format>> &&
                         std::is_convertible_v<Format const &, std::basic_string_view<CharT>>);

// The bound argument list of one formatting call.
template <typename Stream> class format_argument_pack
{
public:
    using stream_type = Stream;
    using char_type = typename Stream::char_type;
    using iterator = char_type const *;
    using argument = format_argument<Stream>;

    // end may be null (the format ends only at a NUL, so check_nul must then be set).
    format_argument_pack(iterator begin, iterator end, bool check_nul, argument const *arguments,
                         std::size_t count) noexcept
        : m_begin(begin), m_end(end), m_check_nul(check_nul), m_arguments(arguments), m_argument_count(count)
    {
    }

    iterator format_begin() const noexcept { return m_begin; }
    // The bound is tested before the character is read, so a format with an end is not read past
    // it. With a null m_end only the NUL stops the scan, and so m_check_nul has to be true in that
    // case.
    bool format_at_end(iterator it) const noexcept
    {
        return (m_end && it == m_end) || (m_check_nul && *it == char_type(0));
    }
    std::size_t argument_count() const noexcept { return m_argument_count; }
    // Zero-based and unchecked, whereas positions in a format are 1-based: format_into first
    // checks that a position lies within 1..argument_count() and then subtracts one.
    argument const &operator[](std::size_t index) const noexcept { return m_arguments[index]; }

protected:
    format_argument_pack() noexcept = default;

    // Sets m_begin, m_end and m_check_nul together according to the kind of format, in the
    // combinations that format_at_end relies on. Only pointers are stored, so the text must
    // outlive the pack.
    template <typename Format> void set_format(Format const &fmt) noexcept
    {
        // Static because m_begin may keep pointing at it after this function returns.
        static constexpr char_type empty[1] = {};
        using F = std::remove_cvref_t<Format>;
        m_check_nul = true;
        if constexpr (std::is_bounded_array_v<F>)
        {
            // Both limits apply: a literal ends at its NUL, and an array without one ends at its
            // bound.
            m_begin = fmt;
            m_end = fmt + std::extent_v<F>;
        }
        else if constexpr (std::is_array_v<F>)
        {
            m_begin = fmt;
            m_end = nullptr;
        }
        else if constexpr (std::is_pointer_v<F>)
        {
            // a null format prints nothing rather than crashing
            m_begin = fmt ? static_cast<iterator>(fmt) : empty;
            m_end = nullptr;
        }
        else
        {
            // A class type is seen through its conversion to a view. The characters behind that
            // view must belong to something that outlives the conversion, since just the pointers
            // are kept.
            std::basic_string_view<char_type> const text(fmt);
            if (text.empty())
            {
                // An empty view may have a null data pointer, and a null m_end means "no bound",
                // so format_at_end would go on to read through null. Pointing at the static NUL
                // ends the scan at once; m_check_nul is still true here.
                m_begin = empty;
                m_end = nullptr;
            }
            else
            {
                m_begin = text.data();
                m_end = text.data() + text.size();
                // The size alone marks the end, so a NUL inside a string is printed like any other
                // character.
                m_check_nul = false;
            }
        }
    }

    iterator m_begin = nullptr;
    // One past the last character, or null when the text ends only at a NUL.
    iterator m_end = nullptr;
    bool m_check_nul = true;
    // Points into the array of the derived bound_format_arguments. Copying just this base part
    // leaves the pointer on the original's array, so such a copy depends on the original staying
    // alive.
    argument const *m_arguments = nullptr;
    std::size_t m_argument_count = 0;
};

// A pack together with the array of its argument records (on the binder's stack).
template <typename Stream, std::size_t Count> class bound_format_arguments : public format_argument_pack<Stream>
{
public:
    // The records are built in the order of the parameters, so args[0] is the argument for
    // position 1. Without parameters the array is empty and its pointer is not followed, because
    // every position is compared with a count of 0 first.
    template <typename Format, typename... Params>
    explicit bound_format_arguments(Format const &fmt, Params const &...args) noexcept
        : m_values{{format_argument<Stream>(args)...}}
    {
        static_assert(sizeof...(Params) == Count);
        this->set_format(fmt);
        this->m_arguments = m_values.data();
        this->m_argument_count = Count;
    }

    // The base copy brings along the other object's m_arguments, so it is pointed back at this
    // object's own array. Without that the copy would dangle once the source was gone.
    bound_format_arguments(bound_format_arguments const &that) noexcept
        : format_argument_pack<Stream>(that), m_values(that.m_values)
    {
        this->m_arguments = m_values.data();
    }

    // As with the copy constructor, the pointer must be set again after the base assignment has
    // overwritten it.
    bound_format_arguments &operator=(bound_format_arguments const &that) noexcept
    {
        format_argument_pack<Stream>::operator=(that);
        m_values = that.m_values;
        this->m_arguments = m_values.data();
        return *this;
    }

private:
    std::array<format_argument<Stream>, Count> m_values;
};

// The result converts to a format_argument_pack<Stream> reference, which is how it is handed to
// the engine. Stream must be the type the pack will be formatted as, since the functions in each
// record take a reference to exactly that type. The constraint rejects formats of the wrong
// character type at the call.
template <typename Stream, typename Format, typename... Params>
requires format_string<Format, typename Stream::char_type>
inline bound_format_arguments<Stream, sizeof...(Params)> bind_format_arguments(Format const &fmt,
                                                                               Params const &...args) noexcept
{
    return bound_format_arguments<Stream, sizeof...(Params)>(fmt, args...);
}

// Holds no state: the position in the text and the running argument number live in the caller and
// are passed by reference.
template <typename Pack> class format_helper
{
public:
    using char_type = typename Pack::char_type;
    using iterator = typename Pack::iterator;

    // Reads one specification starting on its "%"; true when it is complete. it is left after
    // the characters read. The three output positions are 1-based, -1 when not given.
    static bool parse_format(Pack const &pack, iterator &it, format_flags &flags, int &next_position,
                             int &argument_position, int &width_position, int &precision_position);

private:
    static bool is_digit(char_type c) noexcept { return c >= char_type('0') && c <= char_type('9'); }
    // Positions can already stand at INT_MAX after read_number has saturated; staying there keeps
    // them beyond any real argument count instead of overflowing.
    static int saturating_increment(int value) noexcept { return value == INT_MAX ? INT_MAX : value + 1; }

    // A run of decimal digits, saturating at INT_MAX.
    static int read_number(Pack const &pack, iterator &it) noexcept
    {
        int value = 0;
        while (!pack.format_at_end(it) && is_digit(*it))
        {
            int const digit = int(*it - char_type('0'));
            // The test is made before multiplying, so the int cannot overflow. With a 32-bit int,
            // 214748364 followed by 7 gives 2147483647 exactly, while followed by 8 it exceeds the
            // limit of 214748363 and saturates. Further digits are still consumed and the value
            // stays at INT_MAX.
            value = (value > (INT_MAX - digit) / 10) ? INT_MAX : value * 10 + digit;
            ++it;
        }
        return value;
    }
};

// Reads in the order position, flags, width, precision, length, conversion letter. For "%2$-8.3f"
// the leading number 2 meets a "$" and becomes the argument position, then follow left alignment,
// width 8, precision 3 and the fixed conversion, and next_position becomes 3. Widths and
// precisions from arguments are returned as positions only; format_into fetches their values.
// Every read of *it must follow a format_at_end test, because the text may stop anywhere.
template <typename Pack>
bool format_helper<Pack>::parse_format(Pack const &pack, iterator &it, format_flags &flags, int &next_position,
                                       int &argument_position, int &width_position, int &precision_position)
{
    using length = format_flags::length;
    using conversion = format_flags::conversion;

    ++it;
    flags = format_flags();
    argument_position = -1;
    width_position = -1;
    precision_position = -1;
    if (pack.format_at_end(it))
        return false;

    // leading zeros, then either a position ("%2$") or a width
    bool const zero = *it == char_type('0');
    while (!pack.format_at_end(it) && *it == char_type('0'))
        ++it;
    if (pack.format_at_end(it))
        return false;
    bool const have_digits = is_digit(*it);
    int const number = read_number(pack, it);
    if (pack.format_at_end(it))
        return false;

    bool width_done = false;
    // Leading zeros are harmless in a position, so "%02$d" means argument 2. Position 0 is
    // accepted here but matches no argument, and format_into then leaves the specification as
    // literal text.
    if ((zero || have_digits) && *it == char_type('$'))
    {
        argument_position = number;
        ++it;
        if (pack.format_at_end(it))
            return false;
    }
    else
    {
        if (zero)
            flags.set_zero_pad();
        if (have_digits)
        {
            flags.set_field_width(number);
            width_done = true; // no flags may follow a width
        }
    }

    // Also entered after a position or a lone zero, because flags and a width may still follow
    // those. After a numeric width the next thing can only be a precision, a length or a letter,
    // so "%5-d" is rejected at the "-".
    if (!width_done)
    {
        // Flags may come in any order and may repeat; the setters resolve conflicts, so the loop
        // needs no rules of its own. It ends at the first character that is not a flag.
        for (;;)
        {
            char_type const c = *it;
            if (c == char_type(' '))
                flags.set_positive_sign_space();
            else if (c == char_type('#'))
                flags.set_alternate_format();
            else if (c == char_type('\''))
                flags.set_digit_grouping();
            else if (c == char_type('+'))
                flags.set_positive_sign_plus();
            else if (c == char_type('-'))
                flags.set_left_align();
            else if (c == char_type('0'))
                flags.set_zero_pad();
            else if (c == char_type('I'))
                flags.set_alternate_digits();
            else
                break;
            ++it;
            if (pack.format_at_end(it))
                return false;
        }

        if (is_digit(*it))
        {
            flags.set_field_width(read_number(pack, it));
            if (pack.format_at_end(it))
                return false;
        }
        else if (*it == char_type('*'))
        {
            ++it;
            if (pack.format_at_end(it))
                return false;
            // Digits after the "*" must be a position closed by "$": "%*3$d" takes the width from
            // argument 3, while "%*3d" is rejected.
            if (is_digit(*it))
            {
                int const position = read_number(pack, it);
                if (pack.format_at_end(it) || *it != char_type('$'))
                    return false;
                width_position = position;
                // An explicit position also moves the running number, so in "%*3$d" the value
                // printed is argument 4 unless the specification began with a position of its own.
                next_position = saturating_increment(position);
                ++it;
            }
            else
            {
                // The width comes before the value in the argument list: at the start of a format
                // "%*d" takes argument 1 as the width and argument 2 as the value, and the next
                // specification starts at 3.
                width_position = next_position;
                next_position = saturating_increment(next_position);
            }
            if (pack.format_at_end(it))
                return false;
        }
    }

    // precision
    if (*it == char_type('.'))
    {
        ++it;
        if (pack.format_at_end(it))
            return false;
        if (is_digit(*it))
        {
            // Unlike the width, digits here may start with zeros, since no flag can appear at this
            // point: "%.03f" has a precision of 3.
            flags.set_precision(read_number(pack, it));
        }
        else if (*it == char_type('*'))
        {
            ++it;
            if (pack.format_at_end(it))
                return false;
            // The same two forms as for the width. With both starred, "%*.*f" takes width,
            // precision and value from three consecutive arguments.
            if (is_digit(*it))
            {
                int const position = read_number(pack, it);
                if (pack.format_at_end(it) || *it != char_type('$'))
                    return false;
                precision_position = position;
                next_position = saturating_increment(position);
                ++it;
            }
            else
            {
                precision_position = next_position;
                next_position = saturating_increment(next_position);
            }
        }
        else
        {
            // A point without a number means precision 0, not the default: "%.f" prints no
            // decimals.
            flags.set_precision(0);
        }
        if (pack.format_at_end(it))
            return false;
    }

    // length modifier
    switch (*it)
    {
    case char_type('h'):
        ++it;
        // Looks one character ahead to tell "h" from "hh". Reaching the end of the text here is
        // not an error yet; the test after the switch rejects it.
        if (!pack.format_at_end(it) && *it == char_type('h'))
        {
            ++it;
            flags.set_length(length::character);
        }
        else
        {
            flags.set_length(length::short_integer);
        }
        break;
    case char_type('l'):
        ++it;
        if (!pack.format_at_end(it) && *it == char_type('l'))
        {
            ++it;
            flags.set_length(length::long_long_integer);
        }
        else
        {
            flags.set_length(length::long_integer);
        }
        break;
    case char_type('L'):
        ++it;
        flags.set_length(length::long_double);
        break;
    case char_type('j'):
        ++it;
        flags.set_length(length::integer_maximum);
        break;
    case char_type('z'):
        ++it;
        flags.set_length(length::size_type);
        break;
    case char_type('t'):
        ++it;
        flags.set_length(length::pointer_difference);
        break;
    case char_type('w'):
        ++it;
        flags.set_length(length::wide_character);
        break;
    case char_type('I'):
        ++it;
        flags.set_length(length::size_type);
        if (!pack.format_at_end(it) && (*it == char_type('3') || *it == char_type('6')))
        {
            char_type const second = *it == char_type('3') ? char_type('2') : char_type('4');
            // The two digits are taken only as a pair. In "%8I32x" both match, and it moves past
            // them to the "x"; when the second does not match, it stays on the first digit, which
            // is no conversion letter, so the specification is rejected.
            iterator const next = it + 1;
            if (!pack.format_at_end(next) && *next == second)
            {
                flags.set_length(second == char_type('2') ? length::integer_32 : length::integer_64);
                it = next + 1;
            }
        }
        break;
    default:
        break;
    }
    // The modifier may have been the last character, as in "%l", and the switch below reads *it.
    if (pack.format_at_end(it))
        return false;

    // conversion
    switch (*it)
    {
    case char_type('d'):
    case char_type('i'):
        flags.set_conversion(conversion::signed_decimal);
        break;
    case char_type('u'):
        flags.set_conversion(conversion::unsigned_decimal);
        break;
    case char_type('o'):
        flags.set_conversion(conversion::octal);
        break;
    case char_type('X'):
        // The upper case letters record the case and then share the conversion of the lower case
        // one. This pattern repeats for E, F, G and A.
        flags.set_uppercase();
        [[fallthrough]];
    case char_type('x'):
        flags.set_conversion(conversion::hexadecimal);
        break;
    case char_type('E'):
        flags.set_uppercase();
        [[fallthrough]];
    case char_type('e'):
        flags.set_conversion(conversion::scientific_decimal);
        break;
    case char_type('F'):
        flags.set_uppercase();
        [[fallthrough]];
    case char_type('f'):
        flags.set_conversion(conversion::fixed_decimal);
        break;
    case char_type('G'):
        flags.set_uppercase();
        [[fallthrough]];
    case char_type('g'):
        flags.set_conversion(conversion::floating_decimal);
        break;
    case char_type('A'):
        flags.set_uppercase();
        [[fallthrough]];
    case char_type('a'):
        flags.set_conversion(conversion::scientific_hexadecimal);
        break;
    case char_type('C'):
        // C and S stand for the long forms "lc" and "ls" unless a length was written explicitly.
        // Text arguments still print by their own type, whatever the length says.
        if (flags.get_length() == length::unspecified)
            flags.set_length(length::long_integer);
        [[fallthrough]];
    case char_type('c'):
        flags.set_conversion(conversion::character);
        break;
    case char_type('S'):
        if (flags.get_length() == length::unspecified)
            flags.set_length(length::long_integer);
        [[fallthrough]];
    case char_type('s'):
        flags.set_conversion(conversion::string);
        break;
    case char_type('p'):
        flags.set_conversion(conversion::pointer);
        break;
    case char_type('n'):
        flags.set_conversion(conversion::tell);
        break;
    case char_type('m'):
        flags.set_conversion(conversion::strerror);
        break;
    case char_type('%'):
        flags.set_conversion(conversion::percent);
        break;
    // it stays on the unknown character, so the caller prints it together with the "%" before it.
    default:
        return false;
    }
    ++it;

    // Without an explicit position the argument is the next in turn, after any taken by "*" for
    // width and precision. An explicit position also resets the turn: in "%3$d %d" the second
    // specification prints argument 4.
    if (argument_position < 0)
        argument_position = next_position;
    if (flags.get_conversion() == conversion::strerror || flags.get_conversion() == conversion::percent)
        next_position = argument_position;
    else
        next_position = saturating_increment(argument_position);
    return true;
}

// Per-type printing; the conversion letter selects a cast or a mode, never how the bytes are read.

template <typename T, typename CharT, typename Traits> struct is_string_of : std::false_type
{
};
// The traits must match those of the stream as well; a string with other traits goes to
// output_other instead. The allocator may be anything.
template <typename CharT, typename Traits, typename Allocator>
struct is_string_of<std::basic_string<CharT, Traits, Allocator>, CharT, Traits> : std::true_type
{
};
template <typename CharT, typename Traits>
struct is_string_of<std::basic_string_view<CharT, Traits>, CharT, Traits> : std::true_type
{
};

template <typename T>
inline constexpr bool is_narrow_character_v =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

// Writes in blocks from a small stack buffer so that the cost in memory does not grow with the
// count: 600 characters go out as 256, 256 and 88. A count of zero or less writes nothing. These
// are unformatted writes, so the stream's width plays no part.
template <typename Stream> void write_fill(Stream &stream, std::streamsize count, typename Stream::char_type fill)
{
    using char_type = typename Stream::char_type;
    char_type buffer[256];
    std::fill(std::begin(buffer), std::end(buffer), fill);
    while (count > 0)
    {
        std::streamsize const chunk = std::min<std::streamsize>(count, std::size(buffer));
        stream.write(buffer, chunk);
        count -= chunk;
    }
}

template <typename Stream> void write_fill(Stream &stream, std::streamsize count)
{
    write_fill(stream, count, stream.fill());
}

// Unformatted text filled to the stream's width, which is then reset.
template <typename Stream>
void write_padded(Stream &stream, typename Stream::char_type const *text, std::streamsize length)
{
    // stream.write ignores the width, so it is applied by hand here and cleared, as a formatted
    // insertion would do; otherwise it would pad the next insertion as well. Internal adjustment
    // counts as right, with the fill in front: "ab" in a zero-padded width of 5 gives "000ab".
    std::streamsize const width = stream.width();
    stream.width(0);
    bool const left = (stream.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    if (width > length && !left)
        write_fill(stream, width - length);
    stream.write(text, length);
    if (width > length && left)
        write_fill(stream, width - length);
}

// The limit is tested before the character is read, so text without a NUL is safe to measure as
// long as limit characters of it exist. The result is at most limit.
template <typename CharT> std::size_t bounded_length(CharT const *text, std::size_t limit) noexcept
{
    std::size_t length = 0;
    while (length < limit && text[length] != CharT(0))
        ++length;
    return length;
}

// Goes through uintptr_t because an integer of another size cannot be cast to a pointer cleanly;
// on a platform with smaller pointers the high bits are dropped.
inline void const *integer_to_pointer(std::uint64_t value) noexcept
{
    return reinterpret_cast<void const *>(static_cast<std::uintptr_t>(value));
}

// Gives the number of bits to show. own is the width of the argument's type, used when the
// modifier names no integer size, so "%d" prints a 64-bit argument in full without needing "ll".
inline int length_bits(format_flags::length length, int own) noexcept
{
    using l = format_flags::length;
    switch (length)
    {
    case l::character:
        return 8;
    case l::short_integer:
        return 16;
    case l::integer_32:
        return 32;
    case l::long_integer: // the host's long: 64 bits
    case l::long_long_integer:
    case l::integer_maximum:
    case l::size_type:
    case l::pointer_difference:
    case l::integer_64:
        return 64;
    default:
        return own;
    }
}

// Prints an integer when the conversion letter says nothing about integers, as in "%s" given an
// int. A character of the stream's own type prints as a character. Character types foreign to the
// stream print as numbers, since the standard streams delete or lack suitable insertions for them;
// plain char in a wide stream is the exception.
template <typename Stream, typename T> void output_integer_own(Stream &stream, T value)
{
    using char_type = typename Stream::char_type;
    if constexpr (std::is_same_v<T, char>)
        stream << value; // a wide stream widens it through its locale
    else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
    {
        if constexpr (std::is_same_v<char_type, char>)
            stream << value;
        else
            stream << int(value);
    }
    else if constexpr (std::is_same_v<T, wchar_t>)
    {
        if constexpr (std::is_same_v<char_type, wchar_t>)
            stream << value;
        else
            stream << static_cast<std::make_signed_t<wchar_t>>(value);
    }
    else if constexpr (std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>)
        stream << static_cast<std::uint32_t>(value);
    else
        stream << value;
}

// The value has been read with its true type already; the conversion and the length now choose a
// cast, as C would reinterpret it. An int of 300 under "%hhd" is cut to eight bits and prints 44,
// and an int of -1 under "%x" prints ffffffff. Width, fill, base and case are already in the
// stream.
template <typename Stream, typename T> void output_integer(Stream &stream, format_flags const &flags, T value)
{
    using conversion = format_flags::conversion;
    using char_type = typename Stream::char_type;
    switch (flags.get_conversion())
    {
    case conversion::signed_decimal:
        switch (length_bits(flags.get_length(), int(sizeof(T) * CHAR_BIT)))
        {
        case 8:
            // The outer cast to int is needed because streams insert int8_t as a character;
            // without it "%hhd" of 65 would print "A".
            stream << int(static_cast<std::int8_t>(value));
            break;
        case 16:
            stream << int(static_cast<std::int16_t>(value));
            break;
        case 32:
            stream << static_cast<std::int32_t>(value);
            break;
        default:
            stream << static_cast<long long>(static_cast<std::int64_t>(value));
            break;
        }
        break;
    case conversion::unsigned_decimal:
    case conversion::octal:
    case conversion::hexadecimal:
        // Conversion to the unsigned type of the chosen width wraps. Widening a negative value
        // extends its sign, so an int of -1 under "%llx" prints sixteen f digits.
        switch (length_bits(flags.get_length(), int(sizeof(T) * CHAR_BIT)))
        {
        case 8:
            stream << unsigned(static_cast<std::uint8_t>(value));
            break;
        case 16:
            stream << unsigned(static_cast<std::uint16_t>(value));
            break;
        case 32:
            stream << static_cast<std::uint32_t>(value);
            break;
        default:
            stream << static_cast<unsigned long long>(static_cast<std::uint64_t>(value));
            break;
        }
        break;
    case conversion::character:
        // Takes the low bits that fit the stream's character type: 65 prints "A", and in a narrow
        // stream so does 321, which is 256 + 65.
        stream << static_cast<char_type>(value);
        break;
    case conversion::pointer:
        stream << integer_to_pointer(static_cast<std::uint64_t>(value));
        break;
    // String and floating-point letters land here, so "%f" given the int 5 prints "5" and does not
    // reinterpret its bytes.
    default:
        output_integer_own(stream, value);
        break;
    }
}

// A precision beyond what the stream is given: the digits past it are zeros, written by hand
// where the C library puts them (before the exponent, or at the end). A hexadecimal float and
// the general form without "#" print no trailing zeros, so they are unaffected.
template <typename Stream, typename T> void output_extended_floating(Stream &stream, format_flags const &flags, T value)
{
    using char_type = typename Stream::char_type;
    using traits_type = typename Stream::traits_type;
    std::ios_base::fmtflags const field = stream.flags() & std::ios_base::floatfield;
    bool const keeps_zeros = field == std::ios_base::fixed || field == std::ios_base::scientific ||
                             (field == std::ios_base::fmtflags() && (stream.flags() & std::ios_base::showpoint));
    // Infinities and NaN have no digits to extend, and the other excluded forms print no trailing
    // zeros, so the stream's own output is already complete for them.
    if (!keeps_zeros || !std::isfinite(value))
    {
        stream << value;
        return;
    }

    // The number goes into a separate stream first because the extra zeros may belong in the
    // middle of it. Locale, flags and precision are copied so the digits match what the target
    // stream would print; the width stays 0, so no fill is mixed in.
    std::basic_ostringstream<char_type, traits_type> digits;
    digits.imbue(stream.getloc());
    digits.flags(stream.flags());
    digits.fill(stream.fill());
    digits.precision(stream.precision());
    digits << value;
    auto const text = std::move(digits).str();
    // A scientific number is split before its exponent letter. A fixed one contains no such
    // letter, so the split falls at the end and the zeros are simply appended.
    std::size_t split =
        text.find_last_of(std::basic_string<char_type, traits_type>{stream.widen('e'), stream.widen('E')});
    if (split == text.npos)
        split = text.size();

    // the text alone is longer than any width the stream was given
    stream.width(0);
    stream.write(text.data(), std::streamsize(split));
    // stream.precision() is the limited value and the flags hold the requested one. For "%.20000f"
    // the stream has printed 16500 decimals and 3500 zeros are added here.
    write_fill(stream, std::streamsize(flags.get_precision()) - stream.precision(), stream.widen('0'));
    stream.write(text.data() + split, std::streamsize(text.size() - split));
}

// Expects apply to have run with the same flags: up to the limit the stream already holds the
// whole precision and needs no help.
template <typename Stream, typename T> void output_floating(Stream &stream, format_flags const &flags, T value)
{
    if (flags.get_precision() > format_flags::max_stream_precision) [[unlikely]]
        output_extended_floating(stream, flags, value);
    else
        stream << value;
}

// Numeric letters show 0 or 1, with the unsigned cast also serving the floating-point ones. The
// cast matters for "%c" too, where the character with code 0 or 1 is written.
template <typename Stream> void output_boolean(Stream &stream, format_flags const &flags, bool value)
{
    using conversion = format_flags::conversion;
    using char_type = typename Stream::char_type;
    switch (flags.get_conversion())
    {
    case conversion::signed_decimal:
        stream << int(value);
        break;
    case conversion::unsigned_decimal:
    case conversion::octal:
    case conversion::hexadecimal:
    case conversion::scientific_decimal:
    case conversion::fixed_decimal:
    case conversion::floating_decimal:
    case conversion::scientific_hexadecimal:
        stream << unsigned(value);
        break;
    case conversion::character:
        stream << char_type(value);
        break;
    case conversion::pointer:
        stream << integer_to_pointer(value);
        break;
    default:
        if (stream.flags() & std::ios_base::showbase) // the "#" flag
        {
            // Prints the locale's word for the value. The flag is taken off again at once so that
            // it does not linger in the stream's state.
            stream.setf(std::ios_base::boolalpha);
            stream << value;
            stream.unsetf(std::ios_base::boolalpha);
        }
        else
        {
            stream << value;
        }
        break;
    }
}

// "%p" shows the address, and without the cast the stream would print the text. A null pointer
// under any other letter sets badbit, which makes later writes to the stream fail until the state
// is cleared.
template <typename Stream>
void output_character_pointer(Stream &stream, format_flags const &flags, typename Stream::char_type const *value)
{
    using conversion = format_flags::conversion;
    if (flags.get_conversion() == conversion::pointer)
        stream << static_cast<void const *>(value);
    else if (!value)
        stream.setstate(std::ios_base::badbit);
    else if (flags.get_conversion() == conversion::string && flags.get_precision() >= 0)
        write_padded(stream, value, std::streamsize(bounded_length(value, std::size_t(flags.get_precision()))));
    else
        stream << value;
}

// The precision shortens the text, "%.3s" of "abcdef" giving "abc"; one at or beyond the size
// changes nothing. The size ends the text, so embedded NULs are printed. Both branches honour the
// width, the first through write_padded and the second through the insertion itself.
template <typename Stream>
void output_string(Stream &stream, format_flags const &flags,
                   std::basic_string_view<typename Stream::char_type, typename Stream::traits_type> value)
{
    if (flags.get_precision() >= 0 && std::size_t(flags.get_precision()) < value.size())
        write_padded(stream, value.data(), flags.get_precision());
    else
        stream << value;
}

// Used for arrays whose bound is known, so unlike a pointer they need no NUL: a char[8] filled
// completely prints all eight characters, and one holding "abc" prints three.
template <typename Stream>
void output_character_array(Stream &stream, format_flags const &flags, typename Stream::char_type const *value,
                            std::size_t bound)
{
    using conversion = format_flags::conversion;
    using char_type = typename Stream::char_type;
    using traits_type = typename Stream::traits_type;
    if (flags.get_conversion() == conversion::string)
    {
        // The smaller of the bound and the precision wins. A missing precision is negative and
        // leaves the bound in force.
        std::size_t limit = bound;
        if (flags.get_precision() >= 0 && std::size_t(flags.get_precision()) <= bound)
            limit = std::size_t(flags.get_precision());
        write_padded(stream, value, std::streamsize(bounded_length(value, limit)));
    }
    else if (flags.get_conversion() == conversion::pointer)
    {
        stream << static_cast<void const *>(value);
    }
    else
    {
        stream << std::basic_string_view<char_type, traits_type>(value, bounded_length(value, bound));
    }
}

// Narrow text in a wide stream, widened through the stream's locale and inserted as a string.
template <typename Stream> void output_widened(Stream &stream, char const *text, std::size_t length)
{
    using char_type = typename Stream::char_type;
    using traits_type = typename Stream::traits_type;
    // The buffer gets its full length first because widen writes one output character for each
    // input character into existing storage. Inserting the result as one string lets the stream
    // pad it to the width.
    std::basic_string<char_type, traits_type> wide(length, char_type());
    std::use_facet<std::ctype<char_type>>(stream.getloc()).widen(text, text + length, wide.data());
    stream << wide;
}

// Takes what output_argument has not claimed: foreign pointers and arrays, nullptr, enums and
// class types. The order of the branches matters, since an array or pointer would also satisfy the
// general insertion test further down and could print as something else.
template <typename Stream, typename T> void output_other(Stream &stream, T const &value)
{
    using char_type = typename Stream::char_type;
    if constexpr (std::is_pointer_v<T>)
    {
        using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (!std::is_same_v<char_type, char> && std::is_same_v<pointee, char>)
            stream << value; // the stream's own widening insertion; a null pointer sets badbit
        else
            stream << reinterpret_cast<void const *>(reinterpret_cast<std::uintptr_t>(value));
    }
    else if constexpr (std::is_bounded_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char> &&
                       !std::is_same_v<char_type, char>)
    {
        output_widened(stream, value, bounded_length(value, std::extent_v<T>));
    }
    else if constexpr (std::is_unbounded_array_v<T> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char> &&
                       !std::is_same_v<char_type, char>)
    {
        // With no known bound the array is treated as a pointer to text that ends in a NUL.
        stream << static_cast<char const *>(value);
    }
    else if constexpr (std::is_array_v<T>)
    {
        // An array of anything other than text prints as the address of its first element.
        stream << reinterpret_cast<void const *>(reinterpret_cast<std::uintptr_t>(&value[0]));
    }
    else if constexpr (std::is_null_pointer_v<T>)
    {
        stream << static_cast<void const *>(nullptr);
    }
    else if constexpr (requires(Stream & s, T const &v) { s << v; })
    {
        // Uses the type's own insertion operator, which sees the width, fill and flags set by
        // apply but is not told the conversion letter. Unscoped enums also arrive here through
        // their implicit conversion to an integer.
        stream << value;
    }
    else if constexpr (std::is_enum_v<T>)
    {
        // Scoped enums have no implicit conversion. The unary plus promotes small underlying types
        // to int, so a value of 65 in an enum based on unsigned char prints "65" and not "A".
        stream << +static_cast<std::underlying_type_t<T>>(value);
    }
    else
    {
        // The condition is false for any T that gets here, but it names T so that the assertion
        // fires only when such a type is actually used.
        static_assert(std::is_pointer_v<T>, "format argument type cannot be written to this stream");
    }
}

// Selects the printer from the static type alone. bool is tested before the integers because it is
// an integral type itself, and float is widened to double as in a C variable argument list.
// Pointers and strings must match the stream's character type exactly; the rest go to
// output_other. A new type with its own rules needs its branch ahead of that fallback.
template <typename Stream, typename T> void output_argument(Stream &stream, format_flags const &flags, T const &value)
{
    using char_type = typename Stream::char_type;
    using traits_type = typename Stream::traits_type;
    if constexpr (std::is_same_v<T, bool>)
        output_boolean(stream, flags, value);
    else if constexpr (std::is_integral_v<T>)
        output_integer(stream, flags, value);
    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        output_floating(stream, flags, static_cast<double>(value));
    else if constexpr (std::is_same_v<T, long double>)
        output_floating(stream, flags, value);
    else if constexpr (std::is_same_v<T, char_type *> || std::is_same_v<T, char_type const *>)
        output_character_pointer(stream, flags, value);
    else if constexpr (is_string_of<T, char_type, traits_type>::value)
        output_string(stream, flags, std::basic_string_view<char_type, traits_type>(value));
    else if constexpr (std::is_bounded_array_v<T> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char_type>)
        output_character_array(stream, flags, value, std::extent_v<T>);
    else if constexpr (std::is_unbounded_array_v<T> &&
                       std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char_type>)
        stream << static_cast<char_type const *>(value);
    else
        output_other(stream, value);
}

// Recovers the type that the constructor of format_argument erased. The cast is valid because that
// constructor stored the address of a T and the pointer to this instantiation together.
template <typename Stream>
template <typename T>
void format_argument<Stream>::static_output(Stream &stream, format_flags const &flags, void const *value)
{
    output_argument<Stream, T>(stream, flags, *static_cast<T const *>(value));
}

// Supplies the value of a "*" width or precision. Returning false, as for strings and pointers,
// makes format_into ignore the "*" and leave the field as if none had been given.
template <typename Stream>
template <typename T>
bool format_argument<Stream>::static_make_integer(void const *value, int &result)
{
    T const &v = *static_cast<T const *>(value);
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
    {
        result = static_cast<int>(v); // the low 32 bits of wider values
        return true;
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        // truncated toward zero; out-of-range values saturate instead of being undefined
        if (std::isnan(v))
            return false;
        // Both limits are chosen so that any value between them truncates to a valid int:
        // 2147483647.5 is below the first and becomes 2147483647. The comparison comes before the
        // cast because converting an out-of-range value is undefined.
        if (v >= T(2147483648.0))
            result = INT_MAX;
        else if (v <= T(-2147483649.0))
            result = INT_MIN;
        else
            result = static_cast<int>(v);
        return true;
    }
    else if constexpr (std::is_class_v<T> && std::is_constructible_v<int, T const &>)
    {
        result = static_cast<int>(v);
        return true;
    }
    else
    {
        return false;
    }
}

// "%n" never stores: formats may come from translation catalogues.
template <typename Stream>
template <typename T>
void format_argument<Stream>::static_store_integer(void const *, std::streamoff)
{
}

// Either strerror_r: the GNU one returns the text, the POSIX one fills the buffer.
inline char const *error_text(char const *result, char const *) noexcept
{
    return result;
}
// Overload resolution on the return type of strerror_r picks the right version at compile time. A
// failure yields null here, which the "%m" branch turns into badbit.
inline char const *error_text(int result, char const *buffer) noexcept
{
    return result == 0 ? buffer : nullptr;
}

// A stream of the pack's own type writing into a string, with the formatting state of another.
template <typename Base> class field_stream
{
public:
    using char_type = typename Base::char_type;
    using traits_type = typename Base::traits_type;
    using string_type = std::basic_string<char_type, traits_type>;

    // Gives an argument the same static stream type it was bound for while its output is collected
    // in a string. The width is left at 0, for the caller to set.
    explicit field_stream(Base const &model) : m_stream(make())
    {
        // A string stream type hides rdbuf with a version that returns its own buffer, so the one
        // in basic_ios is named explicitly to redirect the output into m_buffer. For a stream
        // already built on m_buffer this changes nothing.
        m_stream.std::template basic_ios<char_type, traits_type>::rdbuf(&m_buffer);
        m_stream.imbue(model.getloc());
        m_stream.flags(model.flags());
        m_stream.fill(model.fill());
        m_stream.precision(model.precision());
        m_stream.width(0);
    }

    Base &stream() noexcept { return m_stream; }
    string_type text() const { return m_buffer.str(); }

private:
    // std::ostream has no default constructor and std::ostringstream takes no buffer, so the form
    // that compiles is chosen. The returned object is constructed directly in m_stream, which is
    // needed since std::ostream cannot be moved publicly. It runs while m_stream is still being
    // built and may touch only m_buffer.
    Base make()
    {
        if constexpr (std::is_constructible_v<Base, std::basic_streambuf<char_type, traits_type> *>)
            return Base(&m_buffer);
        else
            return Base();
    }

    // Has to stay declared before m_stream: members are constructed in this order, and make hands
    // the buffer's address to the stream. It is also destroyed after the stream that uses it.
    std::basic_stringbuf<char_type, traits_type> m_buffer;
    Base m_stream;
};

// A field wider than the stream is given: the text is formatted unpadded, and the stream
// library itself shows where its fill goes (after a sign or "0x" when "0" pads a number, before
// or after the text otherwise) when asked for a field one character wider than the text. The
// fill is then written by hand in chunks, so no buffer is as large as the field.
template <typename Base, typename Print>
void write_wide_field(Base &stream, format_flags const &flags, Print const &print)
{
    using char_type = typename Base::char_type;
    // Formats into a fresh field and returns the text. apply would set the clamped width, so the
    // wanted one is put in afterwards. An error in the temporary stream is carried over to the
    // real one, which then rejects the writes that follow, as if the argument had failed there
    // directly. It can run up to three times for one field, so print must give the same text each
    // time.
    auto const format = [&](format_flags const &with, std::streamsize width)
    {
        field_stream<Base> field(stream);
        with.apply(field.stream());
        field.stream().width(width);
        print(field.stream(), with);
        if (field.stream().rdstate() & (std::ios_base::badbit | std::ios_base::failbit))
            stream.setstate(field.stream().rdstate() & (std::ios_base::badbit | std::ios_base::failbit));
        return field.text();
    };

    // apply has left the clamped width on the stream; it must not pad anything here, because the
    // whole padding is written by hand.
    stream.width(0);
    auto const text = format(flags, 0);
    std::streamsize const width = std::streamsize(flags.get_field_width());
    // The text fills the field by itself. Past this test width - text.size() is positive.
    if (width <= std::streamsize(text.size()))
    {
        stream.write(text.data(), std::streamsize(text.size()));
        return;
    }

    // the probe keeps its precision within the stream's, so its own text stays small
    format_flags probe_flags = flags;
    if (flags.get_precision() > format_flags::max_stream_precision)
        probe_flags.set_precision(int(format_flags::max_stream_precision));
    auto const probe_text = flags.get_precision() > format_flags::max_stream_precision ? format(probe_flags, 0) : text;
    // For "%05000d" with -42 the text is "-42" and the probe, one character wider, is "-042". They
    // first differ at index 1, where the probe holds the fill "0".
    auto const probed = format(probe_flags, std::streamsize(probe_text.size()) + 1);
    if (probed.size() != probe_text.size() + 1)
    {
        stream.write(text.data(), std::streamsize(text.size())); // this argument takes no padding
        return;
    }
    std::size_t split = 0;
    // If the text begins with characters equal to the fill, the split falls after them, which
    // gives the same output because the added characters are identical.
    while (split < probe_text.size() && probed[split] == probe_text[split])
        ++split;
    char_type const fill = probed[split];
    // No difference within the text means the fill comes after it, as with left alignment. The end
    // is then that of the full text, which can be longer than the shortened probe text. A split
    // inside the text falls at its front, where both agree.
    if (split == probe_text.size())
        split = text.size();
    // Continuing the example, this writes "-", then 4997 zeros, then "42", 5000 characters in all.
    stream.write(text.data(), std::streamsize(split));
    write_fill(stream, width - std::streamsize(text.size()), fill);
    stream.write(text.data() + split, std::streamsize(text.size() - split));
}

// Without measure the count is not wanted and the stream's position is never asked.
template <typename Base>
typename Base::off_type format_into(Base &stream, format_argument_pack<Base> const &args, bool measure)
{
    using pack_type = format_argument_pack<Base>;
    using char_type = typename pack_type::char_type;
    using off_type = typename Base::off_type;
    using conversion = format_flags::conversion;

    int const saved_errno = errno; // before tellp(), which may fail and set it
    off_type const begin = measure ? off_type(stream.tellp()) : off_type(-1);
    // Covers the whole call, so each specification may overwrite the formatting state freely and
    // the caller gets its own back even if an argument throws.
    stream_preserver<Base> const preserver(stream);

    // Runs through the whole format: parse_format advances it, and each specification continues
    // where the one before stopped.
    int next_position = 1;
    // start marks the first character not yet written and it the reading position. Whatever lies
    // between them is literal text still owed to the stream; a specification counts as handled
    // once start is moved up to it.
    typename pack_type::iterator start = args.format_begin();
    typename pack_type::iterator it = start;
    for (;;)
    {
        while (!args.format_at_end(it) && *it != char_type('%'))
            ++it;
        if (it != start)
        {
            // An unformatted write, so a width left over from an argument that ignored it does not
            // pad literal text.
            stream.write(start, it - start);
            start = it;
        }
        if (args.format_at_end(it))
            break;

        // a rejected specification stays pending and is written with the literal run after it
        format_flags flags;
        int argument_position, width_position, precision_position;
        if (!format_helper<pack_type>::parse_format(args, it, flags, next_position, argument_position, width_position,
                                                    precision_position))
            continue;

        int value;
        // The test for a positive position excludes both -1, meaning no "*", and an explicit 0. A
        // position without a matching argument, or an argument with no integer value, leaves the
        // specification without that width.
        if (width_position > 0 && std::size_t(width_position) <= args.argument_count() &&
            args[width_position - 1].make_integer(value))
            flags.set_field_width(value);
        // Fetched after the width but before apply, since both can change zero padding and
        // alignment and the stream must see the final state.
        if (precision_position > 0 && std::size_t(precision_position) <= args.argument_count() &&
            args[precision_position - 1].make_integer(value))
            flags.set_precision(value);
        flags.apply(stream);
        // Uses the width in the flags, because the one in the stream has already been cut to the
        // limit.
        bool const wide_field = flags.get_field_width() > std::uint32_t(format_flags::max_stream_field);

        switch (flags.get_conversion())
        {
        case conversion::percent:
            if (stream.width() == 0)
            {
                // it is just past the second "%", so start falls on that character. The scan goes
                // on from it, so this "%" is not parsed again, and "50%%!" writes "50" and then
                // "%!".
                start = it - 1; // a plain "%%" joins the literal run after it
            }
            else
            {
                auto const print = [](Base &out, format_flags const &) { out << char_type('%'); };
                if (wide_field) [[unlikely]]
                    write_wide_field(stream, flags, print);
                else
                    print(stream, flags);
                start = it;
            }
            break;
        case conversion::strerror:
        {
            char buffer[256];
            // Uses the error number saved on entry, because the output done so far may have
            // changed errno.
            char const *const message = error_text(::strerror_r(saved_errno, buffer, sizeof(buffer)), buffer);
            auto const print = [message](Base &out, format_flags const &)
            {
                if (message)
                    out << message; // a wide stream widens it through its locale
                else
                    out.setstate(std::ios_base::badbit);
            };
            if (wide_field) [[unlikely]]
                write_wide_field(stream, flags, print);
            else
                print(stream, flags);
            start = it;
            break;
        }
        default:
            // With no such argument start is left on the "%", so the specification appears as
            // written: "%s" without arguments prints "%s".
            if (argument_position > 0 && std::size_t(argument_position) <= args.argument_count())
            {
                auto const &argument = args[argument_position - 1];
                if (flags.get_conversion() == conversion::tell)
                {
                    off_type const now = off_type(stream.tellp());
                    argument.store_integer((begin < 0 || now < 0) ? off_type(-1) : now - begin);
                }
                else if (wide_field) [[unlikely]]
                {
                    // Passes the lambda the flags chosen by write_wide_field, not the outer ones,
                    // because the probe may run with a reduced precision.
                    write_wide_field(stream, flags,
                                     [&argument](Base &out, format_flags const &with) { argument.output(out, with); });
                }
                else
                {
                    argument.output(stream, flags);
                }
                start = it;
            }
            break;
        }
    }

    if (!measure)
        return off_type(-1);
    // Compared with the position on entry, so text already in the stream does not count. tellp
    // gives -1 on a failed stream, which covers errors raised by any argument.
    off_type const end = off_type(stream.tellp());
    return (begin < 0 || end < 0) ? off_type(-1) : end - begin;
}

// The engine: writes the pack into the stream, returning the characters added, or -1 when the
// stream cannot report its position or has failed.
template <typename Stream, typename Base>
typename Stream::off_type stream_format(Stream &str, format_argument_pack<Base> const &args)
{
    // The records call functions taking a Base reference, so a derived stream is formatted as its
    // Base. A pack bound for std::ostream can therefore be written into any narrow output stream
    // derived from it.
    static_assert(std::is_base_of_v<Base, Stream>, "a pack can only be written into the stream type it was bound for");
    return format_into<Base>(str, args, true);
}

// Defined in strformat.cpp, so callers of string_format compile just the binding of their
// arguments. The versions without a locale use the global C++ locale in force at the time of the
// call.
std::string string_format_pack(format_argument_pack<std::ostringstream> const &args);
std::string string_format_pack(std::locale const &locale, format_argument_pack<std::ostringstream> const &args);
std::wstring string_format_pack(format_argument_pack<std::wostringstream> const &args);
std::wstring string_format_pack(std::locale const &locale, format_argument_pack<std::wostringstream> const &args);

} // namespace detail

// A new string holding the formatted text.
template <typename Format, typename... Params>
requires detail::format_string<Format, char>
inline std::string string_format(Format const &fmt, Params const &...args)
{
    // The pack is a temporary that lives until the end of this expression, which is long enough
    // because the callee returns a finished string.
    return detail::string_format_pack(detail::bind_format_arguments<std::ostringstream>(fmt, args...));
}

// The same with a locale imbued first (numbers in the classic locale for files, for example).
template <typename Format, typename... Params>
requires detail::format_string<Format, char>
inline std::string string_format(std::locale const &locale, Format const &fmt, Params const &...args)
{
    return detail::string_format_pack(locale, detail::bind_format_arguments<std::ostringstream>(fmt, args...));
}

// The wide versions are chosen by the character type of the format, not by the arguments.
template <typename Format, typename... Params>
requires detail::format_string<Format, wchar_t>
inline std::wstring string_format(Format const &fmt, Params const &...args)
{
    return detail::string_format_pack(detail::bind_format_arguments<std::wostringstream>(fmt, args...));
}

// As with the narrow version, the locale governs digits and separators and also the widening of
// narrow text arguments.
template <typename Format, typename... Params>
requires detail::format_string<Format, wchar_t>
inline std::wstring string_format(std::locale const &locale, Format const &fmt, Params const &...args)
{
    return detail::string_format_pack(locale, detail::bind_format_arguments<std::wostringstream>(fmt, args...));
}

// A string made from an already bound argument list.
std::string string_format(detail::format_argument_pack<std::ostream> const &args);
// These take packs bound for the plain base streams, the form a function receives when it accepts
// an argument list meant for any stream.
std::wstring string_format(detail::format_argument_pack<std::wostream> const &args);

// Formats into an existing stream; returns the characters written, or -1.
template <typename Stream, typename Format, typename... Params>
requires detail::format_string<Format, typename Stream::char_type>
inline typename Stream::off_type stream_format(Stream &stream, Format const &fmt, Params const &...args)
{
    // Binds for the exact type of the stream, so Base and Stream are the same in the engine. A
    // stream type outside the lists below works too, but its engine is then instantiated in the
    // calling code.
    return detail::stream_format(stream, detail::bind_format_arguments<Stream>(fmt, args...));
}

// Forwards a ready pack under the public name. Base may be a base class of Stream, and the stream
// is then formatted through that base.
template <typename Stream, typename Base>
inline typename Stream::off_type stream_format(Stream &stream, detail::format_argument_pack<Base> const &args)
{
    return detail::stream_format(stream, args);
}

// What the library builds once, so that callers do not instantiate it again.

#define ZELK_STRFORMAT_INTEGER_TYPES(X, S)                                                                             \
    X(S, char)                                                                                                         \
    X(S, signed char)                                                                                                  \
    X(S, unsigned char)                                                                                                \
    X(S, short)                                                                                                        \
    X(S, unsigned short)                                                                                               \
    X(S, int)                                                                                                          \
    X(S, unsigned int)                                                                                                 \
    X(S, long)                                                                                                         \
    X(S, unsigned long)                                                                                                \
    X(S, long long)                                                                                                    \
    X(S, unsigned long long)

// X is called once per type with the stream passed along. The header expands these lists into
// extern declarations and strformat.cpp expands the same lists into definitions, so a type added
// here reaches both. Types not listed still format; they are instantiated where they are used.
#define ZELK_STRFORMAT_NARROW_TYPES(X, S)                                                                              \
    ZELK_STRFORMAT_INTEGER_TYPES(X, S)                                                                                 \
    X(S, char *)                                                                                                       \
    X(S, char const *)                                                                                                 \
    X(S, std::string)                                                                                                  \
    X(S, std::string_view)

// Adds wchar_t and the wide strings to the integers. Narrow strings are absent, so a wide format
// that prints them instantiates the widening code in its own translation unit.
#define ZELK_STRFORMAT_WIDE_TYPES(X, S)                                                                                \
    ZELK_STRFORMAT_INTEGER_TYPES(X, S)                                                                                 \
    X(S, wchar_t)                                                                                                      \
    X(S, wchar_t *)                                                                                                    \
    X(S, wchar_t const *)                                                                                              \
    X(S, std::wstring)                                                                                                 \
    X(S, std::wstring_view)

// A stream added here gets its argument functions and engine built once. Its stream_format
// instantiations come from the pairs list, which needs matching entries of its own.
#define ZELK_STRFORMAT_NARROW_STREAMS(X)                                                                               \
    X(std::ostream)                                                                                                    \
    X(std::iostream)                                                                                                   \
    X(std::ostringstream)                                                                                              \
    X(std::stringstream)                                                                                               \
    X(util::ovectorstream)                                                                                             \
    X(util::vectorstream)

// Mirrors the narrow list for wchar_t streams, with the same link to the pairs list.
#define ZELK_STRFORMAT_WIDE_STREAMS(X)                                                                                 \
    X(std::wostream)                                                                                                   \
    X(std::wiostream)                                                                                                  \
    X(std::wostringstream)                                                                                             \
    X(std::wstringstream)                                                                                              \
    X(util::wovectorstream)                                                                                            \
    X(util::wvectorstream)

// Each entry is a stream followed by the type its pack is bound for, which must be the same class
// or a base of it, or the static_assert in stream_format fails.
#define ZELK_STRFORMAT_PAIRS(X)                                                                                        \
    X(std::ostream, std::ostream)                                                                                      \
    X(std::iostream, std::ostream)                                                                                     \
    X(std::iostream, std::iostream)                                                                                    \
    X(std::ostringstream, std::ostream)                                                                                \
    X(std::ostringstream, std::ostringstream)                                                                          \
    X(std::stringstream, std::ostream)                                                                                 \
    X(std::stringstream, std::iostream)                                                                                \
    X(std::stringstream, std::stringstream)                                                                            \
    X(util::ovectorstream, std::ostream)                                                                               \
    X(util::ovectorstream, util::ovectorstream)                                                                        \
    X(util::vectorstream, std::ostream)                                                                                \
    X(util::vectorstream, std::iostream)                                                                               \
    X(util::vectorstream, util::vectorstream)                                                                          \
    X(std::wostream, std::wostream)                                                                                    \
    X(std::wiostream, std::wostream)                                                                                   \
    X(std::wiostream, std::wiostream)                                                                                  \
    X(std::wostringstream, std::wostream)                                                                              \
    X(std::wostringstream, std::wostringstream)                                                                        \
    X(std::wstringstream, std::wostream)                                                                               \
    X(std::wstringstream, std::wiostream)                                                                              \
    X(std::wstringstream, std::wstringstream)                                                                          \
    X(util::wovectorstream, std::wostream)                                                                             \
    X(util::wovectorstream, util::wovectorstream)                                                                      \
    X(util::wvectorstream, std::wostream)                                                                              \
    X(util::wvectorstream, std::wiostream)                                                                             \
    X(util::wvectorstream, util::wvectorstream)

// PREFIX is extern in the header and empty in strformat.cpp, which turns the same text into a
// declaration or a definition. The member templates need this list of their own because
// instantiating the class format_argument<S> does not instantiate its member templates.
#define ZELK_STRFORMAT_ARGUMENT(PREFIX, S, T)                                                                          \
    PREFIX template void format_argument<S>::static_output<T>(S &, format_flags const &, void const *);                \
    PREFIX template bool format_argument<S>::static_make_integer<T>(void const *, int &);                              \
    PREFIX template void format_argument<S>::static_store_integer<T>(void const *, std::streamoff);

// Covers the parts that depend on the stream alone, including the parser, whose template argument
// is the pack type.
#define ZELK_STRFORMAT_STREAM(PREFIX, S)                                                                               \
    PREFIX template void format_flags::apply<S>(S &) const;                                                            \
    PREFIX template class format_argument<S>;                                                                          \
    PREFIX template class format_argument_pack<S>;                                                                     \
    PREFIX template class format_helper<format_argument_pack<S>>;

// Instantiates the thin stream_format wrapper for one pair; the work itself is in format_into,
// which depends on B alone and comes from the engine macro.
#define ZELK_STRFORMAT_PAIR(PREFIX, S, B)                                                                              \
    PREFIX template S::off_type stream_format<S, B>(S &, format_argument_pack<B> const &);

// Kept per base type, so all streams formatted through one base share a single copy of the
// formatting loop.
#define ZELK_STRFORMAT_ENGINE(PREFIX, S)                                                                               \
    PREFIX template S::off_type format_into<S>(S &, format_argument_pack<S> const &, bool);

namespace detail
{

// These helpers fix PREFIX to extern. They are removed after use, while the lists and the macros
// taking PREFIX stay defined because strformat.cpp expands them again.
#define ZELK_STRFORMAT_EXTERN_ARGUMENT(S, T) ZELK_STRFORMAT_ARGUMENT(extern, S, T)
#define ZELK_STRFORMAT_EXTERN_NARROW(S)                                                                                \
    ZELK_STRFORMAT_STREAM(extern, S)                                                                                   \
    ZELK_STRFORMAT_ENGINE(extern, S)                                                                                   \
    ZELK_STRFORMAT_NARROW_TYPES(ZELK_STRFORMAT_EXTERN_ARGUMENT, S)
#define ZELK_STRFORMAT_EXTERN_WIDE(S)                                                                                  \
    ZELK_STRFORMAT_STREAM(extern, S)                                                                                   \
    ZELK_STRFORMAT_ENGINE(extern, S)                                                                                   \
    ZELK_STRFORMAT_WIDE_TYPES(ZELK_STRFORMAT_EXTERN_ARGUMENT, S)
#define ZELK_STRFORMAT_EXTERN_PAIR(S, B) ZELK_STRFORMAT_PAIR(extern, S, B)

// From here on a translation unit that includes this header relies on the definitions in
// strformat.cpp for the listed combinations, so the program must link that file. The declarations
// come after all the templates they name, since those have to be declared first.
ZELK_STRFORMAT_NARROW_STREAMS(ZELK_STRFORMAT_EXTERN_NARROW)
ZELK_STRFORMAT_WIDE_STREAMS(ZELK_STRFORMAT_EXTERN_WIDE)
ZELK_STRFORMAT_PAIRS(ZELK_STRFORMAT_EXTERN_PAIR)

#undef ZELK_STRFORMAT_EXTERN_ARGUMENT
#undef ZELK_STRFORMAT_EXTERN_NARROW
#undef ZELK_STRFORMAT_EXTERN_WIDE
#undef ZELK_STRFORMAT_EXTERN_PAIR

} // namespace detail

} // namespace util

#endif
