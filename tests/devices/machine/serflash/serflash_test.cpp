// The serial flash: its command decoder over the edge cases that a quick version gets wrong (a
// debugger's peeks among them), the address length by chip size, the second wiring, its NVRAM
// file (loaded whole or not at all) and its saved state.
#include "devices/machine/serflash/serflash.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "flashsystem.h"
#include "tests/support/outputcapture.h"

#include "lib/util/ioprocs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Byte i is seed + 3i + (i >> 7), modulo 256. The 3i term alone repeats every 256 bytes; the
// shifted term adds 2 in that distance, so a copy displaced by 256 bytes shows up. With seed 0x40,
// byte 0 is 0x40, byte 1 is 0x43 and byte 256 is 0x42.
std::vector<u8> pattern(std::size_t count, u8 seed)
{
    std::vector<u8> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = u8(seed + i * 3 + (i >> 7));
    return bytes;
}

// The braces build the string from four characters, so zero bytes are kept: le32(16) is 10 00 00
// 00, four bytes long. Each conversion to char keeps the low eight bits of the shifted value.
std::string le32(u32 v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Collects what is written; a limit makes the write that crosses it short.
class string_write : public util::write_stream
{
public:
    // The default limit is the largest size_t, which in practice means no limit.
    explicit string_write(std::size_t limit = std::string::npos) : m_limit(limit) {}
    std::error_condition finalize() noexcept override { return {}; }
    std::error_condition flush() noexcept override { return {}; }
    // A short write still returns success; the shortfall shows in actual alone, so a caller has to
    // compare it with length to notice.
    std::error_condition write(void const *buffer, std::size_t length, std::size_t &actual) noexcept override
    {
        // The inner min keeps the subtraction from wrapping below zero once the limit is reached.
        // With a limit of 100 and 60 bytes held, a write of 50 takes 40 and the next one takes 0.
        actual = std::min(length, m_limit - std::min(m_limit, m_bytes.size()));
        m_bytes.append(static_cast<char const *>(buffer), actual);
        return {};
    }
    std::string m_bytes;

private:
    std::size_t m_limit;
};

// Passes on the device's own verdict, so a test can tell a refused file from a loaded one.
bool read_nvram(device_nvram_interface &nvram, std::string const &bytes)
{
    util::random_read::ptr const stream = util::ram_read(bytes.data(), bytes.size());
    return nvram.nvram_read(*stream);
}

// The bytes come back even when the device reports failure; a test that cares passes ok to get the
// result as well.
std::string write_nvram(device_nvram_interface &nvram, bool *ok = nullptr)
{
    string_write out;
    bool const result = nvram.nvram_write(out);
    if (ok)
        *ok = result;
    return out.m_bytes;
}

// The implicit upcast lets the tests make their NVRAM calls through the interface and not through
// the device class.
device_nvram_interface &nvram_of(serflash_device &flash)
{
    return flash;
}

// A chip of 1,024 pages: two row bytes, as on the CV1000.
struct command_case
{
    char const *name;
    // Called with a flash_system built for this case alone, so no case depends on pages, flags or
    // decoder state left by another.
    std::function<void(flash_system &)> run;
};

command_case const COMMAND_CASES[] = {
    {"identification repeats",
     [](flash_system &f)
     {
         // Four identification bytes, then the first again: the fifth read shows that the position
         // wraps.
         f.cmd({0x90});
         EXPECT_EQ((std::vector<u8>{0xec, 0xf1, 0x00, 0x15, 0xec}), f.read(5));
     }},
    {"status whatever came before, on every read",
     [](flash_system &f)
     {
         for (u8 before : {0x90, 0xff, 0x00})
         {
             f.cmd({before});
             // 0x00 opens a read that waits for 0x30. Without that second byte the 0x70 below
             // would be swallowed, as the pending-read case shows.
             if (before == 0x00)
                 f.cmd({0x30});
             f.cmd({0x70});
             EXPECT_EQ((std::vector<u8>{0xe0, 0xe0, 0xe0}), f.read(3)) << "after " << int(before);
         }
     }},
    {"page 5 from column 2110 repeats its last byte",
     [](flash_system &f)
     {
         f.cmd({0x00});
         // Column first, then row, each low byte first: 0x083e is 2110 and 0x0005 is page 5. Two
         // bytes of the page are left from there, so the last three of five reads repeat byte
         // 2111.
         f.addr({0x3e, 0x08, 0x05, 0x00});
         f.cmd({0x30});
         u8 const last = image_byte(5, 2111);
         EXPECT_EQ((std::vector<u8>{image_byte(5, 2110), last, last, last, last}), f.read(5));
     }},
    {"a full program replaces the page and flags it, then status",
     [](flash_system &f)
     {
         std::vector<u8> const bytes = pattern(FLASH_PAGE, 0x40);
         f.cmd({0x80});
         // Column 0 of page 7. The data goes to the chip's page buffer, and 0x10 then commits it
         // to the page.
         f.addr({0x00, 0x00, 0x07, 0x00});
         f.data(bytes);
         f.cmd({0x10});
         // Checked before 0x70 is sent, since the status command changes the state.
         EXPECT_EQ(serflash_device::STATE_PAGE_PROGRAM, f.flash().state());
         EXPECT_EQ(bytes, f.page_copy(7));
         EXPECT_TRUE(f.flash().page_flagged(7));
         f.cmd({0x70});
         EXPECT_EQ(0xe0, f.flash().flash_io_r());
     }},
    {"programming a page with its own contents leaves it unflagged",
     [](flash_system &f)
     {
         std::vector<u8> const before = f.page_copy(8);
         // Loads the buffer with page 8, so the program that follows, which sends no data, writes
         // back identical bytes. A program flags a page only when its contents change.
         f.read_page(8);
         f.program_page(8, {}); // the buffer still holds the page
         EXPECT_EQ(before, f.page_copy(8));
         EXPECT_FALSE(f.flash().page_flagged(8));
     }},
    {"erasing an all-0xFF page flags it",
     [](flash_system &f)
     {
         // Filled directly in the region, past the device, so no flag is set yet. The erase then
         // changes no byte and must flag the page all the same, unlike a program with equal
         // contents.
         std::fill(f.page(10), f.page(10) + FLASH_PAGE, u8(0xff));
         f.erase_page(10);
         EXPECT_EQ(serflash_device::STATE_ERASE, f.flash().state());
         EXPECT_TRUE(f.flash().page_flagged(10));
         EXPECT_EQ(std::vector<u8>(FLASH_PAGE, 0xff), f.page_copy(10));
         EXPECT_FALSE(f.flash().page_flagged(11)) << "only the page named";
     }},
    {"16 data bytes after a read keep the rest of the page read",
     [](flash_system &f)
     {
         std::vector<u8> const page9 = f.page_copy(9);
         // The read leaves page 9 in the same buffer that a program fills. Sixteen data bytes
         // replace only its head, so page 11 receives the new head followed by page 9's bytes from
         // 16 on.
         f.read_page(9);
         std::vector<u8> const head = pattern(16, 0x90);
         f.program_page(11, head);
         std::vector<u8> expected = page9;
         std::copy(head.begin(), head.end(), expected.begin());
         EXPECT_EQ(expected, f.page_copy(11));
     }},
    {"data past the end of the page is dropped",
     [](flash_system &f)
     {
         std::vector<u8> bytes = pattern(FLASH_PAGE + 100, 0x11);
         f.program_page(12, bytes);
         // The first FLASH_PAGE bytes are expected unchanged; had the extra 100 wrapped round,
         // they would have overwritten the start of the page.
         bytes.resize(FLASH_PAGE);
         EXPECT_EQ(bytes, f.page_copy(12));
     }},
    {"a status sent while a read is pending is lost; the read completes",
     [](flash_system &f)
     {
         // Puts the chip in a state that neither a read nor a status gives, so the check after
         // 0x70 can tell that nothing changed.
         f.cmd({0x90});
         f.cmd({0x00});
         f.addr({0x00, 0x00, 0x04, 0x00});
         f.cmd({0x70});
         EXPECT_EQ(serflash_device::STATE_READ_ID, f.flash().state());
         // The address sent before the lost 0x70 still counts: the read returns page 4 from column
         // 0.
         f.cmd({0x30});
         EXPECT_EQ(serflash_device::STATE_READ, f.flash().state());
         EXPECT_EQ((std::vector<u8>{image_byte(4, 0), image_byte(4, 1)}), f.read(2));
     }},
    {"an unknown first byte blocks until a reset",
     [](flash_system &f)
     {
         // After 0x05 none of the later bytes is taken, not even 0xff, so the state stays at
         // STATE_READ, where it was before.
         f.cmd({0x05, 0xff, 0x70, 0x90});
         EXPECT_EQ(serflash_device::STATE_READ, f.flash().state());
         f.flash().reset();
         // reset() also drops the enable line, so it has to be raised again before 0x70 is heard.
         f.flash().flash_enab_w(1);
         f.cmd({0x70});
         EXPECT_EQ(serflash_device::STATE_READ_STATUS, f.flash().state());

         f.cmd({0x05, 0xff});
         EXPECT_EQ(serflash_device::STATE_READ_STATUS, f.flash().state());
         // Nothing raises the enable line after this call. That 0xff is then obeyed shows both
         // that the block is gone and that the line was kept.
         f.flash().flash_hard_reset();
         f.cmd({0xff});
         EXPECT_EQ(serflash_device::STATE_IDLE, f.flash().state()) << "the hard reset kept the enable line";
     }},
    {"disabled after a reset until enabled",
     [](flash_system &f)
     {
         f.cmd({0x90});
         f.flash().reset();
         EXPECT_EQ(0xff, f.flash().flash_io_r());
         // Sent while the chip is disabled, so it must be ignored; had it been taken, the first
         // read after enabling would give 0xec and not 0x00.
         f.cmd({0x90});
         EXPECT_EQ(0xff, f.flash().flash_io_r());
         EXPECT_EQ(1, f.flash().flash_ready_r());
         // Bit 0 is clear here, so the enable test cannot be looking at that bit alone.
         f.flash().flash_enab_w(0x80);
         EXPECT_EQ(0x00, f.flash().flash_io_r()) << "reset: a read of the cleared buffer";
         f.cmd({0x90});
         EXPECT_EQ(0xec, f.flash().flash_io_r());
     }},
    {"a debugger's peeks leave the read position and the identification sequence",
     [](flash_system &f)
     {
         auto peek = [&f]
         {
             // The disabler lives until the lambda returns, so both reads run under it; real reads
             // afterwards advance again.
             running_machine::side_effects_disabler const quiet(&f.machine(), true);
             return f.read(2);
         };
         f.read_page(5, 2110);
         u8 const last = image_byte(5, 2111);
         // Two peeks return the same byte because neither moves the position. The real reads after
         // them still start at column 2110.
         EXPECT_EQ((std::vector<u8>{image_byte(5, 2110), image_byte(5, 2110)}), peek());
         EXPECT_EQ((std::vector<u8>{image_byte(5, 2110), last, last}), f.read(3));
         EXPECT_EQ((std::vector<u8>{last, last}), peek());
         f.cmd({0x90});
         (void)f.read(1);
         // One identification byte has been consumed, so the peeks show the second one twice and
         // the real reads carry on from it.
         EXPECT_EQ((std::vector<u8>{0xf1, 0xf1}), peek());
         EXPECT_EQ((std::vector<u8>{0xf1, 0x00}), f.read(2));
     }},
    {"a row at or past the page count changes only the state",
     [](flash_system &f)
     {
         // Page 3 with two bytes consumed puts the read position at 2, which the later check
         // relies on.
         f.read_page(3);
         (void)f.read(2);
         std::vector<u8> const buffer = f.flash().page_data();
         // 1024 is the first row past the end. The column of 5 differs from the current position,
         // so a chip that took the column but not the page would be caught.
         f.read_page(1024, 5);
         EXPECT_EQ(serflash_device::STATE_READ, f.flash().state());
         EXPECT_EQ(buffer, f.flash().page_data());
         EXPECT_EQ(image_byte(3, 2), f.flash().flash_io_r()) << "the read position stays";
         f.program_page(1024, pattern(FLASH_PAGE, 0x22));
         f.erase_page(0xffff);
         EXPECT_EQ(serflash_device::STATE_ERASE, f.flash().state());
         // Scans every page, because a row wrapped modulo the page count would land on a real one:
         // 1024 would become page 0.
         for (u32 page = 0; page < 1024; ++page)
             ASSERT_FALSE(f.flash().page_flagged(page)) << page;
     }},
};

TEST(Serflash, CommandEdgeCases)
{
    for (command_case const &test : COMMAND_CASES)
    {
        SCOPED_TRACE(test.name);
        flash_system f = flash_system::of_pages(1024);
        test.run(f);
    }
}

TEST(Serflash, AddressLengthFollowsThePageCount)
{
    struct
    {
        u32 pages;
        // Two column bytes plus as many row bytes as the highest page number needs. 256 pages end
        // at row 255 and take one; 257 take two; 65,537 take three.
        int bytes; // of a read address, columns included
    } const cases[] = {{16, 3}, {256, 3}, {257, 4}, {65536, 4}, {65537, 5}};
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.pages);
        flash_system f = flash_system::of_pages(c.pages);
        EXPECT_EQ(c.pages, f.flash().page_count());
        // A reference into the live device: it counts the address bytes received and returns to 0
        // when the address is complete.
        u8 &position = saved<u8>(f.machine(), f.flash(), "m_flash_addr_seq");
        f.cmd({0x00});
        // Five is the longest address in the table, so each case breaks out of the loop at its own
        // length.
        for (int i = 1; i <= 5; ++i)
        {
            f.addr({0x00});
            if (i == c.bytes)
            {
                EXPECT_EQ(0, position) << "complete after " << i;
                break;
            }
            EXPECT_EQ(i, position);
        }
        if (c.pages == 65536)
        {
            // An erase of the last page takes two row bytes.
            f.cmd({0x30});
            f.erase_page(65535);
            EXPECT_TRUE(f.flash().page_flagged(65535));
            // Row 65535 with its high byte lost would be page 255.
            EXPECT_FALSE(f.flash().page_flagged(255));
            EXPECT_EQ(std::vector<u8>(FLASH_PAGE, 0xff), f.page_copy(65535));
        }
    }
}

TEST(Serflash, EmptyRegionAndNoRegion)
{
    flash_system empty(0u);
    EXPECT_EQ(0u, empty.flash().page_count());
    // With no pages even page 0 is out of range, so these three operations may change the state
    // but nothing else.
    empty.read_page(0);
    empty.program_page(0, pattern(4, 1));
    empty.erase_page(0);
    EXPECT_EQ(serflash_device::STATE_ERASE, empty.flash().state());
    // The end record carries the page count, here 0.
    EXPECT_EQ(le32(0), write_nvram(nvram_of(empty.flash())));

    try
    {
        // A missing region, unlike the empty one above, stops the start with a fatal error, and
        // the next line is reached only if it does not.
        flash_system none(std::nullopt);
        ADD_FAILURE() << "started without a region";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ("Serial flash :game: no memory region to back it\n", error.what());
    }
}

TEST(Serflash, SecondWiring)
{
    flash_system f = flash_system::of_pages(1024);
    serflash_device &flash = f.flash();
    // Same byte order as on the first wiring: column 0, then page 3. Here the address comes before
    // the command, and the single 0x00 performs the read with no 0x30 after it.
    for (u8 b : {0x00, 0x00, 0x03, 0x00})
        flash.n3d_flash_addr_w(0, b);
    flash.n3d_flash_cmd_w(0x10, 0x00);
    std::vector<u8> bytes;
    for (int i = 0; i < 3000; ++i)
        bytes.push_back(flash.n3d_flash_r(0));
    std::vector<u8> expected = f.page_copy(3);
    // Pads the page with its own last byte up to the 3000 reads made.
    expected.resize(3000, expected.back());
    EXPECT_EQ(expected, bytes) << "reads past the page repeat its last byte";

    flash.n3d_flash_cmd_w(0x01, 0x70);
    EXPECT_EQ(0xe0, flash.n3d_flash_r(0));
    flash.n3d_flash_cmd_w(0x02, 0x42);
    // The read at a nonzero offset is logged, while the thousands at offset 0 leave no line in the
    // log compared below.
    EXPECT_EQ(0x00, flash.n3d_flash_r(0x21));
    EXPECT_EQ((std::vector<std::string>{"[:game] set flash block to 00000003\n", "[:game] n3d_flash_cmd_w 10 00\n",
                                        "[:game] n3d_flash_cmd_w 01 70\n", "[:game] n3d_flash_cmd_w 02 42\n",
                                        "[:game] n3d_flash_r 21\n"}),
              f.rig().log());
}

TEST(Serflash, NvramRoundTrip)
{
    std::vector<u8> const page3 = pattern(FLASH_PAGE, 0x33);
    std::vector<u8> const page1 = pattern(FLASH_PAGE, 0x01);
    std::string file;
    {
        flash_system f = flash_system::of_pages(16);
        EXPECT_EQ(le32(16), write_nvram(nvram_of(f.flash()))) << "nothing flagged: the end record alone";
        // Page 3 is programmed before page 1, so the order of records in the file cannot come from
        // the order of programming.
        f.program_page(3, page3);
        f.cmd({0x80});
        // Sixteen pages need one row byte, hence three address bytes here and not four.
        f.addr({0x00, 0x00, 0x01});
        f.data(page1);
        f.cmd({0x10});
        bool ok = false;
        file = write_nvram(nvram_of(f.flash()), &ok);
        EXPECT_TRUE(ok);
    }
    // Each record is a page number and the page's bytes; the end record is the page count, 16,
    // which no page can have.
    std::string const expected = le32(1) + std::string(page1.begin(), page1.end()) + le32(3) +
                                 std::string(page3.begin(), page3.end()) + le32(16);
    EXPECT_EQ(expected, file) << "ascending page order";

    flash_system g = flash_system::of_pages(16);
    EXPECT_TRUE(read_nvram(nvram_of(g.flash()), file));
    EXPECT_EQ(page1, g.page_copy(1));
    EXPECT_EQ(page3, g.page_copy(3));
    // Loading flags the pages it fills, so the next save writes them again and gives the same
    // file.
    for (u32 page = 0; page < 16; ++page)
        EXPECT_EQ(page == 1 || page == 3, g.flash().page_flagged(page)) << page;
    EXPECT_EQ(file, write_nvram(nvram_of(g.flash())));

    // A write that comes up short fails.
    string_write limited(100);
    // The limit falls inside the first record's page. The stream reports no error, so the device
    // has to notice the short count itself.
    EXPECT_FALSE(nvram_of(g.flash()).nvram_write(limited));
}

TEST(Serflash, NvramFilesLoadWholeOrNotAtAll)
{
    std::string const page = std::string(FLASH_PAGE, '\x5a');
    std::string const other = std::string(FLASH_PAGE, '\x6b');
    struct
    {
        char const *name;
        std::string file;
        // When false, pages is empty and the loop below demands that no page changed, even where
        // the file began with a complete record.
        bool loads;
        std::vector<std::pair<u32, char>> pages; // what a complete load leaves
    } const cases[] = {
        {"empty", "", false, {}},
        {"short page number", "\x02\x00", false, {}},
        {"end record alone", le32(16), true, {}},
        {"0xFFFFFFFF ends the file", le32(0xffffffff), true, {}},
        {"a number past the count ends it", le32(17), true, {}},
        {"cut inside a page", le32(2) + page + le32(4) + page.substr(0, 100), false, {}},
        {"cut inside a page number", le32(2) + page + "\x04\x00", false, {}},
        {"nothing after the end record", le32(2) + page + le32(16), true, {{2, '\x5a'}}},
        {"a byte after the end record", le32(2) + page + le32(16) + "x", false, {}},
        {"records after a bad number", le32(2) + page + le32(0x100) + le32(3) + page + le32(16), false, {}},
        {"out of order, repeated: the later record wins",
         le32(9) + page + le32(2) + page + le32(9) + other + le32(16),
         true,
         {{2, '\x5a'}, {9, '\x6b'}}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        flash_system f = flash_system::of_pages(16);
        EXPECT_EQ(c.loads, read_nvram(nvram_of(f.flash()), c.file));
        for (u32 number = 0; number < 16; ++number)
        {
            // Looks up what this page should hold; a page that is not listed must keep its image
            // byte and stay unflagged.
            auto const found =
                std::find_if(c.pages.begin(), c.pages.end(), [number](auto const &p) { return p.first == number; });
            if (found != c.pages.end())
                EXPECT_EQ(std::vector<u8>(FLASH_PAGE, u8(found->second)), f.page_copy(number)) << number;
            else
                EXPECT_EQ(image_byte(number, 100), f.page(number)[100]) << number << ": untouched";
            EXPECT_EQ(found != c.pages.end(), f.flash().page_flagged(number)) << number;
        }
    }

    // A region that is not whole pages has no file, either way.
    flash_system odd(16 * FLASH_PAGE + 1);
    EXPECT_FALSE(read_nvram(nvram_of(odd.flash()), le32(16)));
    // Starts true, so the false checked below must come from the write.
    bool ok = true;
    EXPECT_EQ("", write_nvram(nvram_of(odd.flash()), &ok));
    EXPECT_FALSE(ok);
}

TEST(Serflash, StateLoadsNeverDropFlags)
{
    flash_system f = flash_system::of_pages(16);
    save_manager &save = f.machine().save();
    save.allow_registration(false);
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    // Saved while no page is flagged, so the stored map is clear for page 12.
    ASSERT_EQ(STATERR_NONE, save.write_buffer(state.data(), state.size()));

    f.program_page(12, pattern(FLASH_PAGE, 0x12));
    ASSERT_TRUE(f.flash().page_flagged(12));
    ASSERT_EQ(STATERR_NONE, save.read_buffer(state.data(), state.size()));
    f.flash().post_load();
    EXPECT_TRUE(f.flash().page_flagged(12)) << "the region kept the page, so the map keeps its flag";
    // Had the flag been lost, the file would begin with the end record's 16 and the programmed
    // page would vanish from the NVRAM file.
    EXPECT_EQ(le32(12), write_nvram(nvram_of(f.flash())).substr(0, 4));
    EXPECT_EQ(serflash_device::STATE_READ, f.flash().state()) << "the rest is restored";
}

TEST(Serflash, HostileStateValuesStayInBounds)
{
    flash_system f = flash_system::of_pages(16);
    save_manager &save = f.machine().save();
    save.allow_registration(false);
    // A state made with the values set, loaded over a reset chip.
    auto load_crafted = [&](serflash_device::flash_state_t state)
    {
        // The fields are set on the live device, saved, wiped by reset() and loaded again, so what
        // the checks see came through the state and was not left over.
        saved<u8>(f.machine(), f.flash(), "m_flash_state") = state;
        saved<s32>(f.machine(), f.flash(), "m_flash_page_addr") = -5;
        saved<u8>(f.machine(), f.flash(), "m_flash_read_seq") = 200;
        saved<u8>(f.machine(), f.flash(), "m_flash_addr_seq") = 250;
        saved<u8>(f.machine(), f.flash(), "m_flash_enab") = 1;
        std::vector<u8> crafted(STATE_HEADER_SIZE + save.body_size());
        ASSERT_EQ(STATERR_NONE, save.write_buffer(crafted.data(), crafted.size()));
        f.flash().reset();
        ASSERT_EQ(STATERR_NONE, save.read_buffer(crafted.data(), crafted.size()));
        f.flash().post_load();
    };

    load_crafted(serflash_device::STATE_READ);
    f.data(pattern(10, 1)); // past the end: dropped
    EXPECT_EQ(std::vector<u8>(FLASH_PAGE, 0), f.flash().page_data());
    EXPECT_EQ((std::vector<u8>{0, 0}), f.read(2)) << "the last byte, repeated";
    f.addr({0x01}); // the odd position completes the address
    EXPECT_EQ(0, saved<u8>(f.machine(), f.flash(), "m_flash_addr_seq"));

    load_crafted(serflash_device::STATE_READ_ID);
    // 200 modulo 4 is 0, so the sequence starts at its first byte.
    EXPECT_EQ((std::vector<u8>{0xec, 0xf1, 0x00, 0x15, 0xec}), f.read(5)) << "the position taken modulo 4";
    f.data(pattern(10, 1));
    EXPECT_EQ(std::vector<u8>(FLASH_PAGE, 0), f.flash().page_data());

    // Set on the live device with no load after it, so the read itself has to bound the position:
    // it gives the last byte of page 0.
    saved<s32>(f.machine(), f.flash(), "m_flash_page_addr") = 0x7fffffff;
    f.flash().n3d_flash_cmd_w(0, 0x00);
    EXPECT_EQ(image_byte(0, FLASH_PAGE - 1), f.flash().n3d_flash_r(0));
}

TEST(Serflash, TypeAndSavedItems)
{
    flash_system f = flash_system::of_pages(16);
    device_type type = SERFLASH;
    EXPECT_STREQ("serflash", type.shortname());
    EXPECT_STREQ("Serial Flash", type.fullname());
    EXPECT_STREQ("src/devices/machine/serflash", type.source());
    EXPECT_TRUE(nvram_of(f.flash()).nvram_backup_enabled());
    // In their order of registration; the region is not saved.
    std::vector<saved_layout> const expected = {{"m_flash_state", 1, 1},     {"m_flash_enab", 1, 1},
                                                {"m_flash_cmd_seq", 1, 1},   {"m_flash_cmd_prev", 4, 1},
                                                {"m_flash_addr_seq", 1, 1},  {"m_flash_read_seq", 1, 1},
                                                {"m_flash_row", 4, 1},       {"m_flash_col", 2, 1},
                                                {"m_flash_page_addr", 4, 1}, {"m_flash_page_index", 4, 1},
                                                {"m_flashwritemap", 1, 16},  {"m_last_flash_cmd", 1, 1},
                                                {"m_flash_addr", 4, 1},      {"m_flash_page_data", 1, FLASH_PAGE}};
    // Compares name, element size and count of each item. The write map has one byte per page,
    // hence 16 here.
    EXPECT_EQ(expected, device_saved_layout(f.machine(), f.flash()));
}

} // namespace
