// The EPIC12 on its test machine: registers through the program space, the busy period, the
// snapshot and its waits, command lists against the model's interpreter, the bounds rulings,
// the FPGA port, and saves, loads, resets and stops.
#include "epic12_model.h"
#include "epic12_rig.h"

#include "tests/support/fataltext.h"
#include "tests/support/testsupport.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zelk::test
{
namespace
{

namespace model = epic12_model;
using draw_cmd = list_builder::draw_cmd;

constexpr attotime ns(s64 n)
{
    return attotime::from_nsec(n);
}

// Waits for the pending list the way the screen does.
void sync(epic12_device &blitter)
{
    // The bitmap is one pixel and is thrown away: what matters is that draw_screen waits for a
    // pending list before it copies. Tests call this between start_list and a look at the frame
    // buffer, because drawing may still be going on when start_list returns.
    bitmap_rgb32 screen(1, 1);
    blitter.draw_screen(screen, rectangle(0, 0, 0, 0));
}

// Returns the first pixel of row 0. The tests index it as y * 8192 + x, so they rely on the rows
// lying one after another with a pitch of 8192 pixels and no padding.
u32 *fb(epic12_device &blitter)
{
    return blitter.frame_buffer().pix(0);
}

// Counts exact matches, so the caller's text must include the device tag and the closing newline.
int count_lines(std::vector<std::string> const &log, std::string const &line)
{
    int n = 0;
    for (std::string const &l : log)
        n += l == line;
    return n;
}

// The prefix that the device's log lines carry; expected lines are built as TAG plus the message.
std::string const TAG = "[:blitter] ";

// Counts the process's threads by listing /proc/self/task, where Linux keeps one directory entry
// per thread.
int thread_count()
{
    int n = 0;
    for ([[maybe_unused]] auto const &entry : std::filesystem::directory_iterator("/proc/self/task"))
        n++;
    return n;
}

//-------------------------------------------------
// registers
//-------------------------------------------------

TEST(Epic12Registers, MapThroughTheProgramSpace)
{
    // The rig arguments are the RAM size and whether the port-read callback is bound. The second
    // rig leaves it unbound, so reading 0x50 there gives 0 instead of the 0x1234 seen here.
    epic12_rig rig({0x800000, true});
    epic12_rig unbound;
    rig.tm().clear_log();

    struct read_case
    {
        offs_t offset;
        u32 expected;
        bool logged;
    };
    // The first four offsets are answered without logging: 0x10 is the status, 0x10 when idle, and
    // 0x50 comes from the bound callback. The last three are not readable registers, so they give
    // 0 and leave one log line.
    read_case const reads[] = {
        {0x24, 0xffffffff, false}, {0x28, 0xffffffff, false}, {0x10, 0x10, false}, {0x50, 0x1234, false},
        {0x0c, 0, true},           {0x00, 0, true},           {0x54, 0, true}};
    for (read_case const &c : reads)
    {
        rig.tm().clear_log();
        EXPECT_EQ(c.expected, rig.reg_r(c.offset)) << std::hex << c.offset;
        EXPECT_EQ(c.logged ? 1u : 0u, rig.tm().log().size()) << std::hex << c.offset;
    }
    rig.tm().clear_log();
    rig.reg_r(0x0c);
    ASSERT_EQ(1u, rig.tm().log().size());
    // The logged numbers are the byte offset and the access mask in eight hex digits; a full
    // 32-bit read has the mask ffffffff.
    EXPECT_EQ(TAG + "unknownblitter_r 0000000c ffffffff\n", rig.tm().log()[0]);
    EXPECT_EQ(0u, unbound.reg_r(0x50)) << "no callback bound";

    // Writes merge under the mask.
    rig.reg_w(epic12_device::REG_GFX_ADDR, 0x12345678);
    // With the mask 0xffff0000 the upper half is replaced and the lower half kept: 0x12345678
    // becomes 0xffff5678.
    rig.reg_w(epic12_device::REG_GFX_ADDR, 0xffff0000, 0xffff0000);
    EXPECT_EQ(0xffff5678u, saved<u32>(rig.machine(), rig.blitter(), "m_gfx_addr"));

    // A 16-bit write to bits 16-31 of the execute register starts nothing; bits 0-15 start it.
    list_builder(rig.program(), EPIC12_RAM).fill(0, 0, 16, 16, 0x8000).end();
    rig.reg_w(epic12_device::REG_GFX_ADDR, EPIC12_RAM);
    // The lower address holds the upper half of the register, so the word at +4 carries bits 16-31
    // and the word at +6 carries bits 0-15, where the start bit is.
    rig.program().write_word(EPIC12_REGS + 4, 1);
    EXPECT_FALSE(rig.blitter().busy());
    rig.program().write_word(EPIC12_REGS + 6, 1);
    EXPECT_TRUE(rig.blitter().busy());
    // The status register reads 0 during the busy period and goes back to 0x10 at its end.
    EXPECT_EQ(0u, rig.reg_r(0x10));
    // An execute without bits 0-7 in its mask, or without bit 0, does nothing.
    rig.run_for(ns(3000));
    // The 16 x 16 fill keeps the device busy for 2,640 ns, so 3,000 ns is past the end.
    EXPECT_FALSE(rig.blitter().busy());
    rig.reg_w(epic12_device::REG_EXEC, 0xffffff01, 0xffffff00);
    rig.reg_w(epic12_device::REG_EXEC, 0xfffffffe);
    EXPECT_FALSE(rig.blitter().busy());

    // A reset during a busy period reads idle at once; the later timer changes nothing.
    rig.reg_w(epic12_device::REG_EXEC, 1);
    EXPECT_TRUE(rig.blitter().busy());
    rig.blitter().reset();
    EXPECT_EQ(0x10u, rig.reg_r(0x10));
    // This runs past the moment at which the interrupted period would have ended, so a timer left
    // over from before the reset would show up as a changed status.
    rig.run_for(ns(3000));
    EXPECT_EQ(0x10u, rig.reg_r(0x10));

    // A second install replaces the first: one working install.
    rig.blitter().install_handlers(EPIC12_REGS, EPIC12_REGS_END);
    // The read checks the new read handler, and the execute write below checks the new write
    // handler.
    EXPECT_EQ(0xffffffffu, rig.reg_r(0x24));
    rig.reg_w(epic12_device::REG_EXEC, 1);
    EXPECT_TRUE(rig.blitter().busy());
}

TEST(Epic12Registers, RamSizeMustBeAPowerOfTwo)
{
    // Zero has no bit set and 0x600000 has two (4 MiB + 2 MiB), so both fail the power-of-two
    // rule.
    for (u64 size : {u64(0), u64(0x600000)})
    {
        try
        {
            epic12_rig rig({size, false});
            // Reached if construction did not throw. The rig is built inside the try block because
            // the size is checked while the device starts.
            ADD_FAILURE() << "started with RAM size " << size;
        }
        catch (emu_fatalerror const &e)
        {
            char expected[128];
            std::snprintf(expected, sizeof(expected),
                          "EPIC12 ':blitter': RAM size 0x%X is not a power of two of at least 8 bytes", unsigned(size));
            EXPECT_EQ(std::string(expected), e.what());
        }
    }
}

// The saved items in registration order, under their names, m_busy last.
TEST(Epic12Registers, SavedItems)
{
    epic12_rig rig;
    // The fields are name, element size in bytes and element count. The vectors are compared in
    // order, so adding, renaming, resizing or moving a saved item fails here, as each of these
    // changes the state layout. For example, m_ram16_copy is 0x400000 elements of 2 bytes, an 8
    // MiB copy of the list RAM.
    std::vector<saved_layout> const expected = {
        {"m_gfx_addr", 4, 1},
        {"m_gfx_scroll_0_x", 4, 1},
        {"m_gfx_scroll_0_y", 4, 1},
        {"m_gfx_scroll_1_x", 4, 1},
        {"m_gfx_scroll_1_y", 4, 1},
        {"m_gfx_addr_shadowcopy", 4, 1},
        {"m_gfx_scroll_0_x_shadowcopy", 4, 1},
        {"m_gfx_scroll_0_y_shadowcopy", 4, 1},
        {"m_gfx_scroll_1_x_shadowcopy", 4, 1},
        {"m_gfx_scroll_1_y_shadowcopy", 4, 1},
        {"m_ram16_copy", 2, 0x400000},
        {"*m_bitmaps", 4, 8192 * 4096},
        {"m_firmware_pos", 4, 1},
        {"m_firmware_port", 1, 1},
        {"m_firmware", 1, 290405},
        {"m_firmware_version", 4, 1},
        {"m_blit_delay_ns", 8, 1},
        {"m_blit_idle_op_bytes", 2, 1},
        {"m_busy", 4, 1},
    };
    EXPECT_EQ(expected, device_saved_layout(rig.machine(), rig.blitter()));
    // Before a bitstream has arrived the version is -1, the same value as for an unrecognized one.
    EXPECT_EQ(-1, rig.blitter().firmware_version());
    EXPECT_NE(std::string::npos, std::string(EPIC12.source()).find("src/devices/video/epic12"));
    EXPECT_STREQ("epic12", EPIC12.shortname());
    EXPECT_STREQ("EPIC12 Blitter", EPIC12.fullname());
}

//-------------------------------------------------
// timing
//-------------------------------------------------

class Epic12Timing : public ::testing::Test
{
protected:
    // Starts the list and returns its busy period, checking the status just before and at its end.
    s64 busy_period(list_builder const &list, u32 scroll1_x = 0, u32 scroll1_y = 0)
    {
        m_rig.start_list(list.start(), scroll1_x, scroll1_y);
        EXPECT_TRUE(m_rig.blitter().busy());
        attotime const left = m_rig.busy_left();
        // A nanosecond is 10^9 attoseconds, and ATTOSECONDS_PER_SECOND_SQRT is 10^9, so the
        // division turns attoseconds into whole nanoseconds.
        s64 const period = left.as_attoseconds() / ATTOSECONDS_PER_SECOND_SQRT;
        if (period > 0)
        {
            // Stopping 1 ns short and then taking the last step pins the end of the period from
            // both sides; a period that is off by a nanosecond fails one of the two status checks.
            m_rig.run_for(left - ns(1));
            EXPECT_EQ(0u, m_rig.reg_r(0x10)) << "busy 1 ns before the end";
            m_rig.run_for(ns(1));
        }
        else
        {
            // Armed for now: it fires at this emulated time, once the scheduler runs.
            EXPECT_EQ(m_rig.now(), m_rig.blitter().delay_timer()->expire());
            // One attosecond is the smallest step of emulated time, enough to make the scheduler
            // run the timer that is already due.
            m_rig.run_for(attotime(0, 1));
        }
        EXPECT_EQ(0x10u, m_rig.reg_r(0x10)) << "idle at the end";
        return period;
    }
    // Tests may build one list after another at the same offset, because a start takes its own
    // copy of the RAM. A different offset is needed when two lists must exist side by side.
    list_builder list(u32 offset = 0) { return list_builder(m_rig.program(), EPIC12_RAM + offset); }

    // Idle bytes collected by one list stay in the device for the next, so the order of the lists
    // within a test affects the expected times. The next test begins with a new rig.
    epic12_rig m_rig;
};

TEST_F(Epic12Timing, BusyPeriods)
{
    // A list holding just its end, and one whose first word is zero, still arm the timer, but for
    // a period of zero.
    EXPECT_EQ(0, busy_period(list().end()));
    EXPECT_EQ(0, busy_period(list().word(0x0000)));
    // 256 colours follow a 16-byte header: 20 * floor((16 + 512) / 4) = 20 * 132 = 2,640 ns.
    EXPECT_EQ(2640, busy_period(list().fill(0, 0, 16, 16, 0x8000).end()));

    draw_cmd d;
    d.w = d.h = 32;
    d.src_x = 0;
    d.src_y = 256;
    EXPECT_EQ(10621, busy_period(list().clip(0).draw(d).end()));
    d.dst_x = 1;
    // The size and the source are unchanged, yet moving the destination by one pixel costs 1,235
    // ns more: the cost of a draw depends on where it lies as well as on its area.
    EXPECT_EQ(11856, busy_period(list().clip(0).draw(d).end()));
}

TEST_F(Epic12Timing, IdleBytesAndOverhead)
{
    // Culled draws: 20 idle bytes each; the fourth passes 63 (+700 ns, 16 left), a visible draw clears.
    draw_cmd culled;
    culled.dst_x = 1000; // the draw window is 0-319
    culled.w = culled.h = 8;
    draw_cmd visible = culled;
    visible.dst_x = 0;
    // The sums below count from zero, so the device must not start with idle bytes left over.
    ASSERT_EQ(0u, m_rig.blitter().blit_idle_op_bytes());
    // Four draws give 4 * 20 = 80 bytes. Passing 63 takes 64 away and adds 700 ns, which leaves 80
    // - 64 = 16.
    EXPECT_EQ(700, busy_period(list().draw(culled).draw(culled).draw(culled).draw(culled).end()));
    EXPECT_EQ(16u, m_rig.blitter().blit_idle_op_bytes());
    // The period is not checked here; the list is run for its effect on the idle count, which a
    // draw inside the window sets back to 0.
    busy_period(list().draw(visible).end());
    EXPECT_EQ(0u, m_rig.blitter().blit_idle_op_bytes());

    // 32 clips from 0: +700 ns once.
    list_builder clips = list();
    for (int i = 0; i < 32; i++)
        clips.clip(1);
    // A single 700 ns charge with nothing left over means 32 clips make exactly 64 bytes, 2 for
    // each clip.
    EXPECT_EQ(700, busy_period(clips.end()));
    EXPECT_EQ(0u, m_rig.blitter().blit_idle_op_bytes());

    // Three culled draws leave 60, carried into the next list, whose first culled draw passes 63.
    EXPECT_EQ(0, busy_period(list().draw(culled).draw(culled).draw(culled).end()));
    EXPECT_EQ(60u, m_rig.blitter().blit_idle_op_bytes());
    // An empty list neither charges nor clears the 60 bytes, so the draw after it reaches 60 + 20
    // = 80 and again leaves 16.
    EXPECT_EQ(0, busy_period(list().word(0x0000)));
    EXPECT_EQ(700, busy_period(list().draw(culled).end()));
    EXPECT_EQ(16u, m_rig.blitter().blit_idle_op_bytes());

    // Costs summing to 63,600 ns get 2,160 ns more; 63,599 ns none. An upload of n words costs
    // 20 * floor((16 + 2n) / 4) and a 7 x 6 draw at the origin 1,079 ns.
    EXPECT_EQ(65760, busy_period(list().fill(0, 0, 6352, 1, 0).end()));
    draw_cmd small;
    small.w = 7;
    small.h = 6;
    // 6,244 words cost 20 * 3,126 = 62,520 ns, and the draw's 1,079 bring the sum to 63,599, one
    // below the threshold. The clip adds idle bytes but no time.
    EXPECT_EQ(63599, busy_period(list().fill(0, 0, 6244, 1, 0).clip(0).draw(small).end()));
}

TEST_F(Epic12Timing, SecondListRestartsTheBusyPeriod)
{
    list_builder first = list().fill(0, 0, 64, 64, 0x8000).end();
    // The first list takes 16 + 2 * 4,096 = 8,208 bytes, so an offset of 0x10000 keeps the second
    // clear of it.
    list_builder second = list(0x10000).fill(0, 0, 16, 16, 0x8000).end();
    m_rig.start_list(first.start());
    m_rig.run_for(ns(100));
    m_rig.start_list(second.start());
    // The first list costs 20 * floor((16 + 8,192) / 4) = 41,040 ns and would have 40,940 left.
    // The new period counts from the second start and replaces the old one instead of being added
    // to it.
    EXPECT_EQ(ns(2640), m_rig.busy_left());
}

//-------------------------------------------------
// snapshot and waits
//-------------------------------------------------

TEST(Epic12Lists, SnapshotWaitsAndScroll)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();

    // RAM changed right after the start does not change what is drawn.
    list_builder(rig.program(), EPIC12_RAM).fill(10, 0, 4, 1, 0x801f).end();
    rig.start_list(EPIC12_RAM);
    list_builder(rig.program(), EPIC12_RAM).fill(10, 0, 4, 1, 0xfc00).end();
    sync(b);
    // Index 13 is the last of the four pixels from x = 10. It shows the first colour although the
    // list in RAM was overwritten before the wait.
    EXPECT_EQ(epic12_device::pixel_from_colour(0x801f), fb(b)[13]);

    // A second start waits for the first to finish drawing: the second copies the first's pixels.
    list_builder(rig.program(), EPIC12_RAM).fill(0, 100, 2048, 512, 0x83e0).end();
    draw_cmd copy;
    // This is the last pixel of the fill: x = 2047 and y = 100 + 511 = 611. If the second list
    // began before the first was finished, this pixel would be the likeliest to be missing from
    // the copy.
    copy.src_x = 2047;
    copy.src_y = 611;
    copy.dst_x = 0;
    copy.dst_y = 0;
    // The fill list is 2 MiB of colours plus its header, so a list 4 MiB further on does not
    // overlap it.
    list_builder(rig.program(), EPIC12_RAM + 0x400000).clip(0).draw(copy).end();
    rig.start_list(EPIC12_RAM);
    rig.start_list(EPIC12_RAM + 0x400000);
    sync(b);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x83e0), fb(b)[0]);

    // A clip with word 1 = 1 uses the scroll-1 values of the list start.
    list_builder(rig.program(), EPIC12_RAM)
        .fill(0, 0, 1, 1, 0xffff)
        .clip(1)
        .draw(draw_cmd{0, 0, 0, 0, 0, 500, 300, 1, 1})
        .end();
    rig.start_list(EPIC12_RAM, 500, 300);
    // The registers change while the list may still be drawing. With a scroll of (0, 0) the window
    // would span x = 0-319 and cut off the pixel at (500, 300), so its arrival proves that the
    // values were latched at the start.
    rig.reg_w(epic12_device::REG_SCROLL_1_X, 0);
    rig.reg_w(epic12_device::REG_SCROLL_1_Y, 0);
    sync(b);
    EXPECT_EQ(epic12_device::pixel_from_colour(0xffff), fb(b)[300 * 8192 + 500]);

    // draw_screen with a list pending shows the completed list; scroll-0 wraps both ways.
    list_builder(rig.program(), EPIC12_RAM).fill(8190, 4095, 4, 1, 0x801f).fill(0, 0, 2, 1, 0xfc00).end();
    rig.start_list(EPIC12_RAM);
    rig.reg_w(epic12_device::REG_SCROLL_0_X, 8190);
    rig.reg_w(epic12_device::REG_SCROLL_0_Y, 4095);
    bitmap_rgb32 screen(320, 240);
    osd_ticks_t const waited = b.draw_wait_ticks();
    b.draw_screen(screen, rectangle(0, 319, 0, 239));
    // The wait for the pending list counts toward the draw wait; a screen with none pending adds
    // nothing.
    osd_ticks_t const after_wait = b.draw_wait_ticks();
    EXPECT_GT(after_wait, waited);
    EXPECT_EQ(fb(b)[4095 * 8192 + 8190], screen.pix(0)[0]);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x801f), screen.pix(0)[0]);
    // From scroll (8190, 4095), screen column 2 is x = 8192, which wraps to 0, and screen row 1 is
    // y = 4096, which wraps to 0. This line covers the horizontal wrap and the next one both
    // together.
    EXPECT_EQ(fb(b)[4095 * 8192 + 0], screen.pix(0)[2]);
    EXPECT_EQ(fb(b)[0], screen.pix(1)[2]);
    // 0x80000000 negates in wrapping arithmetic.
    rig.reg_w(epic12_device::REG_SCROLL_0_X, 0x80000000);
    rig.reg_w(epic12_device::REG_SCROLL_0_Y, 0x80000000);
    b.draw_screen(screen, rectangle(0, 319, 0, 239));
    // 2^31 is a multiple of both 8192 and 4096, so this scroll lands on the buffer's origin.
    EXPECT_EQ(fb(b)[0], screen.pix(0)[0]);
    EXPECT_EQ(after_wait, b.draw_wait_ticks());
}

//-------------------------------------------------
// command lists
//-------------------------------------------------

TEST(Epic12Lists, CommandEdges)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();

    // An upload at (8190, 0) of width 4 continues on row 1; its log line comes from the pre-pass.
    rig.tm().clear_log();
    list_builder(rig.program(), EPIC12_RAM).upload(8190, 0, 4, 1, {0x8001, 0x8002, 0x8003, 0x8004}).end();
    rig.start_list(EPIC12_RAM);
    // The line is present before the wait: the pre-pass over the list logs and adds up the costs
    // within the start itself, apart from the drawing.
    ASSERT_EQ(1u, rig.tm().log().size());
    EXPECT_EQ(TAG + "GFX COPY: DST 00,1FFE,000 DIM 04,001\n", rig.tm().log()[0]);
    sync(b);
    // The expected indices run straight on: 8192 and 8193 are x = 0 and 1 of row 1.
    EXPECT_EQ(epic12_device::pixel_from_colour(0x8001), fb(b)[8190]);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x8002), fb(b)[8191]);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x8003), fb(b)[8192]);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x8004), fb(b)[8193]);

    // A destination x of 0xfff0 is culled (idle bytes, no cost) but drawn, clipped.
    std::vector<u16> colours(32 * 2, 0x801f);
    list_builder(rig.program(), EPIC12_RAM).upload(100, 100, 32, 2, colours).end();
    rig.start_list(EPIC12_RAM);
    sync(b);
    u16 const idle = b.blit_idle_op_bytes();
    draw_cmd d;
    d.src_x = 100;
    d.src_y = 100;
    // As a signed 16-bit value 0xfff0 is -16, so the 32-pixel draw covers x = -16 to 15. Pixel 15
    // is therefore the last one drawn, and pixel 16 must still be 0.
    d.dst_x = 0xfff0;
    d.dst_y = 10;
    d.w = 32;
    d.h = 2;
    list_builder(rig.program(), EPIC12_RAM).draw(d).end();
    rig.start_list(EPIC12_RAM);
    // The count may already hold bytes from the earlier lists, so the expected value follows the
    // carry rule: add 20, and take 64 away when the sum passes 63.
    EXPECT_EQ(idle + 20u > 63 ? idle + 20u - 64u : idle + 20u, b.blit_idle_op_bytes());
    sync(b);
    EXPECT_EQ(epic12_device::pixel_from_colour(0x801f), fb(b)[10 * 8192 + 15]);
    EXPECT_EQ(0u, fb(b)[10 * 8192 + 16]);

    // An invalid kind: one pop-up per list, the commands before it drawn and timed.
    int const popups = rig.tm().popup_count();
    list_builder(rig.program(), EPIC12_RAM).fill(0, 200, 16, 16, 0x8000).word(0x3000).word(0x3000).end();
    rig.start_list(EPIC12_RAM);
    EXPECT_EQ(popups + 1, rig.tm().popup_count());
    EXPECT_EQ("GFX op = 3000", rig.tm().popup_text());
    // The period is that of the 16 x 16 fill alone; the invalid command adds no time.
    EXPECT_EQ(ns(2640), rig.busy_left());
    sync(b);
    // In the frame buffer's format, bit 15 of the colour is moved to bit 29, and black leaves the
    // other bits 0.
    EXPECT_EQ(0x20000000u, fb(b)[200 * 8192]);
}

TEST(Epic12Lists, RoutineChoice)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();
    struct choice
    {
        u16 attr;
        u8 sa, da, tr;
        epic12_device::blitfunction expected;
    };
    // In these rows bit 11 of attr picks f1, bit 8 picks tr1, and a red tint other than 32 picks
    // ti1. Without bit 9 the simple routine is used whatever the modes; 0x0204 with both alphas at
    // 31 gets it too, or the plain one when tinted. Otherwise the table index is (bits 0-2) * 8 +
    // (bits 4-6): 0x0b35 gives 5 * 8 + 3.
    choice const cases[] = {
        {0x0204, 31, 31, 32, &epic12_device::draw_sprite_f0_ti0_tr0_simple},
        {0x0204, 31, 31, 40, &epic12_device::draw_sprite_f0_ti1_tr0_plain},
        {0x0004, 3, 3, 32, &epic12_device::draw_sprite_f0_ti0_tr0_simple},
        {0x0d35, 3, 9, 32, &epic12_device::draw_sprite_f1_ti0_tr1_simple},
        {0x0b35, 3, 9, 32, epic12_device::f1_ti0_tr1_blit_funcs[5 * 8 + 3]},
        {0x0a62, 3, 9, 40, epic12_device::f1_ti1_tr0_blit_funcs[2 * 8 + 6]},
        {0x0277, 31, 31, 63, epic12_device::f0_ti1_tr0_blit_funcs[63]},
    };
    for (choice const &c : cases)
    {
        draw_cmd d;
        d.attr = c.attr;
        d.sa = c.sa;
        d.da = c.da;
        d.tr = c.tr;
        list_builder(rig.program(), EPIC12_RAM).clip(0).draw(d).end();
        rig.start_list(EPIC12_RAM);
        sync(b);
        EXPECT_EQ(c.expected, b.last_draw()) << std::hex << c.attr;
    }
}

// Seeded random lists through the execute register against the model's interpreter.
TEST(Epic12Lists, RandomListsMatchTheModel)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();
    // The model's buffer starts at zero like the device's, and both carry on from list to list, so
    // later draws read what earlier lists left behind.
    std::vector<u32> mfb(model::PIXELS, 0);
    std::mt19937 rng(77);
    // Both ends of the range are included.
    auto rnd = [&rng](u32 lo, u32 hi) { return lo + rng() % (hi - lo + 1); };
    u16 idle = 0;

    for (int n = 0; n < 12; n++)
    {
        // The second term moves the start through the even offsets 0 to 14, so lists also begin at
        // addresses that are not multiples of 4 or 8.
        u32 const address = EPIC12_RAM + 0x1000 * rnd(0, 16) + 2 * rnd(0, 7);
        // Every third list has a scroll of 0 to -400, stored as a wrapped 32-bit value, which
        // pushes the window over the left edge. Below, lists 1, 5 and 9 place it near the bottom
        // edge instead.
        u32 const s1x = n % 3 == 0 ? u32(-int(rnd(0, 400))) : rnd(0, 8100);
        u32 const s1y = n % 4 == 1 ? rnd(3800, 4095) : rnd(0, 4000);
        list_builder l(rig.program(), address);
        int const commands = int(rnd(4, 24));
        for (int c = 0; c < commands; c++)
        {
            // Two of the six values give a clip and an upload; the other four give draws.
            switch (rnd(0, 5))
            {
            case 0:
                l.clip(u16(rnd(0, 1)));
                break;
            case 1:
            {
                u32 const w = rnd(1, 40), h = rnd(1, 20);
                // One upload in five or more starts on the last row, so that with a height above 1
                // its remaining rows fall past the end of the buffer.
                u32 const x = rnd(0, 8191), y = rng() % 5 == 0 ? 4095 : rnd(0, 4095);
                std::vector<u16> colours(std::size_t(w) * h);
                for (u16 &v : colours)
                    v = u16(rng());
                l.upload(x, y, w, h, colours);
                break;
            }
            default:
            {
                draw_cmd d;
                d.attr = u16(rng() & 0x0fff);
                d.sa = u8(rng());
                d.da = u8(rng());
                d.src_x = u16(rng());
                d.src_y = u16(rng());
                // The offset runs from -40 to 360 around a window 320 pixels wide, so many draws
                // cross an edge and some miss it. The sum wraps to 16 bits as in the command word.
                d.dst_x = u16(s1x + rnd(0, 400) - 40);
                d.dst_y = u16(s1y + rnd(0, 300) - 30);
                if (rng() % 4 == 0)
                    d.dst_x = u16(rng());
                d.w = rnd(1, 64);
                d.h = rnd(1, 48);
                d.tr = u8(rng() % 3 == 0 ? 32 : rng());
                d.tg = u8(rng() % 3 == 0 ? 32 : rng());
                d.tb = u8(rng() % 3 == 0 ? 32 : rng());
                // Random alphas would hardly ever both be 31, so a quarter of the draws are forced
                // to the attributes and alphas that lead to the simple and plain routines.
                if (rng() % 4 == 0)
                {
                    d.attr = u16((d.attr & 0x0f00) | 0x0204);
                    d.sa = d.da = 31;
                }
                l.draw(d);
                break;
            }
            }
        }
        l.end();
        // The model draws into its own buffer and returns the period and the idle bytes it
        // expects. It needs the idle count from before this list, which is why the count is
        // carried in a variable.
        model::list_result const expected = model::run_list(
            mfb.data(), [&rig](u32 a) { return rig.program().read_word(a); }, address, s1x, s1y, idle);
        rig.start_list(address, s1x, s1y);
        EXPECT_EQ(expected.delay_ns, u64(rig.busy_left().as_attoseconds() / ATTOSECONDS_PER_SECOND_SQRT)) << n;
        EXPECT_EQ(expected.idle_bytes, b.blit_idle_op_bytes()) << n;
        idle = expected.idle_bytes;
        sync(b);
        // A mismatch ends the test, since later lists would start from buffers that already
        // differ.
        ASSERT_EQ(0, std::memcmp(mfb.data(), fb(b), model::PIXELS * 4)) << "list " << n;
        rig.run_for(ns(1'000'000));
    }
}

//-------------------------------------------------
// bounds
//-------------------------------------------------

TEST(Epic12Bounds, UploadPastTheEnd)
{
    epic12_rig rig({0x1000000, false});
    epic12_device &b = rig.blitter();
    // 8192 x 4096 words at (0, 4095): 64 MiB of colours wrap through the 16 MiB RAM.
    list_builder l(rig.program(), EPIC12_RAM);
    // Words 4 and 5 are the destination, x = 0 and y = 4095. Words 6 and 7 are the width and
    // height less one, so 8191 and 4095 mean 8192 x 4096.
    l.word(0x2000).word(0).word(0).word(0).word(0).word(4095).word(8191).word(4095);
    // Fills the RAM after the 8 header words with the colour number as the pattern, bit 15 set.
    // The index is XORed with 3 because the 16-bit units lie in reverse order within each 64-bit
    // host word: list word 8 is at index 11.
    for (u32 i = 0; i < 0x1000000 / 2 - 8; i++)
        rig.ram()[(((8 + i) * 2) >> 1) ^ 3] = u16(0x8000 | (i & 0x7fff));
    std::vector<u32> mfb(model::PIXELS, 0);
    model::list_result const expected = model::run_list(
        mfb.data(), [&rig](u32 a) { return rig.program().read_word(a); }, EPIC12_RAM, 0, 0, b.blit_idle_op_bytes());
    rig.tm().clear_log();
    rig.start_list(EPIC12_RAM);
    // The log line and the cost are those of the whole upload.
    ASSERT_EQ(1u, rig.tm().log().size());
    EXPECT_EQ(TAG + "GFX COPY: DST 00,00,FFF DIM 2000,1000\n", rig.tm().log()[0]);
    EXPECT_EQ(expected.delay_ns, u64(rig.busy_left().as_attoseconds() / ATTOSECONDS_PER_SECOND_SQRT));
    sync(b);
    EXPECT_EQ(0, std::memcmp(mfb.data(), fb(b), model::PIXELS * 4));
    // Row 4095 takes the first 8,192 colours, so pixel x holds colour number x. The rows after it
    // lie outside the buffer.
    for (int x : {0, 1, 4000, 8191})
        EXPECT_EQ(epic12_device::pixel_from_colour(u16(0x8000 | (x & 0x7fff))), fb(b)[4095 * 8192 + x]) << x;
    // The pixel just before the destination stays untouched.
    EXPECT_EQ(0u, fb(b)[4094 * 8192 + 8191]);
}

TEST(Epic12Bounds, DrawWindowsOutsideTheBuffer)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();
    std::vector<u32> mfb(model::PIXELS, 0);
    struct window
    {
        u32 x, y;
    };
    // The first window runs over the right and bottom edges. The second starts at (-16, -16) when
    // read as signed. The third starts 15 below the largest signed 32-bit value, so adding the
    // window's width passes that limit.
    for (window const w : {window{8000, 4000}, window{0xfffffff0, 0xfffffff0}, window{0x7ffffff0, 0}})
    {
        list_builder l(rig.program(), EPIC12_RAM);
        l.fill(0, 0, 64, 64, 0x8421);
        draw_cmd d;
        d.w = d.h = 64;
        // These offsets from the window's origin put a draw at its corner, far outside it twice,
        // and 8 pixels before it, as 0xfff8 is -8.
        for (u16 dst : {u16(0), u16(8100), u16(4050), u16(0xfff8)})
        {
            d.dst_x = u16(w.x + dst);
            d.dst_y = u16(w.y + dst);
            l.clip(1).draw(d);
        }
        l.end();
        model::run_list(
            mfb.data(), [&rig](u32 a) { return rig.program().read_word(a); }, EPIC12_RAM, w.x, w.y, 0);
        rig.start_list(EPIC12_RAM, w.x, w.y);
        sync(b);
        EXPECT_EQ(0, std::memcmp(mfb.data(), fb(b), model::PIXELS * 4)) << w.x << "," << w.y;
    }
    // Something was drawn inside the (8000, 4000) window's intersection.
    EXPECT_EQ(epic12_device::pixel_from_colour(0x8421), fb(b)[4010 * 8192 + 8010]);
}

TEST(Epic12Bounds, ListsWithoutAnEndAreCut)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();
    u16 *const ram = rig.ram();
    u64 const words = rig.ram_size() / 2;

    // RAM full of clip commands.
    for (u64 i = 0; i < words; i += 2)
    {
        ram[i ^ 3] = 0xc000;
        ram[(i + 1) ^ 3] = 0;
    }
    rig.tm().clear_log();
    rig.start_list(EPIC12_RAM);
    ASSERT_EQ(1u, rig.tm().log().size());
    // The command count is 2^25 + 1. The reader goes round the RAM 16 times (16 * 2,097,152 =
    // 2^25) and is cut one command later, so a list that has no end still stops.
    EXPECT_EQ(TAG + "GFX list at 0C000000 cut after 33554433 commands: work limit reached\n", rig.tm().log()[0]);
    sync(b);
    // The next list runs normally.
    list_builder(rig.program(), EPIC12_RAM).fill(5, 5, 1, 1, 0xffff).end();
    rig.start_list(EPIC12_RAM);
    sync(b);
    EXPECT_EQ(epic12_device::pixel_from_colour(0xffff), fb(b)[5 * 8192 + 5]);

    // RAM full of full-buffer draws after a whole-buffer clip, looping at the RAM size.
    std::vector<u32> mfb(fb(b), fb(b) + model::PIXELS);
    list_builder l(rig.program(), EPIC12_RAM);
    l.clip(0);
    draw_cmd d;
    d.w = 8192;
    d.h = 4096;
    // With the full height, the source begins one row lower than the destination and runs one row
    // past the bottom of the buffer.
    d.src_y = 1;
    // A draw is 20 bytes and the clip before it 4. The 8 MiB then hold 419,430 draws with 4 bytes
    // over, which the padding below fills with one more two-word command, so the reader is at a
    // command boundary when it loops.
    while (l.here() + 20 <= EPIC12_RAM + rig.ram_size())
        l.draw(d);
    while (l.here() < EPIC12_RAM + rig.ram_size())
        l.word(0xc000);
    model::list_result const expected = model::run_list(
        mfb.data(), [&rig](u32 a) { return rig.program().read_word(a); }, EPIC12_RAM, 0, 0, b.blit_idle_op_bytes());
    // The expected log line uses the model's command count, which is the cut point only if the
    // model reached the limit too.
    ASSERT_TRUE(expected.cut);
    rig.tm().clear_log();
    rig.start_list(EPIC12_RAM);
    ASSERT_EQ(1u, rig.tm().log().size());
    EXPECT_EQ(TAG + "GFX list at 0C000000 cut after " + std::to_string(expected.commands) +
                  " commands: work limit reached\n",
              rig.tm().log()[0]);
    sync(b);
    EXPECT_EQ(0, std::memcmp(mfb.data(), fb(b), model::PIXELS * 4));
}

//-------------------------------------------------
// firmware
//-------------------------------------------------

// Sends bits through the FPGA port: each is a rising edge of bit 4 with bit 3 set.
void send_bits(epic12_device &b, std::vector<u8> const &bytes, int extra_bits = 0)
{
    for (int pos = 0; pos < epic12_device::FIRMWARE_BITS + extra_bits; pos++)
    {
        // Bits go out lowest first within a byte. Extra bits are sent as 0 and do not index the
        // vector, which may have no byte for them.
        bool const bit = pos < epic12_device::FIRMWARE_BITS && ((bytes[std::size_t(pos) >> 3] >> (pos & 7)) & 1);
        // Clearing bit 4 first makes the next write a rising edge; bit 5 of that write carries the
        // data.
        b.fpga_w(0, 0x08);
        b.fpga_w(0, 0x18 | (bit ? 0x20 : 0));
    }
}

TEST(Epic12Firmware, VersionsFromTheByteSum)
{
    struct version
    {
        u8 sum;
        int expected;
        char const *line;
    };
    version const versions[] = {{3, 0, "Detected firmware version A\n"},
                                {62, 1, "Detected firmware version B\n"},
                                {249, 2, "Detected firmware version C\n"},
                                {225, 3, "Detected firmware version D\n"},
                                {7, -1, "Unrecognized firmware version\n"}};
    for (version const &v : versions)
    {
        epic12_rig rig;
        epic12_device &b = rig.blitter();
        std::vector<u8> bytes(epic12_device::FIRMWARE_BYTES, 0);
        bytes[0] = 0xa5;
        bytes[1000] = 0x5a;
        // The first two bytes add up to 0xff, so this one brings the sum to v.sum modulo 256. For
        // 3 it is 4: 0xff + 4 = 0x103, whose low byte is 3.
        bytes[2] = u8(v.sum - 0xff);
        rig.tm().clear_log();
        send_bits(b, bytes);
        EXPECT_EQ(v.expected, b.firmware_version()) << int(v.sum);
        ASSERT_EQ(1u, rig.tm().log().size());
        EXPECT_EQ(TAG + v.line, rig.tm().log()[0]);
        // A write without an edge at the count repeats the line; with mask bits 0-7 clear, nothing.
        b.fpga_w(0, 0x18);
        EXPECT_EQ(2, count_lines(rig.tm().log(), TAG + v.line));
        b.fpga_w(0, 0x08, 0xff00);
        b.fpga_w(0, 0x18, 0xff00);
        EXPECT_EQ(2, count_lines(rig.tm().log(), TAG + v.line));
        EXPECT_EQ(epic12_device::FIRMWARE_BITS, b.firmware_pos());
    }
}

TEST(Epic12Firmware, BitsPastTheCountAreCountedNotStored)
{
    epic12_rig rig;
    epic12_device &b = rig.blitter();
    std::vector<u8> bytes(epic12_device::FIRMWARE_BYTES, 0);
    bytes[0] = 3;
    send_bits(b, bytes, 0);
    // A copy of the stored bytes, because the device's array is the live one and the comparison
    // comes after further writes.
    std::vector<u8> const before =
        std::vector<u8>(static_cast<u8 *>(saved_item(rig.machine(), b, "m_firmware")),
                        static_cast<u8 *>(saved_item(rig.machine(), b, "m_firmware")) + epic12_device::FIRMWARE_BYTES);
    b.fpga_w(0, 0x08);
    rig.tm().clear_log();
    // 0x38 is a rising edge with data bit 1. Had it been stored, it would change a zero bitstream
    // byte or write past the array.
    b.fpga_w(0, 0x38);
    EXPECT_EQ(epic12_device::FIRMWARE_BITS + 1, b.firmware_pos());
    b.fpga_w(0, 0x38);
    EXPECT_TRUE(rig.tm().log().empty()) << "no detection past the count";
    EXPECT_EQ(0, std::memcmp(before.data(), saved_item(rig.machine(), b, "m_firmware"), before.size()));

    // The count saturates.
    saved<s32>(rig.machine(), b, "m_firmware_pos") = 0x7fffffff;
    b.fpga_w(0, 0x08);
    b.fpga_w(0, 0x38);
    EXPECT_EQ(0x7fffffff, b.firmware_pos());
}

//-------------------------------------------------
// save, load, reset, stop
//-------------------------------------------------

class Epic12State : public ::testing::Test
{
protected:
    Epic12State() : m_rig({0x1000000, false})
    {
        m_rig.tm().register_device_state_steps();
        // The run's own timer exists before registration closes.
        m_rig.run_for(ns(1));
    }
    // Where the blitter's item starts in a state.
    std::size_t offset(std::string const &item)
    {
        // The slash before the name forces a whole match of the last part, so an item whose longer
        // name merely ends in the same letters is not taken. Callers get npos when nothing
        // matches.
        for (auto const &entry : save().entries())
            if (entry->device() == &b() && entry->name().ends_with("/" + item))
                return state_offset(save(), entry->name());
        return std::string::npos;
    }
    save_manager &save() { return m_rig.machine().save(); }
    std::vector<u8> state() { return saved_state(save()); }
    epic12_device &b() { return m_rig.blitter(); }

    epic12_rig m_rig;
};

TEST_F(Epic12State, SaveWaitsAndLoadRestores)
{
    // A save right after a large upload holds the completed frame buffer.
    list_builder(m_rig.program(), EPIC12_RAM).fill(0, 0, 4096, 1024, 0xfc1f).end();
    m_rig.start_list(EPIC12_RAM);
    // There is no wait before this call, so the save itself has to let the drawing finish.
    std::vector<u8> const saved = state();
    ASSERT_FALSE(saved.empty());
    std::size_t const fb_at = offset("*m_bitmaps");
    ASSERT_NE(std::string::npos, fb_at);
    u32 last;
    // The last pixel of the 4096 x 1024 fill, at 4 bytes a pixel: the one most likely to be
    // missing from a save taken too early.
    std::memcpy(&last, saved.data() + fb_at + 4 * (1023 * 8192 + 4095), 4);
    EXPECT_EQ(epic12_device::pixel_from_colour(0xfc1f), last);

    std::vector<u32> const fb_before(fb(b()), fb(b()) + model::PIXELS);
    std::vector<u16> const snap_before(b().list_snapshot(), b().list_snapshot() + 0x800000);
    b().fpga_w(0, 0x08);
    b().fpga_w(0, 0x38);
    std::vector<u8> const with_firmware = state();

    // Scribble, then load.
    list_builder(m_rig.program(), EPIC12_RAM + 0x100000).fill(0, 0, 64, 64, 0x801f).end();
    // This start replaces the snapshot and draws over the filled area, and the two writes below
    // move the firmware position from 1 to 2. The list may still be pending when the load begins,
    // so the load must not let it draw over the restored pixels.
    m_rig.start_list(EPIC12_RAM + 0x100000);
    b().fpga_w(0, 0x08);
    b().fpga_w(0, 0x38);
    ASSERT_EQ(STATERR_NONE, save().read_buffer(with_firmware.data(), with_firmware.size()));
    EXPECT_EQ(0, std::memcmp(fb_before.data(), fb(b()), model::PIXELS * 4));
    EXPECT_EQ(0, std::memcmp(snap_before.data(), b().list_snapshot(), snap_before.size() * 2));
    EXPECT_EQ(1, b().firmware_pos());
    // Saving again must give the same bytes, which also covers the items not compared one by one
    // above.
    EXPECT_EQ(with_firmware, state());
}

TEST_F(Epic12State, BusyAfterLoad)
{
    list_builder(m_rig.program(), EPIC12_RAM).fill(0, 0, 16, 16, 0x8000).end();
    std::vector<u8> const idle = state();

    // Saved idle, loaded busy: idle.
    m_rig.start_list(EPIC12_RAM);
    ASSERT_TRUE(b().busy());
    ASSERT_EQ(STATERR_NONE, save().read_buffer(idle.data(), idle.size()));
    EXPECT_FALSE(b().busy());

    // Saved busy: busy until the restored timer fires at the saved remaining time.
    m_rig.start_list(EPIC12_RAM);
    // 640 of the 2,640 ns have passed at the save, so 2,000 must be left after the load, however
    // far the clock has run since.
    m_rig.run_for(ns(640));
    std::vector<u8> const busy = state();
    m_rig.run_for(ns(5000));
    ASSERT_FALSE(b().busy());
    ASSERT_EQ(STATERR_NONE, save().read_buffer(busy.data(), busy.size()));
    EXPECT_TRUE(b().busy());
    EXPECT_EQ(ns(2000), m_rig.busy_left());
    m_rig.run_for(ns(1999));
    EXPECT_TRUE(b().busy());
    m_rig.run_for(ns(1));
    EXPECT_FALSE(b().busy());

    // A crafted "m_busy" of 1 (or 5) with no pending timer reads idle.
    for (s32 value : {1, 5})
    {
        std::vector<u8> crafted = idle;
        std::memcpy(crafted.data() + offset("m_busy"), &value, 4);
        ASSERT_EQ(STATERR_NONE, save().read_buffer(crafted.data(), crafted.size()));
        EXPECT_FALSE(b().busy()) << value;
        EXPECT_EQ(0x10u, m_rig.reg_r(0x10));
    }
}

TEST_F(Epic12State, NegativeFirmwarePositionIsRefused)
{
    std::vector<u8> crafted = state();
    s32 const negative = -5;
    std::memcpy(crafted.data() + offset("m_firmware_pos"), &negative, 4);
    // Moves the live position from the 0 in the crafted state to 1, so that a load applied in part
    // before the refusal would be noticed.
    b().fpga_w(0, 0x08);
    b().fpga_w(0, 0x38);
    std::vector<u8> const before = state();
    m_rig.tm().clear_log();
    EXPECT_EQ(STATERR_INVALID_HEADER, save().read_buffer(crafted.data(), crafted.size()));
    // The refusal leaves the whole state as it was, not just the bad item.
    EXPECT_EQ(before, state());
    EXPECT_EQ(1, b().firmware_pos());
}

TEST(Epic12Stop, StopWithAListPendingFreesTheQueue)
{
    int const threads_before = thread_count();
    {
        // The inner scope destroys the rig before the threads are counted again.
        epic12_rig rig({0x1000000, false});
        list_builder(rig.program(), EPIC12_RAM).fill(0, 0, 4096, 1024, 0x8000).end();
        rig.start_list(EPIC12_RAM);
        rig.tm().stop_all_devices();
        // Stopping finishes the pending list rather than dropping it: the last pixel of the fill
        // is there, and the frame buffer can still be read after the stop.
        EXPECT_EQ(epic12_device::pixel_from_colour(0x8000), fb(rig.blitter())[1023 * 8192 + 4095]);
    }
    // Workers may take a moment to leave the task list once joined.
    int threads_after = thread_count();
    // Tries for up to 100 * 10 ms, about a second, and leaves early once the count is back.
    for (int i = 0; i < 100 && threads_after > threads_before; i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        threads_after = thread_count();
    }
    EXPECT_EQ(threads_before, threads_after);
}

} // namespace
} // namespace zelk::test
