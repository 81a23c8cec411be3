// Epson RTC-9701-JE: a BCD real-time clock and a 256-word EEPROM behind three serial lines
// (data in, clock, chip select held high for reset) and one data-out line. Each rising clock
// edge while selected shifts one bit in, most significant first: a 4-bit command, then an
// address and data. The clock starts from the machine's base time in local time and ticks
// once per period of clock / 32,768 Hz; the EEPROM is the NVRAM file, 512 bytes little-endian.
//
// Every value a state file may hold is safe: shifts and indexes are checked before use.
#ifndef ZELK_DEVICES_MACHINE_RTC9701_RTC9701_H
#define ZELK_DEVICES_MACHINE_RTC9701_RTC9701_H

#include "emu/device.h"
#include "emu/dinvram.h"

class emu_timer;

DECLARE_DEVICE_TYPE(RTC9701, rtc9701_device)

class rtc9701_device : public device_t, public device_nvram_interface
{
public:
    enum rtc_state_t : u8
    {
        STATE_COMMAND = 0,
        STATE_CLOCK_READ = 1,
        STATE_CLOCK_WRITE = 2,
        STATE_EEPROM_READ = 3,
        STATE_EEPROM_WRITE = 4,
        STATE_WRITE_ENABLE = 5
    };

    // BCD, but wday, which is one-hot (bit 0 Sunday).
    struct rtc_regs_t
    {
        u8 sec = 0;
        u8 min = 0;
        u8 hour = 0;
        u8 day = 0;
        u8 wday = 0;
        u8 month = 0;
        u8 year = 0;
    };

    rtc9701_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    void write_bit(int level);
    // A level of 1 is a rising edge; ignored while held in reset.
    void set_clock_line(int level);
    // Non-zero holds the serial interface in reset; an unfinished write is dropped.
    void set_cs_line(int level);
    int read_bit() const;

    void timer_callback(s32 param);

    // For tests and the debugger.
    rtc_regs_t const &registers() const noexcept { return m_rtc; }
    u16 eeprom_word(u8 index) const noexcept { return rtc9701_data[index]; }

protected:
    void device_start() override;
    void device_reset() override;

    void nvram_default() override;
    bool nvram_read(util::read_stream &file) override;
    bool nvram_write(util::write_stream &file) override;

private:
    void address_edge(int bit);
    u8 register_read(u32 number) const;
    void register_write(u32 number, u8 value);

    s32 m_latch = 0;
    s32 m_reset_line = 0;
    s32 m_clock_line = 0;
    rtc_state_t rtc_state = STATE_COMMAND;
    s32 cmd_stream_pos = 0;
    s32 current_cmd = 0;
    s32 rtc9701_address_pos = 0;
    u32 rtc9701_current_address = 0;
    u16 rtc9701_current_data = 0;
    s32 rtc9701_data_pos = 0;
    u16 rtc9701_data[256] = {};
    rtc_regs_t m_rtc;
    emu_timer *m_timer = nullptr; // the scheduler's
};

#endif
