// The real-time clock interface: seven calendar registers and the carries a clock chip runs
// each second, with the chip's year-2000 and leap-year capabilities.
#ifndef ZELK_EMU_DIRTC_H
#define ZELK_EMU_DIRTC_H

#include "device.h"

struct system_time;

class device_rtc_interface : public device_interface
{
public:
    // Register numbers.
    enum
    {
        RTC_SECOND = 0,
        RTC_MINUTE,
        RTC_HOUR,
        RTC_DAY,
        RTC_MONTH,
        RTC_DAY_OF_WEEK,
        RTC_YEAR
    };

    static constexpr int DAYS_PER_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    device_rtc_interface(machine_config const &mconfig, device_t &device);
    ~device_rtc_interface() override;

    void set_time(bool update, int year, int month, int day, int day_of_week, int hour, int minute, int second);
    // From the host's local calendar; always notifies.
    void set_current_time(system_time const &systime);

    virtual bool rtc_feature_y2k() const { return false; }
    virtual bool rtc_feature_leap_year() const { return false; }
    // A clock without a battery is not set from the host.
    virtual bool rtc_battery_backed() const { return true; }

    static u8 convert_to_bcd(int val) noexcept { return u8(((val / 10) << 4) | (val % 10)); }
    static int bcd_to_integer(u8 val) noexcept { return (val >> 4) * 10 + (val & 0x0f); }

    int get_clock_register(int reg) const noexcept { return m_register[reg]; }
    void set_clock_register(int reg, int value) noexcept { m_register[reg] = value; }

protected:
    // After every change that the operations below make, with the registers in this order.
    virtual void rtc_clock_updated(int year, int month, int day, int day_of_week, int hour, int minute, int second) = 0;

    void clock_updated();

    // Each notifies exactly once.
    void advance_seconds();
    void advance_minutes();
    void advance_days();
    // To the nearest minute.
    void adjust_seconds();

    int m_register[7] = {};

private:
    // Minute + 1 and its carry into the hour; true when the day carried too, which notified.
    bool carry_minute();
};

#endif
