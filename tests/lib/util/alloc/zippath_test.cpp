#include "lib/util/zippath.h"

#include "failing_new.h"
#include "tests/support/testsupport.h"
#include "lib/util/unzip.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

using zelk::test::allocation_limit;

namespace
{

class ZippathOutOfMemory : public zelk::test::TempDirTest
{
protected:
    void SetUp() override
    {
        ZELK_REQUIRE_TOOL("zip");
        zelk::test::write_file(tmp("member.bin"), std::string(3000, 'm'));
        std::string const made = "cd " + zelk::test::shell_quote(m_tmp.str()) + " && mkdir dir && mv member.bin dir/ " +
                                 "&& zip -q -X -D x.zip dir/member.bin";
        ASSERT_EQ(zelk::test::run_command(made).status, 0);
        m_zip = tmp("x.zip");
    }
    void TearDown() override { util::archive_file::cache_clear(); }

    std::string m_zip;
    zelk::test::unlimited_capture m_capture;
};

// Whichever allocation fails, the open gives the member or not_enough_memory, never another
// error that would send the caller looking elsewhere.
TEST_F(ZippathOutOfMemory, OpenGivesTheMemberOrNotEnoughMemory)
{
    if (m_zip.empty())
        return;
    std::string const path = m_zip + "/DIR//member.bin";
    std::error_condition err = std::errc::not_enough_memory;
    long limit = 0;
    for (; err; ++limit)
    {
        SCOPED_TRACE(limit);
        util::archive_file::cache_clear(); // the whole open each time
        util::core_file::ptr file;
        std::string revised = "stale";
        {
            allocation_limit const scope(limit);
            err = util::zippath_fopen(path, OPEN_FLAG_READ, file, revised);
        }
        if (!err)
        {
            ASSERT_TRUE(file);
            EXPECT_EQ(revised, m_zip + "/DIR/member.bin");
        }
        else
        {
            // Only the full path of what opened can fail with the file already open.
            EXPECT_EQ(err, std::errc::not_enough_memory);
            EXPECT_EQ(revised, "");
        }
        ASSERT_LT(limit, 1000);
    }
    EXPECT_GT(limit, 3);
}

TEST_F(ZippathOutOfMemory, ListingGivesTheFolderOrNotEnoughMemory)
{
    if (m_zip.empty())
        return;
    util::zippath_directory::ptr dir;
    long limit = 0;
    for (; !dir; ++limit)
    {
        SCOPED_TRACE(limit);
        util::archive_file::cache_clear();
        std::error_condition err;
        {
            allocation_limit const scope(limit);
            err = util::zippath_directory::open(m_zip, dir);
        }
        if (!dir)
        {
            // The host's stat reports memory running out as nothing there.
            EXPECT_TRUE(err == std::errc::not_enough_memory || err == std::errc::no_such_file_or_directory)
                << err.message();
        }
        ASSERT_LT(limit, 1000);
    }

    // A synthesised folder needs its name kept: without memory the listing throws, no more.
    ASSERT_STREQ(dir->readdir()->name, "..");
    {
        allocation_limit const scope(0);
        EXPECT_THROW(dir->readdir(), std::bad_alloc);
    }
}

} // namespace
