// The category index: which files and sections of the category folders count, their order, and
// reading one category's systems back.
#include "frontend/ui/inifile.h"

#include "frontend/ui/uiopts.h"

#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Gives each test its own temporary folder with two category folders on the search path. The
// manager indexes the files when it is constructed, so a test writes them first and only then
// builds it from m_options.
class CategoryFiles : public ::testing::Test
{
protected:
    CategoryFiles()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zelk_category_XXXXXX";
        m_dir = mkdtemp(pattern);
        fs::create_directory(m_dir / "a");
        fs::create_directory(m_dir / "b");
        // The middle folder is never created, so each index built from these options also has to
        // get past a missing entry.
        m_options.set_value("categorypath",
                            (m_dir / "a").string() + ";" + (m_dir / "missing").string() + ";" + (m_dir / "b").string(),
                            OPTION_PRIORITY_CMDLINE);
    }
    ~CategoryFiles() override { fs::remove_all(m_dir); }

    // Binary mode keeps the line endings as given. Writing a name again replaces its content, and
    // the temporary stream is closed by the end of the statement, so the text is on disk for the
    // next read.
    void write(char const *folder, char const *name, std::string const &text)
    {
        std::ofstream(m_dir / folder / name, std::ios::binary) << text;
    }

    std::vector<std::string> categories(inifile_manager const &ini, std::size_t file)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < ini.category_count(file); ++i)
            names.push_back(ini.category_name(file, i));
        return names;
    }

    // Returns sorted names, because the set that is filled holds pointers in no fixed order.
    std::set<std::string> systems(inifile_manager const &ini, std::size_t file, std::size_t category)
    {
        std::unordered_set<game_driver const *> found;
        ini.load_ini_category(file, category, found);
        std::set<std::string> names;
        for (game_driver const *driver : found)
            names.insert(driver->name);
        return names;
    }

    fs::path m_dir;
    ui_options m_options;
};

TEST_F(CategoryFiles, IndexesCategoriesInCollationOrderAndSkipsWhatIsNoCategory)
{
    // FOLDER_SETTINGS is no category, but ROOT_FOLDER is one even though it lists nothing. Text
    // after the closing bracket is not part of the name.
    write("a", "genre.ini",
          "ignored before the first section\r\n[FOLDER_SETTINGS]\r\nRootFolderIcon=x\r\n"
          "[Shooter]\r\nuiplain\r\n[Beta] trailing text\r\nuikbd\r\n[ROOT_FOLDER]\r\n[Shooter]\r\nuidips\r\n");
    // With nothing but settings inside, this file must not appear in the index at all.
    write("a", "only.ini", "[FOLDER_SETTINGS]\nuiplain\n");
    write("a", "notes.txt", "[Not an ini]\nuiplain\n");
    write("a", "UPPER.INI", "[One]\nuiplain\n");
    // The second genre.ini is listed, but its own section never shows: both entries give the
    // categories of the one in folder a.
    write("b", "genre.ini", "[Other folder]\nuiplain\n");
    write("b", "extra.ini", "[Extra]\n");

    inifile_manager const ini(m_options);
    std::vector<std::string> files;
    for (std::size_t i = 0; i < ini.file_count(); ++i)
        files.push_back(ini.file_name(i));
    // The C collation orders by code point; the name held twice is read from the first folder.
    EXPECT_EQ(files, (std::vector<std::string>{"UPPER.INI", "extra.ini", "genre.ini", "genre.ini"}));
    EXPECT_EQ(categories(ini, 2), (std::vector<std::string>{"Beta", "ROOT_FOLDER", "Shooter", "Shooter"}));
    EXPECT_EQ(categories(ini, 3), categories(ini, 2));
    EXPECT_EQ(systems(ini, 2, 0), std::set<std::string>{"uikbd"});
    EXPECT_TRUE(systems(ini, 2, 1).empty());
    // Two sections of one name are two categories; the stable sort keeps them in file order.
    EXPECT_EQ(systems(ini, 2, 2), std::set<std::string>{"uiplain"});
    EXPECT_EQ(systems(ini, 2, 3), std::set<std::string>{"uidips"});
}

TEST_F(CategoryFiles, LoadingReadsTheSectionUpToTheNextHeaderAndMatchesNamesExactlyButForCase)
{
    // Pieces of long lines are never headers, wherever the reader's buffer ends.
    std::string const long_line = std::string(260, 'x') + "[Hidden]\n" + std::string(255, 'y') + "[Hidden]\n" +
                                  std::string(256, 'z') + "[Hidden]";
    // An empty line doesn't end the section, and unknown names are passed over. Case is ignored,
    // so UIDIPS matches, but a space before or after a name prevents a match. A carriage return
    // ends the name.
    write("a", "cats.ini",
          "[Games]\n\nnosuchsystem\n uikbd\nuiinfo \nkey=value\nUIDIPS\nuiplain\nuiplain\r" + long_line +
              "\r\n[Unclosed\nuicpus\n[Later]\nuiart\n");
    inifile_manager const ini(m_options);
    ASSERT_EQ(ini.file_count(), 1u);
    // A header without its closing bracket still opens a category, named by the rest of the line.
    EXPECT_EQ(categories(ini, 0), (std::vector<std::string>{"Games", "Later", "Unclosed"}));
    EXPECT_EQ(systems(ini, 0, 0), (std::set<std::string>{"uidips", "uiplain"}));
    EXPECT_EQ(systems(ini, 0, 1), std::set<std::string>{"uiart"});
    EXPECT_EQ(systems(ini, 0, 2), std::set<std::string>{"uicpus"});

    // The set is added to, not replaced.
    std::unordered_set<game_driver const *> found{&driver_list::driver(0)};
    ini.load_ini_category(0, 1, found);
    // Two entries: the driver put in beforehand and uiart from category 1.
    EXPECT_EQ(found.size(), 2u);
}

// The index keeps names and positions only. Loading opens the file again, so later changes on disk
// show through.
TEST_F(CategoryFiles, AFileRemovedOrEditedAfterIndexing)
{
    write("a", "gone.ini", "[Games]\nuiplain\n");
    write("a", "short.ini", "[Games]\nuiplain\n");
    inifile_manager const ini(m_options);
    ASSERT_EQ(ini.file_count(), 2u);
    fs::remove(m_dir / "a" / "gone.ini");
    zelk::test::output_capture capture;
    // In collation order gone.ini is file 0 and short.ini is file 1.
    EXPECT_TRUE(systems(ini, 0, 0).empty());
    EXPECT_EQ(capture.errors(), "Failed to open category file gone.ini for reading\n");

    // A stale offset yields whatever follows it now: past the end of a shortened file, nothing.
    capture.clear();
    write("a", "short.ini", "[G");
    EXPECT_TRUE(systems(ini, 1, 0).empty());
    // The header is as long as the indexed one, so the old position still falls on the section's
    // first line and the new system is read.
    write("a", "short.ini", "[Games]\nuikbd\n");
    EXPECT_EQ(systems(ini, 1, 0), std::set<std::string>{"uikbd"});
    EXPECT_EQ(capture.errors(), "");
}

TEST(StringHelpers, TrimEnsureAndPrecision)
{
    struct row
    {
        char const *text, *trimmed;
    };
    for (row const &r : {row{"plain", "plain"}, row{"line\r", "line"}, row{"line\r\n", "line"}, row{"line\n", "line"},
                         row{"mid\rdle", "mid"}, row{"", ""}})
    {
        // A copy is passed because a string literal must not be written to.
        std::string text(r.text);
        EXPECT_STREQ(chartrimcarriage(text.data()), r.trimmed) << r.text;
    }
    EXPECT_STREQ(strensure(nullptr), "");
    char const *const kept = "kept";
    // Comparing pointers, not text, shows that a string that isn't null comes back as the same
    // object.
    EXPECT_EQ(strensure(kept), kept);
    // Counts the characters after the first point, so "1.2.3" gives 3 and "3." gives 0. Text
    // without a point gives 1.
    for (auto const &[text, precision] :
         {std::pair{"5", 1}, std::pair{"1.000", 3}, std::pair{"0.25", 2}, std::pair{"3.", 0}, std::pair{"1.2.3", 3}})
        EXPECT_EQ(getprecisionchr(text), precision) << text;
}

} // namespace
