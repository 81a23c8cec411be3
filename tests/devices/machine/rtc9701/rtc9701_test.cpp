// The RTC9701 driven bit by bit: the serial protocol's edge cases in one table, the tick's BCD
// carries (GNU date judges the calendar), the start from the machine's base time, the EEPROM's
// NVRAM file and hostile saved values.
#include "devices/machine/rtc9701/rtc9701.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/schedule.h"

#include "tests/support/outputcapture.h"
#include "tests/support/rtcbang.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include "lib/util/ioprocs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// 2026-03-04 05:06:07 UTC, a Wednesday.
constexpr std::time_t DEFAULT_BASE = 1772600767;

// Sets a process-wide override for as long as it lives. The destructor clears it rather than
// restoring an earlier value, so scopes must not be nested: the end of an inner one would leave
// the outer one without its base time.
class base_time_scope
{
public:
    explicit base_time_scope(std::time_t base) { running_machine::set_base_time_override(base); }
    ~base_time_scope() { running_machine::set_base_time_override(std::nullopt); }
    // A copy's destructor would clear the override while the first scope still needs it.
    base_time_scope(base_time_scope const &) = delete;
    base_time_scope &operator=(base_time_scope const &) = delete;
};

// A test machine with an RTC9701 ":eeprom", started from a fixed base time, with every
// EEPROM word at its default.
class rtc_system
{
public:
    // The members are built in declaration order, so the base time is in force before the machine
    // exists and is cleared after the machine is gone. The lambdas given to m_bang look the device
    // up at each call, so they can be made before the machine has started.
    explicit rtc_system(u32 clock = 32768, std::time_t base = DEFAULT_BASE,
                        std::function<void(emu_options &)> const &setup = {})
        : m_base(base),
          m_rig([clock](machine_config &config, rig_state &) { config.device_add("eeprom", RTC9701, clock); }),
          m_machine(driver_rigplain, setup),
          m_bang({[this](int level) { rtc().write_bit(level); }, [this](int level) { rtc().set_clock_line(level); },
                  [this](int level) { rtc().set_cs_line(level); }, [this] { return rtc().read_bit(); }})
    {
        m_machine.start_and_reset();
        static_cast<device_nvram_interface &>(rtc()).nvram_default();
    }

    rtc9701_device &rtc() { return m_machine.device<rtc9701_device>("eeprom"); }
    device_nvram_interface &nvram() { return rtc(); }
    running_machine &machine() { return m_machine.machine(); }
    test_machine &rig() { return m_machine; }
    rtc_bitbang &bang() { return m_bang; }
    // A reference into the device's saved state, for reading or for planting a value. T must match
    // the item's width in TypeAndSavedItems: u8 for "rtc_state", s32 for "cmd_stream_pos".
    template <typename T> T &item(char const *name) { return saved<T>(machine(), rtc(), name); }

    // Registers 0 to 6 by clock writes: sec, min, hour, wday, day, month, year.
    void set_clock(u8 year, u8 month, u8 day, u8 hour, u8 min, u8 sec, u8 wday = 0x01)
    {
        u8 const values[7] = {sec, min, hour, wday, day, month, year};
        for (unsigned reg = 0; reg < 7; ++reg)
            m_bang.clock_write(reg, values[reg]);
    }
    // All seven registers read through the protocol, as "yymmddHHMMSS" and the weekday bits.
    std::string clock_text()
    {
        u8 r[7];
        // Seven separate reads, which agree with one another because no emulated time passes
        // between them.
        for (unsigned reg = 0; reg < 7; ++reg)
            r[reg] = m_bang.clock_read(reg);
        char text[32];
        // Printing BCD in hex gives its decimal digits: 0x26 shows as "26". A non-BCD value shows
        // as a letter, so a missed carry is visible in the text.
        std::snprintf(text, sizeof(text), "%02x%02x%02x%02x%02x%02x/%02x", r[6], r[5], r[4], r[2], r[1], r[0], r[3]);
        return text;
    }
    // Calls the timer's callback directly: the clock moves on one second per call while emulated
    // time stands still and the real timer keeps its schedule.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            rtc().timer_callback(0);
    }

private:
    base_time_scope m_base;
    rig_configuration m_rig;
    test_machine m_machine;
    rtc_bitbang m_bang;
};

// What clock_text shows for a `date +%y%m%d%H%M%S%w` line.
std::string text_of_date(std::string const &line)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%s/%02x", line.substr(0, 12).c_str(), 1u << (line[12] - '0'));
    return text;
}

// One call of GNU date over many instants.
std::vector<std::string> date_lines(std::string const &folder, std::vector<std::time_t> const &instants,
                                    char const *format, char const *zone = nullptr)
{
    std::string const path = folder + "/instants.txt";
    std::ostringstream lines;
    for (std::time_t t : instants)
        lines << '@' << t << '\n';
    write_file(path, lines.str());
    // A POSIX zone string counts west as positive, so "JST-9" is nine hours ahead of UTC.
    std::string command = zone ? std::string("TZ=") + zone + " date" : std::string("date -u");
    command += " -f " + shell_quote(path) + " " + shell_quote(format);
    command_result const result = run_command(command);
    EXPECT_EQ(0, result.status) << command;
    std::vector<std::string> out;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_EQ(instants.size(), out.size());
    // A failed EXPECT does not leave the function, so the size is forced to one line per instant;
    // lines that are lacking become empty strings.
    out.resize(instants.size());
    return out;
}

// Reading two decimal digits as hex gives the BCD byte directly: "59" becomes 0x59.
u8 bcd(std::string const &line, std::size_t at)
{
    return u8(std::stoi(line.substr(at, 2), nullptr, 16));
}

// One row of the table below. run gets a machine of its own, so it may leave a selection open or
// registers changed.
struct protocol_case
{
    char const *name;
    std::function<void(rtc_system &)> run;
};

// The rows send raw command nibbles where the helper's whole transfers would hide the edge in
// question. 0x8 reads a clock register after 4 address bits, 0xa reads an EEPROM word after 12,
// 0x2 writes a word with 12 address and 16 data bits, and 0x6 is the write enable.
protocol_case const PROTOCOL_CASES[] = {
    {"the seconds show bit 7 after the last address edge, then one lower per edge",
     [](rtc_system &s)
     {
         // 0xb5 is no valid seconds value, but its bit 7 is set, so the first data bit differs
         // from the 0 seen during the address.
         s.set_clock(0x26, 0x03, 0x04, 0x05, 0x06, 0xb5);
         rtc_bitbang &b = s.bang();
         b.select();
         b.send(0x8, 4);
         EXPECT_EQ(0, b.out()) << "nothing during the address";
         b.send(0x0, 4);
         EXPECT_EQ(0xb5u, b.receive(8));
         // The twelve are four address edges and eight data edges; the command's four are not
         // counted.
         EXPECT_EQ(0, b.out()) << "after the twelfth edge";
         b.deselect();
     }},
    {"register 7 reads 0x20 and ignores writes; 8 and above read 0",
     [](rtc_system &s)
     {
         std::string const before = s.clock_text();
         s.bang().clock_write(7, 0x55);
         s.bang().clock_write(9, 0x55);
         // clock_text covers registers 0 to 6, so equal text means that neither write spilled into
         // a time register.
         EXPECT_EQ(before, s.clock_text());
         EXPECT_EQ(0x20, s.bang().clock_read(7));
         EXPECT_EQ(0x00, s.bang().clock_read(8));
         EXPECT_EQ(0x00, s.bang().clock_read(15));
     }},
    {"write enable changes nothing, and writes need none",
     [](rtc_system &s)
     {
         std::string const before = s.clock_text();
         rtc_bitbang &b = s.bang();
         b.select();
         b.send(0x6, 4);
         b.send(0xfff, 12);
         EXPECT_EQ(before, s.clock_text());
         for (unsigned word = 0; word < 256; ++word)
             ASSERT_EQ(0xffff, s.rtc().eeprom_word(word));
         b.eeprom_write(40, 0x0bad);
         EXPECT_EQ(0x0bad, b.eeprom_read(40));
     }},
    {"address 111 00000011 1 stores word 3",
     [](rtc_system &s)
     {
         rtc_bitbang &b = s.bang();
         b.select();
         b.send(0x2, 4);
         // The three leading bits and the last one are ignored; the eight between them are the
         // word number. That is why the other cases send a word as word << 1.
         b.send(0b111000000111, 12);
         b.send(0x1234, 16);
         b.deselect();
         EXPECT_EQ(0x1234, s.rtc().eeprom_word(3));
         // The neighbours would show an address that was off by one.
         EXPECT_EQ(0xffff, s.rtc().eeprom_word(2));
         EXPECT_EQ(0xffff, s.rtc().eeprom_word(4));
     }},
    {"repeated reads in one selection",
     [](rtc_system &s)
     {
         s.set_clock(0x26, 0x03, 0x04, 0x15, 0x42, 0x07);
         rtc_bitbang &b = s.bang();
         b.select();
         b.send(0x8, 4);
         b.send(0x1, 4);
         EXPECT_EQ(0x42u, b.receive(8));
         // The address is not cleared between reads in one selection: the new nibble is shifted in
         // below the old one, so 0x1 then 0x2 makes 0x12, which reads 0. After the fresh selection
         // below, 0x0 then 0x2 makes 0x02 and reaches the hours.
         b.send(0x2, 4);
         EXPECT_EQ(0x00u, b.receive(8)) << "register 0x12";
         b.select();
         b.send(0x8, 4);
         b.send(0x0, 4);
         EXPECT_EQ(0x07u, b.receive(8));
         b.send(0x2, 4);
         EXPECT_EQ(0x15u, b.receive(8)) << "register 0x02: the hours";

         b.eeprom_write(5, 0x5555);
         b.eeprom_write(9, 0x9009);
         b.select();
         b.send(0xa, 4);
         b.send(5 << 1, 12);
         EXPECT_EQ(0x5555u, b.receive(16));
         // These bits also join the earlier address: 0x00a then 0x012 makes 0x00a012. Bits 8 to 1
         // still pick word 9, so here the older bits do no harm.
         b.send(9 << 1, 12);
         EXPECT_EQ(0x9009u, b.receive(16));
         b.deselect();
     }},
    {"chip select in the middle of a write drops it",
     [](rtc_system &s)
     {
         rtc_bitbang &b = s.bang();
         b.eeprom_write(7, 0x7777);
         b.select();
         b.send(0x2, 4);
         b.send(7 << 1, 12);
         b.send(0xab, 8);
         // The new selection comes with 8 of 16 data bits sent. The 0xcd that follows is taken as
         // command bits instead of completing 0xabcd.
         b.select();
         b.send(0xcd, 8);
         b.deselect();
         EXPECT_EQ(0x7777, s.rtc().eeprom_word(7));
         b.select();
         b.send(0x0, 4);
         b.send(0x1, 4);
         b.send(0x3, 4);
         // Raises the line directly, four bits into an eight-bit clock write. The state must
         // return to COMMAND at once, without waiting for another clock edge.
         s.rtc().set_cs_line(1);
         EXPECT_EQ(rtc9701_device::STATE_COMMAND, s.item<u8>("rtc_state"));
     }},
    {"edges while held in reset count nothing",
     [](rtc_system &s)
     {
         s.bang().deselect();
         s.bang().send(0x8, 4);
         // Were these edges counted, the next selection would begin with part of a command already
         // in place.
         EXPECT_EQ(0, s.item<s32>("cmd_stream_pos"));
         EXPECT_EQ(0, s.item<s32>("current_cmd"));
     }},
    {"an unknown command is discarded after four bits",
     [](rtc_system &s)
     {
         rtc_bitbang &b = s.bang();
         b.select();
         b.send(0xf, 4);
         EXPECT_EQ(rtc9701_device::STATE_COMMAND, s.item<u8>("rtc_state"));
         b.send(0x8, 4);
         // Register 7 suits this check because its 0x20 is constant and not zero, whatever time
         // the clock holds.
         b.send(0x7, 4);
         EXPECT_EQ(0x20u, b.receive(8)) << "the next edge starts a new command";
     }},
};

TEST(Rtc9701, ProtocolEdgeCases)
{
    // The device starts from local time, so the zone is pinned to keep the host's setting out of
    // the results.
    pinned_timezone const utc("UTC");
    for (protocol_case const &test : PROTOCOL_CASES)
    {
        SCOPED_TRACE(test.name);
        rtc_system s;
        test.run(s);
    }
}

// The leap rows tell BCD from binary: 0x12 is year 12 and leap though 18 is not a multiple of 4,
// while 0x10 is year 10 and not leap though 16 is. Among the odd months, 0x13 runs over into
// January of the next year, but 0x99 becomes 0x10 and leaves the year alone.
TEST(Rtc9701, TickCarries)
{
    pinned_timezone const utc("UTC");
    struct
    {
        char const *name;
        u8 start[7];       // year, month, day, hour, min, sec, wday
        char const *after; // clock_text after one tick
    } const cases[] = {
        {"leap 0x24: Feb 29", {0x24, 0x02, 0x28, 0x23, 0x59, 0x59, 0x01}, "240229000000/02"},
        {"leap 0x12: Feb 29", {0x12, 0x02, 0x28, 0x23, 0x59, 0x59, 0x01}, "120229000000/02"},
        {"0x26: Mar 1", {0x26, 0x02, 0x28, 0x23, 0x59, 0x59, 0x01}, "260301000000/02"},
        {"0x10: Mar 1", {0x10, 0x02, 0x28, 0x23, 0x59, 0x59, 0x01}, "100301000000/02"},
        {"leap Feb 29 to Mar 1", {0x24, 0x02, 0x29, 0x23, 0x59, 0x59, 0x01}, "240301000000/02"},
        {"1999 to 2000", {0x99, 0x12, 0x31, 0x23, 0x59, 0x59, 0x10}, "000101000000/20"},
        {"Saturday to Sunday", {0x26, 0x03, 0x07, 0x23, 0x59, 0x59, 0x40}, "260308000000/01"},
        {"seconds 0x5A carry", {0x26, 0x03, 0x07, 0x12, 0x30, 0x5a, 0x40}, "260307123100/40"},
        {"month 0x00", {0x23, 0x00, 0x31, 0x23, 0x59, 0x59, 0x01}, "230101000000/02"},
        {"month 0x0A", {0x23, 0x0a, 0x31, 0x23, 0x59, 0x59, 0x01}, "231001000000/02"},
        {"month 0x0D", {0x23, 0x0d, 0x31, 0x23, 0x59, 0x59, 0x01}, "231001000000/02"},
        {"month 0x13", {0x23, 0x13, 0x31, 0x23, 0x59, 0x59, 0x01}, "240101000000/02"},
        {"month 0x99", {0x23, 0x99, 0x31, 0x23, 0x59, 0x59, 0x01}, "231001000000/02"},
        {"non-BCD everywhere", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "001000000000/01"},
    };
    rtc_system s;
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rows share one machine; this writes all seven registers, so no row depends on the one
        // before.
        s.set_clock(c.start[0], c.start[1], c.start[2], c.start[3], c.start[4], c.start[5], c.start[6]);
        s.tick();
        EXPECT_EQ(c.after, s.clock_text());
    }
}

// A tick takes 32768 / clock seconds: 1 s at 32768, 2 s at 16384, 0.5 s at 65536, and with clock 0
// there is none. The base time starts the seconds at 07, so three ticks give BCD 0x10.
TEST(Rtc9701, TimerPeriodFollowsTheClock)
{
    pinned_timezone const utc("UTC");
    struct
    {
        u32 clock;
        // Instants since the start, not steps, so they must rise within a row. The first two lie 1
        // ms either side of the first tick.
        double seconds[3];
        u8 expected[3];
    } const cases[] = {{32768, {0.999, 1.001, 3.001}, {0x07, 0x08, 0x10}},
                       {16384, {1.999, 2.001, 4.001}, {0x07, 0x08, 0x09}},
                       {65536, {0.499, 0.501, 1.001}, {0x07, 0x08, 0x09}},
                       {0, {1.0, 10.0, 100.0}, {0x07, 0x07, 0x07}}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.clock);
        rtc_system s(c.clock);
        for (int i = 0; i < 3; ++i)
        {
            s.rig().run_until(attotime::from_double(c.seconds[i]));
            EXPECT_EQ(c.expected[i], s.rtc().registers().sec) << c.seconds[i];
        }
    }
}

class Rtc9701Calendar : public TempDirTest
{
};

TEST_F(Rtc9701Calendar, MonthEndsAndRandomInstantsAgainstGnuDate)
{
    ZELK_REQUIRE_TOOL("date");
    pinned_timezone const utc("UTC");

    // 5 s before each month end from 2000-01 to 2099-12, then ten ticks.
    std::vector<std::time_t> instants;
    // The first of the following month less 5 s: for February 2000 that is February 29, 23:59:55.
    // The fifth tick reaches midnight and the tenth 00:00:05. December takes January of the next
    // year, so the last group runs from year 99 into 00.
    for (int year = 2000; year < 2100; ++year)
        for (int month = 0; month < 12; ++month)
        {
            std::tm next{};
            next.tm_year = year - 1900 + (month == 11);
            next.tm_mon = (month + 1) % 12;
            next.tm_mday = 1;
            std::time_t const t = timegm(&next) - 5;
            for (int k = 0; k <= 10; ++k)
                instants.push_back(t + k);
        }
    // 200 seeded instants, each checked at 50 points and at every midnight of three days.
    constexpr std::time_t SPAN = 3 * 86400;
    // The fixed seed repeats the same instants in every run, so a failure can be reproduced.
    std::mt19937_64 random(20261227);
    // The bounds are the starts of 2000 and 2100 in UTC, less the span, so no point goes past the
    // first instant of 2100.
    std::uniform_int_distribution<std::time_t> pick(946684800, 4102444800 - SPAN);
    std::vector<std::vector<std::time_t>> offsets;
    // Marks where the groups of 11 lines stop. After it, each random instant has its own line
    // followed by one per point, and offsets keeps the point lists that give those lengths.
    std::size_t const month_lines = instants.size();
    for (int i = 0; i < 200; ++i)
    {
        std::time_t const t = pick(random);
        std::vector<std::time_t> points;
        // SPAN / 50 is 5184 s. A midnight that falls on such a multiple is added once, as one
        // condition covers both.
        for (std::time_t o = 1; o <= SPAN; ++o)
            if (o % (SPAN / 50) == 0 || (t + o) % 86400 == 0)
                points.push_back(o);
        instants.push_back(t);
        for (std::time_t o : points)
            instants.push_back(t + o);
        offsets.push_back(points);
    }
    std::vector<std::string> const lines = date_lines(m_tmp.str(), instants, "+%y%m%d%H%M%S%w");
    ASSERT_EQ(instants.size(), lines.size());

    rtc_system s;
    auto set_from = [&s](std::string const &line)
    {
        s.set_clock(bcd(line, 0), bcd(line, 2), bcd(line, 4), bcd(line, 6), bcd(line, 8), bcd(line, 10),
                    u8(1u << (line[12] - '0')));
    };
    // Shared by both loops, so a broken carry does not print thousands of failures. The first loop
    // tests it between groups, so a group under way still finishes.
    int mismatches = 0;
    for (std::size_t at = 0; at < month_lines && mismatches < 10; at += 11)
    {
        set_from(lines[at]);
        for (int k = 1; k <= 10; ++k)
        {
            s.tick();
            std::string const expected = text_of_date(lines[at + k]);
            std::string const got = s.clock_text();
            if (got != expected)
            {
                ++mismatches;
                ADD_FAILURE() << "@" << instants[at + k] << ": " << got << " against " << expected;
            }
        }
    }
    std::size_t at = month_lines;
    for (auto const &points : offsets)
    {
        set_from(lines[at]);
        std::time_t done = 0;
        for (std::size_t p = 0; p < points.size() && mismatches < 10; ++p)
        {
            // Ticks across the gap since the last point without setting the clock again, so an
            // error between points is still there at the next comparison.
            s.tick(int(points[p] - done));
            done = points[p];
            std::string const expected = text_of_date(lines[at + 1 + p]);
            std::string const got = s.clock_text();
            if (got != expected)
            {
                ++mismatches;
                ADD_FAILURE() << "@" << instants[at + 1 + p] << ": " << got << " against " << expected;
            }
        }
        // Moves past this instant's start line and its points, whether or not they were all
        // compared.
        at += 1 + points.size();
    }
}

TEST_F(Rtc9701Calendar, StartsFromTheBaseTimeInLocalTime)
{
    ZELK_REQUIRE_TOOL("date");
    // Five seconds before the end of February 29, 2000 and of December 31, 2099; random instants
    // fill the list up to 50.
    std::vector<std::time_t> instants{951868795, 4102444795};
    std::mt19937_64 random(50);
    std::uniform_int_distribution<std::time_t> pick(946684800, 4102444799);
    while (instants.size() < 50)
        instants.push_back(pick(random));

    std::vector<std::string> const utc_lines = date_lines(m_tmp.str(), instants, "+%y%m%d%H%M%S%w");
    std::vector<std::string> const jst_hours = date_lines(m_tmp.str(), instants, "+%H", "JST-9");
    for (std::size_t i = 0; i < instants.size(); ++i)
    {
        SCOPED_TRACE(instants[i]);
        {
            // The zone must be pinned before the machine is built, since the start reads the local
            // time. The blocks end one machine and its zone before the next begins.
            pinned_timezone const utc("UTC");
            rtc_system s(32768, instants[i]);
            EXPECT_EQ(text_of_date(utc_lines[i]), s.clock_text());
        }
        {
            pinned_timezone const jst("JST-9");
            rtc_system s(32768, instants[i]);
            EXPECT_EQ(bcd(jst_hours[i], 0), s.bang().clock_read(2));
        }
    }
}

TEST(Rtc9701, NvramStreams)
{
    pinned_timezone const utc("UTC");
    rtc_system s;
    // Steps of 51 take in both the first and the last word, 0 and 255.
    for (unsigned word = 0; word < 256; word += 51)
        EXPECT_EQ(0xffff, s.bang().eeprom_read(word)) << "defaults";

    std::string file(512, '\0');
    // Gives neighbouring bytes different values, so swapped bytes show. Bytes 2 and 3 are 15 and
    // 22, or 0x0f and 0x16, and make word 1 0x160f.
    for (unsigned i = 0; i < 512; ++i)
        file[i] = char(i * 7 + 1);
    util::random_read::ptr in = util::ram_read(file.data(), file.size());
    ASSERT_TRUE(s.nvram().nvram_read(*in));
    EXPECT_EQ(u16(0x160f), s.bang().eeprom_read(1)) << "little-endian";
    std::string const longer = file + "tail";
    in = util::ram_read(longer.data(), longer.size());
    EXPECT_TRUE(s.nvram().nvram_read(*in)) << "a longer file gives its first 512 bytes";

    std::string const short_file(100, '\x11');
    in = util::ram_read(short_file.data(), short_file.size());
    EXPECT_FALSE(s.nvram().nvram_read(*in));
    // Word 1 lies within the 100 bytes, so a partial load would have left 0x1111 here.
    EXPECT_EQ(u16(0x160f), s.rtc().eeprom_word(1)) << "a short file changes no word";
}

class Rtc9701Nvram : public TempDirTest
{
protected:
    // Points the NVRAM folder into the test's temporary folder, so a second machine finds the file
    // the first one saved. The function captures the fixture and must not outlive it.
    std::function<void(emu_options &)> folders()
    {
        return [this](emu_options &options) { options.set_value("nvram_directory", tmp("nvram"), 151); };
    }
};

TEST_F(Rtc9701Nvram, FileJudgedByCoreutils)
{
    ZELK_REQUIRE_TOOL("od");
    ZELK_REQUIRE_TOOL("stat");
    ZELK_REQUIRE_TOOL("cmp");
    pinned_timezone const utc("UTC");
    // Below the folder come the system's name and the device's tag.
    std::string const file = tmp("nvram/rigplain/eeprom");
    {
        rtc_system s(32768, DEFAULT_BASE, folders());
        s.machine().nvram_load();
        s.bang().eeprom_write(3, 0x1234);
        s.machine().nvram_save();
    }
    EXPECT_EQ("512\n", run_command("stat -c %s " + shell_quote(file)).out);
    // Word 3 starts at byte 6. od reads the two bytes as little-endian, which fixes the file's
    // byte order independently of the device's own loader.
    EXPECT_EQ(" 1234\n", run_command("od -An -tx2 --endian=little -j6 -N2 " + shell_quote(file)).out);

    // A 100-byte file: the defaults, and the file kept at the save.
    std::string const damaged(100, '\x42');
    write_file(file, damaged);
    // A second copy to compare with the .bak, since the save replaces the file itself.
    write_file(tmp("damaged"), damaged);
    {
        output_capture out;
        rtc_system s(32768, DEFAULT_BASE, folders());
        s.machine().nvram_load();
        EXPECT_EQ("Error reading NVRAM file rigplain/eeprom\n", out.errors());
        // The constructor's defaults must survive the failed load; bytes taken from the file would
        // read 0x4242.
        for (unsigned word = 0; word < 256; word += 17)
            EXPECT_EQ(0xffff, s.bang().eeprom_read(word));
        s.machine().nvram_save();
        EXPECT_EQ("Keeping unusable NVRAM file " + file + " as " + file + ".bak\n", out.warnings());
    }
    EXPECT_EQ(0, run_command("cmp " + shell_quote(file + ".bak") + " " + shell_quote(tmp("damaged"))).status);
    EXPECT_EQ("512\n", run_command("stat -c %s " + shell_quote(file)).out);
}

// Plants out-of-range positions, addresses and states in the saved items, as a damaged save state
// could, then clocks the chip through them. For most combinations the check is that the run gets
// through.
TEST(Rtc9701, HostileStateValuesStayInBounds)
{
    pinned_timezone const utc("UTC");
    rtc_system s;
    for (u8 state : {0, 1, 2, 3, 4, 5, 200})
        for (s32 pos : {1000, -3, 0x7fffffff, s32(0x80000000)})
            for (s32 data_pos : {-3, 40, 0x7fffffff, s32(0x80000000)})
            {
                s.item<u8>("rtc_state") = state;
                s.item<s32>("cmd_stream_pos") = pos;
                s.item<s32>("current_cmd") = 0x7fffffff;
                s.item<s32>("rtc9701_data_pos") = data_pos;
                s.item<s32>("rtc9701_address_pos") = 0x7fffffff;
                s.item<u32>("rtc9701_current_address") = 0xffffffff;
                // Level 0 selects the chip; at level 1 the edges would count nothing and the
                // planted values would go unused.
                s.rtc().set_cs_line(0);
                for (int edge = 0; edge < 40; ++edge)
                {
                    (void)s.rtc().read_bit();
                    s.bang().edge(edge & 1);
                }
                if (state <= rtc9701_device::STATE_WRITE_ENABLE)
                {
                    // 28 is 12 address bits plus 16 data bits, the longest transfer after a
                    // command. 40 edges are enough to run past it if the position were not held.
                    EXPECT_LE(s.item<s32>("cmd_stream_pos"), 28);
                }
            }
    s.item<u8>("m_rtc.month") = 0x0f;
    s.item<u8>("m_rtc.day") = 0xff;
    s.tick(3);
}

TEST(Rtc9701, TypeAndSavedItems)
{
    pinned_timezone const utc("UTC");
    rtc_system s;
    device_type type = RTC9701;
    EXPECT_STREQ("rtc9701", type.shortname());
    EXPECT_STREQ("Epson RTC-9701-JE RTC/EEPROM", type.fullname());
    EXPECT_STREQ("src/devices/machine/rtc9701", type.source());
    EXPECT_TRUE(s.nvram().nvram_backup_enabled());
    // Name, element size and count, compared in order. A renamed, resized or moved item fails
    // here, and the names and sizes are also what item<T>() relies on in the other tests.
    std::vector<saved_layout> const expected = {{"m_latch", 4, 1},
                                                {"m_reset_line", 4, 1},
                                                {"m_clock_line", 4, 1},
                                                {"rtc_state", 1, 1},
                                                {"cmd_stream_pos", 4, 1},
                                                {"current_cmd", 4, 1},
                                                {"rtc9701_address_pos", 4, 1},
                                                {"rtc9701_current_address", 4, 1},
                                                {"rtc9701_current_data", 2, 1},
                                                {"rtc9701_data_pos", 4, 1},
                                                {"rtc9701_data", 2, 256},
                                                {"m_rtc.sec", 1, 1},
                                                {"m_rtc.min", 1, 1},
                                                {"m_rtc.hour", 1, 1},
                                                {"m_rtc.day", 1, 1},
                                                {"m_rtc.wday", 1, 1},
                                                {"m_rtc.month", 1, 1},
                                                {"m_rtc.year", 1, 1}};
    EXPECT_EQ(expected, device_saved_layout(s.machine(), s.rtc()));
    // The tick timer under its callback's name.
    bool found = false;
    // Matches by prefix, so whatever the entry's name holds after m_period is left open.
    for (auto const &entry : s.machine().save().entries())
        found |= entry->name().starts_with("timer/rtc9701_device::timer_callback/0/m_period");
    EXPECT_TRUE(found);
}

} // namespace
