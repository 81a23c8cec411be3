#include "lib/util/filename.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{

// True when the view lies inside the argument (or is the empty view with no data).
bool within(std::string_view part, std::string_view whole)
{
    if (!part.data())
        return part.empty();
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

TEST(FileName, ExtractBase)
{
    struct row
    {
        char const *name;
        char const *base, *stripped;
    };
    row const rows[] = {
        {"/roms/pacman.zip", "pacman.zip", "pacman"},
        {"pacman.zip", "pacman.zip", "pacman"},
        {"d:file.txt", "d:file.txt", "d:file"},                               // no drive prefixes on this host
        {"C:\\roms\\pacman.zip", "C:\\roms\\pacman.zip", "C:\\roms\\pacman"}, // "\" is a name character
        {"a/b.c/", "", ""},                                                   // ends in a separator
        {"/", "", ""},
        {"", "", ""},
        {"a.b.c", "a.b.c", "a.b"},
        {"dir/.hidden", ".hidden", ".hidden"}, // a leading period is not an extension
        {".a.b", ".a.b", ".a"},
        {"noext", "noext", "noext"},
        {"x.d/noext", "noext", "noext"}, // the period of a folder is not looked at
        {"trail.", "trail.", "trail"},
        {"//double//sep.x", "sep.x", "sep"},
    };
    for (row const &r : rows)
    {
        std::string const name = r.name;
        std::string_view const base = core_filename_extract_base(name);
        std::string_view const stripped = core_filename_extract_base(name, true);
        EXPECT_EQ(base, r.base) << r.name;
        EXPECT_EQ(stripped, r.stripped) << r.name;
        EXPECT_TRUE(within(base, name) && within(stripped, name)) << r.name;
        if (base.empty())
        {
            EXPECT_EQ(base.data(), nullptr) << r.name;
            EXPECT_EQ(stripped.data(), nullptr) << r.name;
        }
    }
}

TEST(FileName, ExtractExtension)
{
    struct row
    {
        char const *name;
        char const *extension, *stripped;
    };
    row const rows[] = {
        {"game.tar.gz", ".gz", "gz"},
        {"noext", "", ""},
        {"", "", ""},
        {"dir.d/file", ".d/file", "d/file"}, // the search passes over separators
        {"name.", ".", ""},
        {".hidden", ".hidden", "hidden"},
        {"/roms/PACMAN.ZIP", ".ZIP", "ZIP"},
    };
    for (row const &r : rows)
    {
        std::string const name = r.name;
        std::string_view const extension = core_filename_extract_extension(name);
        std::string_view const stripped = core_filename_extract_extension(name, true);
        EXPECT_EQ(extension, r.extension) << r.name;
        EXPECT_EQ(stripped, r.stripped) << r.name;
        EXPECT_TRUE(within(extension, name) && within(stripped, name)) << r.name;
    }
    EXPECT_EQ(core_filename_extract_extension("noext").data(), nullptr);
}

TEST(FileName, EndsWith)
{
    struct row
    {
        char const *name, *ending;
        bool expected;
    };
    row const rows[] = {
        {"GAME.ZIP", ".zip", true}, {"game.zip", ".ZiP", true},
        {"zip", ".zip", false}, // the ending is longer
        {"game.zip", "", true},     {"", "", true},
        {"", "a", false},           {"game.zip", "game.zip", true},
        {"game.7z", ".zip", false}, {"game.zipx", ".zip", false},
        {"x.\xC9", ".\xE9", false}, // only A to Z fold
        {"a[b", "{b", false},       // "[" and "{" differ by the case bit but are not letters
    };
    for (row const &r : rows)
        EXPECT_EQ(core_filename_ends_with(r.name, r.ending), r.expected) << r.name << " / " << r.ending;

    // Views need not be terminated.
    EXPECT_TRUE(core_filename_ends_with(std::string_view("a.zipXX", 5), ".ZIP"));
}

} // namespace
