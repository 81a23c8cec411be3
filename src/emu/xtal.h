// Crystal oscillator frequencies. A clock written as a crystal times or divided by a factor
// keeps the crystal it came from, so that a configuration naming a crystal that does not exist
// (usually a typo) is caught while it is built.
#ifndef ZELK_EMU_XTAL_H
#define ZELK_EMU_XTAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class XTAL
{
public:
    static constexpr std::size_t known_count = 433;

    // Frequencies in Hz of the crystals in common use: whole numbers, strictly ascending.
    static std::array<double, known_count> const known_xtals;

    constexpr explicit XTAL(double base_clock) noexcept : m_base_clock(base_clock), m_current_clock(base_clock) {}

    constexpr double base() const noexcept { return m_base_clock; }
    constexpr double dvalue() const noexcept { return m_current_clock; }

    // The current frequency as a device clock. The 0.001 lets a divided crystal that lands a
    // rounding error below a whole number count as that number. A frequency that does not fit a
    // clock (negative, not finite, 2^32 Hz or more) is a configuration error.
    constexpr std::uint32_t value() const
    {
        double const clock = m_current_clock + 0.001;
        if (!(clock >= 0.0 && clock < 4294967296.0))
            out_of_range(m_current_clock);
        return std::uint32_t(clock);
    }

    template <typename T>
    requires std::is_arithmetic_v<T>
    constexpr XTAL operator*(T mult) const noexcept { return XTAL(m_base_clock, m_current_clock * double(mult)); }

    template <typename T>
    requires std::is_arithmetic_v<T>
    constexpr XTAL operator/(T div) const noexcept { return XTAL(m_base_clock, m_current_clock / double(div)); }

    template <typename T>
    requires std::is_arithmetic_v<T>
    friend constexpr XTAL operator*(T mult, XTAL const &xtal) noexcept { return xtal * mult; }

    // Checks the base crystal; an unknown one throws emu_fatalerror naming the context.
    void validate(char const *context) const;
    void validate(std::string const &context) const;

    // True when value is a known crystal; otherwise records its known neighbours.
    static bool validate(double value);

    // Throws emu_fatalerror for value with the nearest known crystals as suggestions.
    [[noreturn]] static void fail(double value, std::string const &context);

    // This thread's last value that validated (-1 before any) and the known values either side
    // of its last value that did not (0 where there is none).
    static double last_correct() noexcept;
    static double error_low() noexcept;
    static double error_high() noexcept;

private:
    constexpr XTAL(double base_clock, double current_clock) noexcept
        : m_base_clock(base_clock), m_current_clock(current_clock)
    {
    }

    [[noreturn]] static void out_of_range(double clock);

    // Per thread: configurations are built on several threads at once.
    static thread_local double last_correct_value;
    static thread_local double xtal_error_low;
    static thread_local double xtal_error_high;

    double m_base_clock;
    double m_current_clock;
};

#endif
