// Text built in a fixed buffer without allocating, locking or consulting the locale, for code
// that runs inside signal handlers.
#ifndef ZELK_OSD_SDL_FIXEDTEXT_H
#define ZELK_OSD_SDL_FIXEDTEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// Appends past the capacity are cut off; the text is always NUL-terminated.
template <std::size_t Capacity> class fixed_text
{
    static_assert(Capacity > 1);

public:
    void clear() noexcept
    {
        m_length = 0;
        m_text[0] = '\0';
    }

    char const *c_str() const noexcept { return m_text; }
    std::size_t size() const noexcept { return m_length; }
    std::string_view view() const noexcept { return std::string_view(m_text, m_length); }
    // Space left before the text is cut.
    std::size_t room() const noexcept { return Capacity - 1 - m_length; }

    fixed_text &append(std::string_view text) noexcept
    {
        for (char const c : text)
        {
            if (m_length == Capacity - 1)
                break;
            m_text[m_length++] = c;
        }
        m_text[m_length] = '\0';
        return *this;
    }

    fixed_text &append(char const *text) noexcept { return text ? append(std::string_view(text)) : *this; }

    fixed_text &append(char c) noexcept { return append(std::string_view(&c, 1)); }

    // Lower-case hexadecimal, at least `digits` digits.
    fixed_text &append_hex(std::uint64_t value, int digits = 1) noexcept
    {
        char reversed[16];
        int count = 0;
        do
        {
            reversed[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        for (int pad = digits - count; pad > 0; --pad)
            append('0');
        while (count > 0)
            append(reversed[--count]);
        return *this;
    }

    fixed_text &append_decimal(long long value) noexcept
    {
        unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        if (value < 0)
            append('-');
        char reversed[20];
        int count = 0;
        do
        {
            reversed[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0)
            append(reversed[--count]);
        return *this;
    }

    // A pointer as the format engine prints %p: "0" for null, otherwise "0x" and lower-case hex.
    fixed_text &append_pointer(std::uintptr_t value) noexcept
    {
        if (value == 0)
            return append('0');
        return append("0x").append_hex(value);
    }

private:
    char m_text[Capacity] = {};
    std::size_t m_length = 0;
};

#endif
