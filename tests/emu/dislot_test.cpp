// The default-card hook opens what the user mounted, through archives as well, judged against
// archives made by the zip and 7z tools themselves.
#include "dislot.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;

class DefaultCardHookTest : public zelk::test::TempDirTest
{
protected:
    // An archive made by the outside tool, holding GAME.BIN; its path, or empty on failure.
    std::string make_archive(char const *tool, char const *name)
    {
        std::filesystem::create_directories(tmp("src"));
        zelk::test::write_file(tmp("src/GAME.BIN"), "cartridge bytes");
        std::string const archive = tmp(name);
        std::string const command = std::string(tool) == "zip"
                                        ? "cd " + shell_quote(tmp("src")) + " && zip -q " + shell_quote(archive) + " GAME.BIN"
                                        : "cd " + shell_quote(tmp("src")) + " && 7z a -bd -bso0 " + shell_quote(archive) + " GAME.BIN";
        auto const result = run_command(command);
        EXPECT_EQ(result.status, 0) << command;
        return result.status == 0 ? archive : std::string();
    }

    // What a hook over the path reports.
    static void expect_member(std::string const &path)
    {
        get_default_card_software_hook hook(path, nullptr);
        ASSERT_TRUE(hook.image_file()) << path;
        EXPECT_TRUE(hook.is_filetype("bin"));
        EXPECT_FALSE(hook.is_filetype("BIN")); // candidates are given in lower case
        EXPECT_FALSE(hook.is_filetype("bi"));
        std::string bytes(15, '\0');
        std::size_t actual = 0;
        ASSERT_FALSE(hook.image_file()->read(bytes.data(), bytes.size(), actual));
        EXPECT_EQ(bytes.substr(0, actual), "cartridge bytes");
    }

    static void expect_nothing(std::string const &path)
    {
        int calls = 0;
        get_default_card_software_hook hook(path, [&calls](util::core_file &, std::string &) {
            ++calls;
            return true;
        });
        EXPECT_FALSE(hook.image_file()) << path;
        EXPECT_TRUE(hook.is_filetype("")) << path;
        std::string text = "stale";
        EXPECT_FALSE(hook.hashfile_extrainfo(text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(calls, 0);
    }
};

TEST_F(DefaultCardHookTest, ZipMemberTypeIsTheMembersExtension)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const archive = make_archive("zip", "cart.zip");
    ASSERT_FALSE(archive.empty());
    expect_member(archive + "/GAME.BIN");
    expect_member(archive); // an archive named alone opens its first member
    expect_nothing(archive + "/MISSING.BIN");
}

TEST_F(DefaultCardHookTest, SevenZipMemberTypeIsTheMembersExtension)
{
    ZELK_REQUIRE_TOOL("7z");
    std::string const archive = make_archive("7z", "cart.7z");
    ASSERT_FALSE(archive.empty());
    expect_member(archive + "/GAME.BIN");
    expect_nothing(archive + "/MISSING.BIN");
}

TEST_F(DefaultCardHookTest, MissingEmptyAndDamagedPathsGiveNoFile)
{
    ZELK_REQUIRE_TOOL("zip");
    std::string const archive = make_archive("zip", "cart.zip");
    ASSERT_FALSE(archive.empty());
    // Cut the archive short: its directory is gone, and the reader reports its own error.
    std::string bytes = zelk::test::read_file(archive);
    zelk::test::write_file(tmp("damaged.zip"), bytes.substr(0, bytes.size() / 2));
    zelk::test::write_file(tmp("junk.7z"), "not an archive at all");

    expect_nothing("");
    expect_nothing(tmp("absent.bin"));
    expect_nothing(tmp("damaged.zip") + "/GAME.BIN");
    expect_nothing(tmp("junk.7z") + "/GAME.BIN");
}

TEST_F(DefaultCardHookTest, PlainFileAndExtraInformationRunsOnce)
{
    zelk::test::write_file(tmp("game.Rom"), "abc");
    int calls = 0;
    get_default_card_software_hook hook(tmp("game.Rom"), [&calls](util::core_file &file, std::string &text) {
        ++calls;
        std::uint64_t size = 0;
        EXPECT_FALSE(file.length(size));
        text = "size " + std::to_string(size);
        return true;
    });
    ASSERT_TRUE(hook.image_file());
    EXPECT_TRUE(hook.is_filetype("rom"));
    for (int pass = 0; pass < 2; ++pass)
    {
        std::string text;
        EXPECT_TRUE(hook.hashfile_extrainfo(text));
        EXPECT_EQ(text, "size 3");
    }
    EXPECT_EQ(calls, 1);

    // No function: nothing to tell, though the file is open.
    get_default_card_software_hook bare(tmp("game.Rom"), nullptr);
    std::string text = "stale";
    EXPECT_FALSE(bare.hashfile_extrainfo(text));
    EXPECT_EQ(text, "");
}

} // namespace
