// The SH-4 refresh counter in scheduler time and the BCD clock, the clock judged by date -u.
#include "tests/support/sh/shrig.h"

#include "emu/machine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using zelk::test::sh_rig;
using zelk::test::SH_RIG_RAM;
using zelk::test::sh_rig_state;

namespace
{

// Checks two counters that advance with scheduler time: the refresh counter, whose matches with
// RTCOR feed RFCR, and the BCD calendar clock. Registers are written through the program space and
// read back either there, which gives the live RTCNT, or with reg(), which takes the stored word.
// run_clocks() takes positions measured from t0, not steps, so a test that restarts a count sets
// t0 again first. The calendar is stepped by calling its functions directly or by letting the
// scheduler tick, and the results are compared with those of date.
constexpr u32 CODE = SH_RIG_RAM + 0x1000;
constexpr u32 MCR = 0xff800014, RTCSR = 0xff80001c, RTCNT = 0xff800020, RTCOR = 0xff800024, RFCR = 0xff800028;
constexpr u32 R64CNT = 0xffc80000, RSECCNT = 0xffc80004, RMINCNT = 0xffc80008, RHRCNT = 0xffc8000c, RWKCNT = 0xffc80010,
              RDAYCNT = 0xffc80014, RMONCNT = 0xffc80018, RYRCNT = 0xffc8001c, RCR1 = 0xffc80038, RCR2 = 0xffc8003c;

// An SH-4 whose bus runs at 25.6 MHz (102.4 MHz setting, mode pins 0: a quarter).
struct ShRefresh : ::testing::Test
{
    // The rig is built in the initialiser list, before the body runs, so the clock hook has to be
    // set from the options callback to be in place when the CPU is configured.
    ShRefresh()
        : rig(SH4BE, [](emu_options &)
              { sh_rig_state::s_configure_cpu = [](sh34_base_device &cpu) { cpu.set_clock_setting(102'400'000); }; })
    {
        // The hook is static and outlives this fixture; left set, it would also change the clock
        // of rigs built by later tests.
        sh_rig_state::s_configure_cpu = nullptr;
        rig.load_opcodes(CODE, {0xaffe, 0x0009});
        rig.start_at(CODE, SH_RIG_RAM, 0xf0);
        t0 = now();
    }
    sh_rig rig;
    sh34_base_device &cpu = rig.cpu();
    attotime t0;
    address_space &space() { return rig.program(); }
    // Takes the word from the on-chip array without a bus read, so it shows what is stored and not
    // a count worked out at the moment of reading.
    u32 reg(u32 a) { return cpu.onchip()[sh4_register_index(a)]; }
    attotime now() { return rig.machine().machine().time(); }
    // Runs to t0 + n bus clocks and a few attoseconds either side.
    void run_clocks(u64 clocks, s64 attos = 0)
    {
        attotime t = t0;
        // One bus clock is exactly 39,062,500,000 attoseconds, so the multiplication adds no
        // rounding error and a single attosecond is enough to separate "just before" from "at" a
        // tick.
        attotime c(0, ATTOSECONDS_PER_SECOND / 25'600'000);
        c *= u32(clocks);
        t += c;
        if (attos < 0)
            t -= attotime(0, -attos);
        else
            t += attotime(0, attos);
        rig.machine().run_until(t);
    }
};

TEST_F(ShRefresh, TheMatchComesAfterTheTicksToRtcor)
{
    ASSERT_EQ(cpu.bus_clock_hz(), 25'600'000);
    struct row
    {
        u32 rtcnt, rtcor, ticks;
    };
    // The count runs up modulo 256 until it equals RTCOR. From 0x80 to 0x10 it takes 0x80 ticks to
    // wrap and 0x10 more, 0x90 together. Starting equal to RTCOR is no match, so 0x42 needs a full
    // turn of 256 ticks.
    for (row r : {row{0, 0x10, 0x10}, row{0x80, 0x10, 0x90}, row{0x42, 0x42, 256}})
    {
        // Clock select 0 holds the counter still while RTCOR and RTCNT are loaded, so the new row
        // starts from known values.
        space().write_dword(RTCSR, 0);
        space().write_dword(RTCOR, r.rtcor);
        space().write_dword(RTCNT, r.rtcnt);
        t0 = now();
        space().write_dword(RTCSR, 0x08); // CKS 1: four bus clocks a tick
        run_clocks(4 * r.ticks, -1);
        EXPECT_FALSE(reg(RTCSR) & 0x80) << r.rtcnt;
        // One attosecond before the match the last tick is still to come: 0x80 + 0x90 - 1 is
        // 0x10f, which reads as 0x0f. At the match itself RTCNT restarts from 0 and does not stay
        // at RTCOR.
        EXPECT_EQ(space().read_dword(RTCNT), (r.rtcnt + r.ticks - 1) & 0xff) << r.rtcnt;
        run_clocks(4 * r.ticks);
        EXPECT_TRUE(reg(RTCSR) & 0x80) << r.rtcnt;
        EXPECT_EQ(space().read_dword(RTCNT), 0u);
    }
}

TEST_F(ShRefresh, CksZeroFreezesTheCount)
{
    space().write_dword(RTCOR, 0xff);
    space().write_dword(RTCSR, 0x10); // CKS 2: 16 bus clocks a tick
    // 33 whole ticks and three bus clocks of the next one; the part tick must not show in the
    // frozen count.
    run_clocks(16 * 0x21 + 3);
    space().write_dword(RTCSR, 0);
    EXPECT_EQ(space().read_dword(RTCNT), 0x21u);
    run_clocks(16 * 0x80);
    EXPECT_EQ(space().read_dword(RTCNT), 0x21u);
    EXPECT_EQ(reg(RTCNT), 0x21u);
}

TEST_F(ShRefresh, RefreshCountsOverflowAt512WithLmtsAnd1024Without)
{
    for (u32 lmts : {1u, 0u})
    {
        space().write_dword(RTCSR, 0);
        space().write_dword(RFCR, 0);
        space().write_dword(MCR, 4); // refresh on, CAS before RAS
        // With RTCOR 1 and RTCNT restarting at 0, each tick is a match and so one refresh. RFCR
        // therefore counts once in four bus clocks, and refresh number 511 falls at clock 2044.
        space().write_dword(RTCOR, 1);
        space().write_dword(RTCNT, 0);
        t0 = now();
        space().write_dword(RTCSR, 0x08 | lmts);
        u32 const limit = lmts ? 512 : 1024;
        run_clocks(4 * (limit - 1));
        EXPECT_EQ(reg(RFCR), limit - 1);
        EXPECT_FALSE(reg(RTCSR) & 4);
        run_clocks(4 * limit);
        EXPECT_EQ(reg(RFCR), 0u) << lmts;
        // The last refresh sets both flags: 0x80 for the match and 4 for the overflow of RFCR.
        EXPECT_EQ(reg(RTCSR) & 0x84, 0x84u) << lmts;
        if (!lmts)
            continue;
        space().write_dword(RTCSR, 0x08); // LMTS off: 512 passes
        // The restart of the clock select and the new t0 happen at the same scheduler time, so the
        // next refresh is due exactly four clocks later.
        t0 = now();
        space().write_dword(RFCR, 511);
        run_clocks(4 * 1);
        EXPECT_EQ(reg(RFCR), 512u);
    }
}

TEST_F(ShRefresh, R64cntWrapsAndTheCarryComesAt64)
{
    space().write_dword(R64CNT, 0);
    space().write_dword(RSECCNT, 0x58);
    // A second is 128 callbacks, but the carry into RSECCNT comes halfway, when R64CNT goes from
    // 63 to 64. The wrap from 127 to 0 adds no second, which the next 64 callbacks show.
    for (int i = 0; i < 63; ++i)
        cpu.sh4_rtc_timer_callback(0);
    EXPECT_EQ(reg(R64CNT), 63u);
    EXPECT_FALSE(reg(RCR1) & 0x80);
    cpu.sh4_rtc_timer_callback(0);
    EXPECT_EQ(reg(R64CNT), 64u);
    EXPECT_TRUE(reg(RCR1) & 0x80);
    EXPECT_EQ(reg(RSECCNT), 0x59u);
    for (int i = 0; i < 64; ++i)
        cpu.sh4_rtc_timer_callback(0);
    EXPECT_EQ(reg(R64CNT), 0u);
    EXPECT_EQ(reg(RSECCNT), 0x59u);
    // RCR1 bit 3 rising inverts bit 0; RCR2 reset clears R64CNT and itself.
    space().write_dword(RCR1, 0x08);
    EXPECT_EQ(reg(RCR1), 0x09u);
    // Bit 3 is already set, so there is no rising edge and bit 0 is stored as written.
    space().write_dword(RCR1, 0x09);
    EXPECT_EQ(reg(RCR1), 0x09u);
    space().write_dword(R64CNT, 0x33);
    space().write_dword(RCR2, 0x0a);
    EXPECT_EQ(reg(R64CNT), 0u);
    EXPECT_EQ(reg(RCR2), 0x08u);
}

TEST_F(ShRefresh, ThirtySecondAdjustAndOddMonths)
{
    struct row
    {
        u32 sec, min_after;
    };
    // The adjustment rounds to the nearest minute: 29 seconds drop to 0 and leave minute 10, 30
    // seconds carry into minute 11. The second row writes 0x0c over 0x0c and still adjusts, so no
    // edge of the bit is needed.
    for (row r : {row{0x29, 0x10}, row{0x30, 0x11}})
    {
        space().write_dword(RMINCNT, 0x10);
        space().write_dword(RSECCNT, r.sec);
        space().write_dword(R64CNT, 0x20);
        space().write_dword(RCR2, 0x0c);
        EXPECT_EQ(reg(RSECCNT), 0u);
        EXPECT_EQ(reg(RMINCNT), r.min_after) << std::hex << r.sec;
        EXPECT_EQ(reg(R64CNT), 0u);
        EXPECT_EQ(reg(RCR2), 0x0cu);
    }
    // A month that is no month 1-12 has no days: the next carry starts the following "month".
    for (u32 month : {0x13u, 0x1fu})
    {
        space().write_dword(RMONCNT, month);
        space().write_dword(RDAYCNT, 0x05);
        space().write_dword(RSECCNT, 0x59);
        // The minute is far from 59 here, so one carry out of the seconds is enough to have the
        // day checked against the month; no whole day has to pass. The month goes up in BCD, 0x1f
        // becoming 0x20.
        cpu.increment_rtc_time(0);
        EXPECT_EQ(reg(RDAYCNT), 1u);
        EXPECT_EQ(reg(RMONCNT), month == 0x13 ? 0x14u : 0x20u);
    }
}

TEST(ShRefreshSh3, GuardsOfTheSh4OnlyOperations)
{
    sh_rig rig(SH3BE);
    // Gives the error text, or an empty string when nothing was thrown, so a guard that does not
    // fire fails the comparison.
    auto text = [](auto const &f)
    {
        try
        {
            f();
        }
        catch (emu_fatalerror const &e)
        {
            return std::string(e.what());
        }
        return std::string();
    };
    sh34_base_device &cpu = rig.cpu();
    EXPECT_EQ(text([&] { cpu.sh4_refresh_timer_recompute(); }), "sh4_refresh_timer_recompute uses m_m[] with SH3\n");
    EXPECT_EQ(text([&] { cpu.sh4_refresh_timer_callback(0); }), "sh4_refresh_timer_callback uses m_m[] with SH3\n");
    EXPECT_EQ(text([&] { cpu.increment_rtc_time(0); }), "increment_rtc_time uses m_m[] with SH3\n");
}

// The clock against date -u: random instants and step counts, the registers loaded from date's
// fields and N one-second steps compared with date's answer for t + N.
TEST_F(ShRefresh, TheClockAgreesWithDate)
{
    ZELK_REQUIRE_TOOL("date");
    zelk::test::pinned_timezone utc("UTC");
    // The fixed seed and the plain modulo below give the same samples in each run, so a failure
    // can be repeated.
    std::mt19937_64 random(21);
    struct sample
    {
        s64 t, n;
    };
    // Both sides of the century rule: 2000 is a leap year, 2100 is not.
    std::vector<sample> samples = {{951782399, 1}, {951782399, 86401}, {4107456000 + 86399, 86401}};
    // 2000-02-28 23:59:59 -> 02-29 00:00:00 -> 03-01; 2100-02-28 -> 2100-03-01.
    s64 const from = 631152000, to = 4102444799; // 1990 to 2099
    while (samples.size() < 2000)
        samples.push_back({from + s64(random() % u64(to - from)), s64(random() % 200000)});
    // 400 days from 1 January 1990 cross each month end of a year and the year end itself.
    samples.push_back({from, 400LL * 86400});
    // The last ones tick through the scheduler instead, 128 ticks a second, the processor halted.
    constexpr size_t TICKED = 20;
    for (size_t i = 0; i < TICKED; ++i)
        samples.push_back({from + s64(random() % u64(to - from)), 1 + s64(random() % 60)});
    std::string before, after;
    for (sample const &s : samples)
    {
        // "@" marks seconds since 1970 for date. There is one line per sample, so the answers come
        // back in sample order and the two streams stay in step below.
        before += "@" + std::to_string(s.t) + "\n";
        after += "@" + std::to_string(s.t + s.n) + "\n";
    }
    zelk::test::temp_folder dir;
    zelk::test::write_file(dir / "before", before);
    zelk::test::write_file(dir / "after", after);
    auto run = [&](char const *name)
    {
        auto r = zelk::test::run_command("TZ=UTC date -u -f " + zelk::test::shell_quote(dir / name) +
                                         " '+%Y %m %d %H %M %S %w'");
        EXPECT_EQ(r.status, 0);
        return r.out;
    };
    std::istringstream in(run("before")), out(run("after"));
    // One decimal digit per nibble: 1999 becomes 0x1999.
    auto bcd = [](int v) { return u32((v / 1000) << 12 | ((v / 100) % 10) << 8 | ((v / 10) % 10) << 4 | v % 10); };
    int failures = 0;
    for (sample const &s : samples)
    {
        int y, mo, d, h, mi, se, w;
        in >> y >> mo >> d >> h >> mi >> se >> w;
        space().write_dword(RYRCNT, bcd(y));
        space().write_dword(RMONCNT, bcd(mo));
        space().write_dword(RDAYCNT, bcd(d));
        space().write_dword(RHRCNT, bcd(h));
        space().write_dword(RMINCNT, bcd(mi));
        space().write_dword(RSECCNT, bcd(se));
        space().write_dword(RWKCNT, u32(w));
        if (&s >= &samples[samples.size() - TICKED])
        {
            cpu.suspend(SUSPEND_REASON_HALT, true);
            attotime t = now();
            // A whole number of seconds holds 128 ticks each, so it gives exactly n carries
            // wherever R64CNT stood at the start.
            t += attotime::from_seconds(s32(s.n));
            rig.machine().run_until(t);
        }
        else
            for (s64 k = 0; k < s.n; ++k)
                cpu.increment_rtc_time(0);
        out >> y >> mo >> d >> h >> mi >> se >> w;
        u32 const want[7] = {bcd(y), bcd(mo), bcd(d), bcd(h), bcd(mi), bcd(se), u32(w)};
        u32 const got[7] = {reg(RYRCNT),  reg(RMONCNT), reg(RDAYCNT), reg(RHRCNT),
                            reg(RMINCNT), reg(RSECCNT), reg(RWKCNT)};
        bool same = true;
        for (int i = 0; i < 7; ++i)
            same = same && want[i] == got[i];
        // Each mismatch is counted, but only the first four are printed.
        if (!same && ++failures < 5)
            ADD_FAILURE() << "t " << s.t << " + " << s.n << std::hex << ": year " << got[0] << " want " << want[0]
                          << ", month " << got[1] << "/" << want[1] << ", day " << got[2] << "/" << want[2] << ", hour "
                          << got[3] << "/" << want[3] << ", min " << got[4] << "/" << want[4] << ", sec " << got[5]
                          << "/" << want[5] << ", week " << got[6] << "/" << want[6];
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
