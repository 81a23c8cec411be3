// Drives an RTC9701's serial lines bit by bit, most significant bit first: straight through
// the device's line operations, or through an output port that carries them. The lines are
// functions, so this header needs no device library.
#ifndef ZELK_TESTS_SUPPORT_RTCBANG_H
#define ZELK_TESTS_SUPPORT_RTCBANG_H

#include <cstdint>
#include <functional>
#include <utility>

namespace zelk::test
{

class rtc_bitbang
{
public:
    struct lines
    {
        std::function<void(int)> data;
        std::function<void(int)> clock;
        std::function<void(int)> reset; // the chip-select line: 1 holds the chip in reset
        std::function<int()> out;
    };

    explicit rtc_bitbang(lines l) : m_lines(std::move(l)) {}

    // Resets the serial interface and releases it: a new selection.
    void select()
    {
        m_lines.reset(1);
        m_lines.reset(0);
    }
    void deselect() { m_lines.reset(1); }

    // One rising edge (and back) with the data line at `bit`.
    void edge(int bit)
    {
        m_lines.data(bit);
        m_lines.clock(1);
        m_lines.clock(0);
    }
    void send(std::uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            edge(int((bits >> i) & 1));
    }
    // Samples the data-out line, then clocks, `count` times.
    std::uint32_t receive(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
        {
            value = (value << 1) | std::uint32_t(m_lines.out() & 1);
            edge(0);
        }
        return value;
    }
    int out() const { return m_lines.out(); }

    // Whole transactions, each in a selection of its own. The EEPROM's word number sits in bits
    // 8 to 1 of its 12 address bits.
    std::uint8_t clock_read(unsigned reg) { return std::uint8_t(read_cycle(0x8, reg, 4, 8)); }
    void clock_write(unsigned reg, std::uint8_t value) { write_cycle(0x0, reg, 4, value, 8); }
    std::uint16_t eeprom_read(unsigned word) { return std::uint16_t(read_cycle(0xa, word << 1, 12, 16)); }
    void eeprom_write(unsigned word, std::uint16_t value) { write_cycle(0x2, word << 1, 12, value, 16); }

private:
    std::uint32_t read_cycle(unsigned command, unsigned address, int address_bits, int data_bits)
    {
        select();
        send(command, 4);
        send(address, address_bits);
        std::uint32_t const value = receive(data_bits);
        deselect();
        return value;
    }
    void write_cycle(unsigned command, unsigned address, int address_bits, std::uint32_t value, int data_bits)
    {
        select();
        send(command, 4);
        send(address, address_bits);
        send(value, data_bits);
        deselect();
    }

    lines m_lines;
};

} // namespace zelk::test

#endif
