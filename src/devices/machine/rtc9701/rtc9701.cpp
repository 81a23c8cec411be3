/*
 * Turns edges on the serial lines into reads and writes of BCD clock registers and EEPROM words,
 * while a scheduler timer advances the clock by itself. write_bit only latches the data line;
 * set_clock_line takes the latched bit, moves the state machine and, for a read, loads the word
 * that read_bit looks into. So each data bit must be set before its clock edge, with the chip
 * select at zero. Raising the chip select returns the machine to the command state. The EEPROM
 * words are part of the save state and are also kept in the NVRAM file.
 */
#include "rtc9701.h"

#include "emu/machine.h"
#include "emu/memory/memdelegate.h"
#include "emu/schedule.h"
#include "emu/systime.h"

#include "lib/util/ioprocs.h"

#include <algorithm>
#include <cmath>

emu::detail::device_type_impl<rtc9701_device> const
    RTC9701_device_type_record("rtc9701", "Epson RTC-9701-JE RTC/EEPROM", "src/devices/machine/rtc9701");
emu::detail::device_type_impl_base const &RTC9701 = RTC9701_device_type_record;

namespace
{

// Edges per cycle: a command, a clock access (4 address, 8 data), an EEPROM access (12, 16).
constexpr s32 COMMAND_EDGES = 4;
constexpr s32 CLOCK_ADDRESS_EDGES = 4;
// Totals include the address: data edges are 5 to 12 here and 13 to 28 for the EEPROM.
constexpr s32 CLOCK_EDGES = 12;
constexpr s32 EEPROM_ADDRESS_EDGES = 12;
constexpr s32 EEPROM_EDGES = 28;
// Edges that follow the write-enable command. They must be counted off, or their bits would be
// taken for new commands.
constexpr s32 WRITE_ENABLE_EDGES = 12;

// Commands as their four bits arrive, highest first: 1, 0, 1, 0 is 0xa.
constexpr u8 CMD_CLOCK_WRITE = 0x0;
constexpr u8 CMD_EEPROM_WRITE = 0x2;
constexpr u8 CMD_WRITE_ENABLE = 0x6;
constexpr u8 CMD_CLOCK_READ = 0x8;
constexpr u8 CMD_EEPROM_READ = 0xa;

constexpr u8 REGISTER_7_VALUE = 0x20;
constexpr std::size_t NVRAM_BYTES = 512;

// Days per month in BCD, January first.
constexpr u8 DAYS_PER_MONTH[12] = {0x31, 0x28, 0x31, 0x30, 0x31, 0x30, 0x31, 0x31, 0x30, 0x31, 0x30, 0x31};

u8 to_bcd(unsigned value) noexcept
{
    // Two digits are kept: 59 gives 0x59, and 123 would give 0x23.
    return u8(((value / 10) % 10) << 4 | (value % 10));
}

// The next step of a cycle counter; one at or past the cycle's length ends the cycle.
s32 next_edge(s32 position, s32 length) noexcept
{
    // In a cycle of 12, position 11 gives 12, and so does 500 from a state file; callers then see
    // the end and go back to 0.
    return position < length ? position + 1 : length;
}

// Counters a state file may hold at either end of their range wrap rather than overflow.
s32 wrapping_add(s32 value, s32 delta) noexcept
{
    // Unsigned addition wraps by definition, where signed overflow would be undefined.
    return s32(u32(value) + u32(delta));
}

// The length of a BCD month; months no write of the protocol should give have 0x31 days.
u8 month_length(u8 month) noexcept
{
    if (month < 0x01 || month > 0x12)
        return 0x31;
    // 0x12 gives 2 + 10 - 1 = 11, December. A bad low digit can pass the range test above: 0x0d
    // gives 12, so the index is checked again.
    unsigned const index = (month & 0x0f) + 10 * ((month >> 4) & 1) - 1;
    return index < 12 ? DAYS_PER_MONTH[index] : 0x31;
}

// Carries a BCD low digit past 9 into the high digit.
void fix_low_digit(u8 &value) noexcept
{
    // 0x5a becomes 0x6a and then 0x60. The high digit may leave the decimal range here; callers
    // test for that afterwards.
    if ((value & 0x0f) > 9)
        value = u8((value + 0x10) & 0xf0);
}

} // namespace

rtc9701_device::rtc9701_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, RTC9701, tag, owner, clock), device_nvram_interface(mconfig, *this, true)
{
}

void rtc9701_device::device_start()
{
    m_timer = machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(rtc9701_device::timer_callback), this));
    // Ticks per second: a 32,768 Hz clock gives exactly 1.
    double const frequency = double(clock()) / 32768.0;
    attotime period = attotime::never;
    // The two branches keep the attosecond part below one second: 65,536 Hz gives 0 s and a half,
    // 16,384 Hz gives 2 s and no fraction. A zero clock takes neither branch, so the timer never
    // fires.
    if (frequency > 1.0)
        period = attotime(0, attoseconds_t(double(ATTOSECONDS_PER_SECOND) / frequency));
    else if (frequency > 0.0)
    {
        double const seconds = 1.0 / frequency;
        double const whole = std::floor(seconds);
        period = attotime(seconds_t(whole), attoseconds_t((seconds - whole) * double(ATTOSECONDS_PER_SECOND)));
    }
    // First delay and repeat are equal, so the first tick comes a whole period after start.
    m_timer->adjust(period, 0, period);

    system_time systime;
    machine().base_datetime(systime);
    system_time::full_time const &local = systime.local_time;
    m_rtc.sec = to_bcd(local.second);
    m_rtc.min = to_bcd(local.minute);
    m_rtc.hour = to_bcd(local.hour);
    m_rtc.day = to_bcd(local.mday);
    // The host's month counts from 0, the register from 1: December is 11, then 12, then 0x12.
    m_rtc.month = to_bcd(local.month + 1);
    // The second remainder keeps a negative year within 0 to 99: -1 gives 99.
    m_rtc.year = to_bcd(unsigned(((local.year % 100) + 100) % 100));
    // One bit per weekday: day 3 gives 0x08.
    m_rtc.wday = u8(1 << (local.weekday % 7));

    rtc_state = STATE_COMMAND;
    cmd_stream_pos = 0;
    current_cmd = 0;

    // The serial position is saved with the registers, so a state taken in the middle of a command
    // goes on at the same edge.
    save_item(m_latch, "m_latch");
    save_item(m_reset_line, "m_reset_line");
    save_item(m_clock_line, "m_clock_line");
    save_item(rtc_state, "rtc_state");
    save_item(cmd_stream_pos, "cmd_stream_pos");
    save_item(current_cmd, "current_cmd");
    save_item(rtc9701_address_pos, "rtc9701_address_pos");
    save_item(rtc9701_current_address, "rtc9701_current_address");
    save_item(rtc9701_current_data, "rtc9701_current_data");
    save_item(rtc9701_data_pos, "rtc9701_data_pos");
    save_item(rtc9701_data, "rtc9701_data");
    save_item(m_rtc.sec, "m_rtc.sec");
    save_item(m_rtc.min, "m_rtc.min");
    save_item(m_rtc.hour, "m_rtc.hour");
    save_item(m_rtc.day, "m_rtc.day");
    save_item(m_rtc.wday, "m_rtc.wday");
    save_item(m_rtc.month, "m_rtc.month");
    save_item(m_rtc.year, "m_rtc.year");
}

void rtc9701_device::device_reset()
{
    // A machine reset keeps the serial state, the clock and the EEPROM.
}

// Advances the clock by one tick. The fields go from seconds up to the year because a carry must
// arrive before the next field is checked: 23:59:59 on 31 December of year 0x99 becomes 00:00:00
// on 1 January of year 0x00 in one call.
void rtc9701_device::timer_callback(s32 param)
{
    (void)param;
    // Every step runs on every tick, so values a program wrote out of range come back.
    ++m_rtc.sec;
    fix_low_digit(m_rtc.sec);
    // 0x59 steps to 0x5a, is fixed to 0x60 and carries. The test is not for equality, so a written
    // 0x75 also ends here at the next tick.
    if ((m_rtc.sec & 0xf0) >= 0x60)
    {
        m_rtc.sec = 0;
        ++m_rtc.min;
    }
    fix_low_digit(m_rtc.min);
    if ((m_rtc.min & 0xf0) >= 0x60)
    {
        m_rtc.min = 0;
        ++m_rtc.hour;
    }
    fix_low_digit(m_rtc.hour);
    if (m_rtc.hour > 0x23)
    {
        m_rtc.hour = 0;
        ++m_rtc.day;
        // The weekday moves only with the hour carry and is never worked out from the date, so a
        // program that sets the date must set it too.
        m_rtc.wday = u8(m_rtc.wday << 1);
    }
    // Saturday, 0x40, has just been shifted to 0x80 and wraps to Sunday.
    if (m_rtc.wday & 0x80)
        m_rtc.wday = 0x01;
    fix_low_digit(m_rtc.day);

    u8 const limit = month_length(m_rtc.month);
    // The leap test needs the year in binary: as a raw number 0x10 is 16, which divides by four,
    // though year 10 is no leap year.
    unsigned const year = 10 * (m_rtc.year >> 4) + (m_rtc.year & 0x0f);
    if (year % 4 == 0 && m_rtc.month == 0x02)
    {
        // The limit is 0x28 here, so 0x29 stays, and the day after it, already fixed to 0x30,
        // becomes 1 March.
        if (m_rtc.day > limit + 1)
        {
            m_rtc.month = 0x03;
            m_rtc.day = 0x01;
        }
    }
    else
    {
        if (m_rtc.day > limit)
        {
            m_rtc.day = 0x01;
            ++m_rtc.month;
        }
        // 0x09 steps to 0x0a and must become 0x10; 0x13 is past December and carries into the
        // year.
        if ((m_rtc.month & 0x0f) > 9)
            m_rtc.month = 0x10;
        else if (m_rtc.month > 0x12)
        {
            m_rtc.month = 0x01;
            ++m_rtc.year;
        }
    }

    // 0x99 steps to 0x9a, is fixed to 0xa0 and wraps to 0x00.
    fix_low_digit(m_rtc.year);
    if ((m_rtc.year & 0xf0) >= 0xa0)
        m_rtc.year = 0x00;
}

void rtc9701_device::write_bit(int level)
{
    m_latch = level;
}

// Clears the command, address and data shifted so far. Clock registers and EEPROM words are not
// touched, and a zero level changes nothing but the line itself.
void rtc9701_device::set_cs_line(int level)
{
    m_reset_line = level;
    if (level)
    {
        rtc_state = STATE_COMMAND;
        cmd_stream_pos = 0;
        current_cmd = 0;
        rtc9701_address_pos = 0;
        rtc9701_current_address = 0;
        rtc9701_current_data = 0;
        rtc9701_data_pos = 0;
    }
}

// The data position counts the bits still to come, and the bit below it is on the line. The first
// bit is thus there before the first data edge, and calling this again without an edge gives the
// same bit.
int rtc9701_device::read_bit() const
{
    if (rtc_state != STATE_CLOCK_READ && rtc_state != STATE_EEPROM_READ)
        return 0;
    // Keeps the shift within 0 to 15. After the last data edge the position is 0 and the line
    // reads 0.
    if (rtc9701_data_pos < 1 || rtc9701_data_pos > 16)
        return 0;
    return (rtc9701_current_data >> (rtc9701_data_pos - 1)) & 1;
}

// The numbers follow the serial protocol, not the order of the struct: 3 is the weekday and 4 the
// day.
u8 rtc9701_device::register_read(u32 number) const
{
    switch (number)
    {
    case 0:
        return m_rtc.sec;
    case 1:
        return m_rtc.min;
    case 2:
        return m_rtc.hour;
    case 3:
        return m_rtc.wday;
    case 4:
        return m_rtc.day;
    case 5:
        return m_rtc.month;
    case 6:
        return m_rtc.year;
    case 7:
        return REGISTER_7_VALUE;
    default:
        return 0x00;
    }
}

void rtc9701_device::register_write(u32 number, u8 value)
{
    // Stored as sent: the next tick corrects the digits.
    switch (number)
    {
    case 0:
        m_rtc.sec = value;
        break;
    case 1:
        m_rtc.min = value;
        break;
    case 2:
        m_rtc.hour = value;
        break;
    case 3:
        m_rtc.wday = value;
        break;
    case 4:
        m_rtc.day = value;
        break;
    case 5:
        m_rtc.month = value;
        break;
    case 6:
        m_rtc.year = value;
        break;
    // Register 7 is constant, so a write to it is dropped along with those to higher numbers.
    default:
        break;
    }
}

void rtc9701_device::address_edge(int bit)
{
    rtc9701_current_address = (rtc9701_current_address << 1) | u32(bit);
    rtc9701_address_pos = wrapping_add(rtc9701_address_pos, 1);
}

// Each call with level 1 counts as one edge, as no earlier level is compared; a caller must report
// a rise once.
void rtc9701_device::set_clock_line(int level)
{
    if (m_reset_line || level != 1)
        return;

    int const bit = m_latch & 1;
    switch (rtc_state)
    {
    case STATE_COMMAND:
        // Shifted before the count is tested, so the fourth bit belongs to the command decoded
        // below.
        current_cmd = s32((u32(current_cmd) << 1) | u32(bit));
        if (cmd_stream_pos >= COMMAND_EDGES - 1)
        {
            cmd_stream_pos = 0;
            switch (current_cmd)
            {
            case CMD_CLOCK_WRITE:
            case CMD_EEPROM_WRITE:
            case CMD_CLOCK_READ:
            case CMD_EEPROM_READ:
                rtc_state = current_cmd == CMD_CLOCK_WRITE    ? STATE_CLOCK_WRITE
                            : current_cmd == CMD_EEPROM_WRITE ? STATE_EEPROM_WRITE
                            : current_cmd == CMD_CLOCK_READ   ? STATE_CLOCK_READ
                                                              : STATE_EEPROM_READ;
                // Starts the access with empty shift registers, free of bits from the one before.
                rtc9701_address_pos = 0;
                rtc9701_current_address = 0;
                rtc9701_current_data = 0;
                rtc9701_data_pos = 0;
                break;
            case CMD_WRITE_ENABLE:
                rtc_state = STATE_WRITE_ENABLE;
                break;
            default: // discarded
                break;
            }
            current_cmd = 0;
        }
        else
            cmd_stream_pos = wrapping_add(cmd_stream_pos, 1);
        break;

    case STATE_CLOCK_READ:
    {
        s32 const n = cmd_stream_pos = next_edge(cmd_stream_pos, CLOCK_EDGES);
        if (n <= CLOCK_ADDRESS_EDGES)
        {
            address_edge(bit);
            if (n == CLOCK_ADDRESS_EDGES)
            {
                // The byte is copied at the fourth address edge, so a tick while it is shifted out
                // cannot change it halfway.
                rtc9701_current_data = register_read(rtc9701_current_address & 0xff);
                rtc9701_data_pos = 8;
            }
        }
        else
        {
            rtc9701_data_pos = wrapping_add(rtc9701_data_pos, -1);
            if (n >= CLOCK_EDGES)
                cmd_stream_pos = 0; // another read cycle may follow
        }
        break;
    }

    case STATE_CLOCK_WRITE:
    {
        s32 const n = cmd_stream_pos = next_edge(cmd_stream_pos, CLOCK_EDGES);
        if (n <= CLOCK_ADDRESS_EDGES)
            address_edge(bit);
        else
        {
            rtc9701_current_data = u16((rtc9701_current_data << 1) | bit);
            rtc9701_data_pos = wrapping_add(rtc9701_data_pos, 1);
            if (n >= CLOCK_EDGES)
            {
                cmd_stream_pos = 0;
                // The register changes only at the twelfth edge. The state then returns to
                // commands, so each byte written needs its own command.
                register_write(rtc9701_current_address & 0xff, u8(rtc9701_current_data));
                rtc_state = STATE_COMMAND;
            }
        }
        break;
    }

    case STATE_EEPROM_READ:
    {
        s32 const n = cmd_stream_pos = next_edge(cmd_stream_pos, EEPROM_EDGES);
        if (n <= EEPROM_ADDRESS_EDGES)
        {
            address_edge(bit);
            if (n == EEPROM_ADDRESS_EDGES)
            {
                // The lowest address bit is dropped and the next eight pick the word: address
                // 0x00a reads word 5. The mask keeps the index within the 256 words.
                rtc9701_current_data = rtc9701_data[(rtc9701_current_address >> 1) & 0xff];
                rtc9701_data_pos = 16;
            }
        }
        else
        {
            rtc9701_data_pos = wrapping_add(rtc9701_data_pos, -1);
            if (n >= EEPROM_EDGES)
                cmd_stream_pos = 0;
        }
        break;
    }

    case STATE_EEPROM_WRITE:
    {
        s32 const n = cmd_stream_pos = next_edge(cmd_stream_pos, EEPROM_EDGES);
        if (n <= EEPROM_ADDRESS_EDGES)
            address_edge(bit);
        else
        {
            rtc9701_current_data = u16((rtc9701_current_data << 1) | bit);
            rtc9701_data_pos = wrapping_add(rtc9701_data_pos, 1);
            if (n >= EEPROM_EDGES)
            {
                cmd_stream_pos = 0;
                // Same word numbering as the read; all 16 bits are replaced at once.
                rtc9701_data[(rtc9701_current_address >> 1) & 0xff] = rtc9701_current_data;
                rtc_state = STATE_COMMAND;
            }
        }
        break;
    }

    case STATE_WRITE_ENABLE:
        // Changes nothing: there is no write protection.
        if (cmd_stream_pos >= WRITE_ENABLE_EDGES - 1)
        {
            cmd_stream_pos = 0;
            rtc_state = STATE_COMMAND;
        }
        else
            cmd_stream_pos = wrapping_add(cmd_stream_pos, 1);
        break;

    default: // only a state file gives other states: edges wait for the next reset
        break;
    }
}

void rtc9701_device::nvram_default()
{
    std::fill(std::begin(rtc9701_data), std::end(rtc9701_data), u16(0xffff));
}

bool rtc9701_device::nvram_read(util::read_stream &file)
{
    // Copied only once all of it arrived: a short file changes no word.
    u8 bytes[NVRAM_BYTES];
    std::size_t total = 0;
    while (total < NVRAM_BYTES)
    {
        std::size_t actual = 0;
        // A stream may give fewer bytes than asked, hence the loop; giving none counts as failure,
        // or a file that ended early would loop forever.
        if (file.read(bytes + total, NVRAM_BYTES - total, actual) || !actual)
            return false;
        total += actual;
    }
    for (std::size_t i = 0; i < 256; ++i)
        rtc9701_data[i] = u16(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

bool rtc9701_device::nvram_write(util::write_stream &file)
{
    u8 bytes[NVRAM_BYTES];
    for (std::size_t i = 0; i < 256; ++i)
    {
        // Low byte first whatever the host's order: 0x1234 is stored as 0x34, 0x12, as nvram_read
        // expects.
        bytes[2 * i] = u8(rtc9701_data[i]);
        bytes[2 * i + 1] = u8(rtc9701_data[i] >> 8);
    }
    std::size_t actual = 0;
    // A write that stops short is a failure even if the stream reports no error.
    return !file.write(bytes, NVRAM_BYTES, actual) && actual == NVRAM_BYTES;
}
