// The favourites: their order in the set and in the display view, favorites.ini as written
// (judged by a Python reader) and read back, the files a user or a crash may leave, and the
// running machine's mounted software.
#include "frontend/ui/inifile.h"
#include "frontend/ui/swlistinfo.h"
#include "frontend/ui/uiopts.h"

#include "emu/diimage.h"
#include "emu/drivenum.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "lib/util/hash.h"
#include "emu/softlist_dev.h"

#include "tests/support/imagedevices.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Throws on an unknown name, so a mistyped system fails the test. A negative index cast to
// std::size_t would become a huge one.
game_driver const &system_named(char const *name)
{
    int const index = driver_list::find(name);
    if (index < 0)
        throw std::runtime_error(name);
    return driver_list::driver(std::size_t(index));
}

// A software record of a system, as the software browser would make it.
ui_software_info software(char const *system, char const *list, char const *name, char const *longname = "Item")
{
    // Starts from the system's own record and overwrites what makes it a software item. The parent
    // names are left as the constructor set them.
    ui_software_info info(system_named(system));
    // Zero here and false below tell this record from a system favourite, for which the file holds
    // 1 in both places.
    info.startempty = 0;
    info.available = false;
    info.shortname = name;
    info.longname = longname;
    info.listname = list;
    info.part = "cart";
    info.interface = "ia";
    info.instance = "cartridge";
    info.devicetype = "cartridge";
    info.year = "1990";
    info.publisher = "Pub";
    // Stored in the file as the number 1, which the test of the written records expects in the
    // sixth field.
    info.supported = software_support::PARTIAL;
    return info;
}

using record = std::vector<std::string>;

// Turns two digits at a time into one byte, so "4162" becomes "Ab"; a single digit left at the end
// is dropped. Hex keeps commas and line ends inside a field apart from the separators of the
// judge's output.
std::string unhex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Points the options at a "ui" folder inside a temporary one. That folder is not created here: a
// manager's first write has to make it, and tests that place a file by hand create it first.
class Favourites : public ::testing::Test
{
protected:
    Favourites() { options.set_value("ui_path", folder / "ui", OPTION_PRIORITY_CMDLINE); }

    std::string file() const { return folder / "ui/favorites.ini"; }

    // The records of the file as the Python reader sees them; a failure when it refuses the file.
    std::vector<record> judged() const
    {
        command_result const result = run_command(
            std::string(ZELK_PYTHON3) + " " ZELK_SOURCE_DIR "/tests/tools/favorites_judge.py " + shell_quote(file()));
        // An EXPECT, as the fatal form cannot be used in a function that returns a value. The
        // parsing below then runs on whatever was printed.
        EXPECT_EQ(result.status, 0) << result.out;
        std::vector<record> records;
        std::size_t start = 0;
        while (start < result.out.size())
        {
            std::size_t const end = result.out.find('\n', start);
            // The view points into result.out, which outlives the loop. The last line may lack its
            // line feed and then reaches to the end of the output.
            std::string_view line(result.out.data() + start,
                                  (end == std::string::npos ? result.out.size() : end) - start);
            record fields;
            // Splits at commas and keeps empty fields: "61,,62" gives "a", "" and "b". The loop
            // ends after the field that has no comma behind it.
            for (std::size_t from = 0;;)
            {
                std::size_t const comma = line.find(',', from);
                // Without a further comma the length is far too large, and substr cuts it at the
                // end of the line.
                fields.push_back(unhex(line.substr(from, comma - from)));
                if (comma == std::string_view::npos)
                    break;
                from = comma + 1;
            }
            records.push_back(std::move(fields));
            // After a line without a line feed the start is set to the size, because npos + 1
            // would wrap to 0 and read the output again from the top.
            start = end == std::string::npos ? result.out.size() : end + 1;
        }
        return records;
    }

    // Writes an entry as list:item@system in the order of the set. A system favourite has an empty
    // list name, so uikbd appears as ":uikbd@uikbd".
    static std::vector<std::string> names(favorite_manager const &favorites)
    {
        std::vector<std::string> result;
        favorites.for_each_favorite([&result](ui_software_info const &f)
                                    { result.push_back(f.listname + ":" + f.shortname + "@" + f.driver->name); });
        return result;
    }

    temp_folder folder;
    ui_options options;
};

TEST_F(Favourites, TheFileHoldsTheSetInOrderAndReadsBack)
{
    ZELK_REQUIRE_TOOL("python3");
    {
        // Entries are added out of order on purpose, and the manager is gone before the file is
        // judged, so what is read below comes from the file alone.
        favorite_manager favorites(options);
        favorites.add_favorite_software(software("uiplain", "listb", "b"));
        favorites.add_favorite_software(software("uikbd", "lista", "z"));
        favorites.add_favorite_software(software("uiplain", "lista", "a", "Two\r\nlines"));
        favorites.add_favorite_software(software("uikbd", "lista", "a"));
        favorites.add_favorite_system(system_named("uiplain"));
        favorites.add_favorite_system(system_named("uikbd"));
        // The order is list name, then item name, then system. Systems come first through their
        // empty list name, and lista:a under uikbd precedes the same item under uiplain.
        EXPECT_EQ(names(favorites), (std::vector<std::string>{":uikbd@uikbd", ":uiplain@uiplain", "lista:a@uikbd",
                                                              "lista:a@uiplain", "lista:z@uikbd", "listb:b@uiplain"}));
    }

    std::vector<record> const records = judged();
    // Fatal, because records 0 and 3 are indexed below.
    ASSERT_EQ(records.size(), 6u);
    game_driver const &kbd = system_named("uikbd");
    // Sixteen fields per record. A system favourite has its own name as both item and system, no
    // list or part, and 1 for start-empty (the twelfth) and for available (the last).
    EXPECT_EQ(records[0],
              (record{"uikbd", kbd.type.fullname(), "", "", "", "0", "", "uikbd", "", "", "", "1", "", "", "", "1"}));
    // The carriage return and the line feed each become a space, hence the two spaces in "Two
    // lines". Left as they were, they would split one field into several lines and shift the rest
    // of the record.
    EXPECT_EQ(records[3], (record{"a", "Two  lines", "", "1990", "Pub", "1", "cart", "uiplain", "lista", "ia",
                                  "cartridge", "0", "", "", "cartridge", "0"}))
        << "a line end inside a field is written as a space";

    // A new manager reads every field back; the information text is made anew.
    favorite_manager again(options);
    std::vector<ui_software_info> read;
    again.for_each_favorite([&read](ui_software_info const &f) { read.push_back(f); });
    ASSERT_EQ(read.size(), 6u);
    ui_software_info const &item = read[3];
    // Puts the fields back into file order to compare them with what the Python reader saw. The
    // fourteenth is given as an empty text, since the information text is not read from the file.
    EXPECT_EQ(record({item.shortname, item.longname, item.parentname, item.year, item.publisher,
                      std::to_string(int(item.supported)), item.part, item.driver->name, item.listname, item.interface,
                      item.instance, std::to_string(item.startempty), item.parentlongname, "", item.devicetype,
                      item.available ? "1" : "0"}),
              records[3]);
    // Built from the long name as read, so the two spaces show here too, followed by the list and
    // item as "lista:a".
    EXPECT_EQ(item.infotext, "Two  lines\nSoftware list/item\nlista:a");
    EXPECT_EQ(read[0].startempty, 1);
    EXPECT_TRUE(read[0].available);
    EXPECT_TRUE(again.is_favorite_system(kbd));
}

TEST_F(Favourites, AddingTwiceWritesOnceAndRemovingTheLastDeletesTheFile)
{
    favorite_manager favorites(options);
    favorites.add_favorite_system(system_named("uiplain"));
    ASSERT_TRUE(std::filesystem::exists(file()));
    // Deleting the file by hand makes a write visible: if the next call wrote anything, the file
    // would be back.
    std::filesystem::remove(file());
    favorites.add_favorite_system(system_named("uiplain"));
    EXPECT_FALSE(std::filesystem::exists(file())) << "an entry already held writes nothing";
    favorites.remove_favorite_system(system_named("uikbd"));
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing removed, nothing written";

    favorites.add_favorite_software(software("uiplain", "lista", "a"));
    EXPECT_TRUE(std::filesystem::exists(file()));
    // One favourite is left after this call, so the file goes with the next removal, when the set
    // becomes empty.
    favorites.remove_favorite_system(system_named("uiplain"));
    favorites.remove_favorite_software(software("uiplain", "lista", "a"));
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The folder itself stays; it is the file and any temporary one beside it that must be gone.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "ui")) << "no temporary file left";
    // A manager that finds no file starts empty instead of failing.
    EXPECT_TRUE(names(favorite_manager(options)).empty());
}

TEST_F(Favourites, LookupsBySystemItemAndKey)
{
    favorite_manager favorites(options);
    favorites.add_favorite_software(software("uikbd", "lista", "m"));
    favorites.add_favorite_system(system_named("uiplain"));

    EXPECT_TRUE(favorites.is_favorite_system(system_named("uiplain")));
    EXPECT_FALSE(favorites.is_favorite_system(system_named("uikbd"))) << "only its software is";
    // The same list and item under another system: a favourite item, not that system's own.
    for (char const *system : {"uiplain", "uidips", "uikbd"})
    {
        // This lookup compares list and item alone, so the entry held under uikbd is found for the
        // three systems. The next one compares the system as well and matches for uikbd.
        EXPECT_TRUE(favorites.is_favorite_software(software(system, "lista", "m"))) << system;
        // The std::string makes this a comparison of the text; two char pointers would be compared
        // by address.
        EXPECT_EQ(favorites.is_favorite_system_software(software(system, "lista", "m")),
                  system == std::string("uikbd"));
    }
    EXPECT_FALSE(favorites.is_favorite_software(software("uikbd", "lista", "n")));
    EXPECT_FALSE(favorites.is_favorite_software(software("uikbd", "listb", "m")));
    // Removal goes by the full key of system, list and item. Nothing is held for uiplain, so the
    // uikbd entry must survive.
    favorites.remove_favorite_software(software("uiplain", "lista", "m"));
    EXPECT_TRUE(favorites.is_favorite_software(software("uikbd", "lista", "m"))) << "another system's key";
}

TEST_F(Favourites, TheDisplayViewSortsByNamesAndKeepsNewEntriesLastAmongEquals)
{
    // The short names 1 to 5 and 0 serve as labels for reading the resulting order. They play no
    // part in the sorting itself until the view is rebuilt from the set.
    favorite_manager favorites(options);
    // Names without regard to case, then the systems' full names ("UI Keyboard" before
    // "UI Plain"), then the list names.
    favorites.add_favorite_software(software("uiplain", "b", "1", "beta"));
    favorites.add_favorite_software(software("uiplain", "a", "2", "Alpha"));
    favorites.add_favorite_software(software("uikbd", "c", "3", "alpha"));
    favorites.add_favorite_software(software("uiplain", "0", "4", "ALPHA"));
    auto const view = [&favorites]
    {
        std::vector<std::string> result;
        favorites.for_each_sorted([&result](ui_software_info const &f) { result.push_back(f.shortname); });
        return result;
    };
    // "3", "4" and "2" share the name alpha once case is ignored. "3" leads by its system UI
    // Keyboard, "4" precedes "2" as list "0" sorts before "a", and "1" is last as beta.
    EXPECT_EQ(view(), (std::vector<std::string>{"3", "4", "2", "1"}));

    // Equal in every key to "2": added later, it stays after it.
    favorites.add_favorite_software(software("uiplain", "a", "5", "alpha"));
    // The new entry goes behind its equal "2" but still before "1", whose long name is greater.
    EXPECT_EQ(view(), (std::vector<std::string>{"3", "4", "2", "5", "1"}));
    // A removal rebuilds the view from the set, where "0" sorts before "5".
    favorites.add_favorite_software(software("uiplain", "a", "0", "alpha"));
    favorites.remove_favorite_software(software("uiplain", "b", "1"));
    // Without the removal "0" would stand behind "5" as the newest of the equals. The rebuild
    // takes 0, 2 and 5 in the set's item order, while "3" and "4" still lead by system and list.
    EXPECT_EQ(view(), (std::vector<std::string>{"3", "4", "0", "2", "5"}));
}

TEST_F(Favourites, DamagedFilesLoseOnlyWhatIsDamaged)
{
    // One record: its short name, system and flags; the rest fixed.
    auto const rec = [](std::string name, std::string system, std::string longname = "Long",
                        std::string startempty = "0", char const *end = "\n")
    {
        // The fields in file order, one to a line. The system is the eighth, start-empty the
        // twelfth and the last "1" marks the item as available.
        std::string const fields[16] = {name,   longname, "",     "1991",     "P", "2", "p",   system,
                                        "list", "i",      "inst", startempty, "",  "",  "dev", "1"};
        std::string text;
        for (std::string const &field : fields)
            text += field + end;
        return text;
    };
    // Three lines come before the first record, the empty one included. The row with just two of
    // them shows that a file ending there is read as holding no favourites.
    std::string const header = "[ROOT_FOLDER]\n[Favorite]\n\n";
    struct row
    {
        char const *what;
        std::string text;
        std::vector<std::string> expected;
    };
    // The unknown system loses its own sixteen lines and the next record still starts in the right
    // place. The 40 characters of the cut record end at "inst", its eleventh field, so it is
    // dropped. "UIPLAIN" shows that system names are found without regard to case.
    row const rows[] = {
        {"an unknown system first", header + rec("gone", "nosuchsys") + rec("kept", "uiplain"), {"list:kept@uiplain"}},
        {"a duplicate", header + rec("twice", "uiplain") + rec("twice", "uiplain", "Second"), {"list:twice@uiplain"}},
        {"cut short", header + rec("whole", "uiplain") + rec("cut", "uiplain").substr(0, 40), {"list:whole@uiplain"}},
        {"a long line",
         header + rec("long", "uiplain", std::string(3000, 'x')) + rec("next", "uikbd"),
         {"list:long@uiplain", "list:next@uikbd"}},
        {"CR line ends", header + rec("cr", "UIPLAIN", "L", "0", "\r"), {"list:cr@uiplain"}},
        {"CR LF line ends and a BOM",
         "\xEF\xBB\xBF" + header + rec("crlf", "uiplain", "L", "0", "\r\n"),
         {"list:crlf@uiplain"}},
        {"a header of two lines only", "[ROOT_FOLDER]\n[Favorite]\n", {}},
        {"an empty file", "", {}},
    };
    for (row const &r : rows)
    {
        // Harmless when the folder already exists, which is the case from the second row on.
        std::filesystem::create_directories(folder / "ui");
        write_file(file(), r.text);
        // The file is read when a manager is made, so each row needs a new one.
        favorite_manager favorites(options);
        EXPECT_EQ(names(favorites), r.expected) << r.what;
    }

    // The long line keeps its first 1022 characters; numbers as atoi reads them.
    write_file(file(), header + rec("long", "uiplain", std::string(3000, 'x'), "1x"));
    favorite_manager favorites(options);
    std::vector<ui_software_info> read;
    favorites.for_each_favorite([&read](ui_software_info const &f) { read.push_back(f); });
    ASSERT_EQ(read.size(), 1u);
    // The other 1978 characters must be skipped and not taken for the next field. The two checks
    // below would fail if the fields had shifted.
    EXPECT_EQ(read[0].longname, std::string(1022, 'x'));
    // Given as "1x": the digits count and the letter ends the number.
    EXPECT_EQ(read[0].startempty, 1);
    // The "2" that rec() writes as its sixth field.
    EXPECT_EQ(read[0].supported, software_support::NO);
}

TEST_F(Favourites, AFailedWriteKeepsTheOldFileAndSaysNothing)
{
    favorite_manager favorites(options);
    favorites.add_favorite_system(system_named("uiplain"));
    // A copy of the file with one favourite, against which the state after the failed write is
    // compared.
    std::string const before = read_file(file());
    ASSERT_FALSE(before.empty());
    output_capture capture;
    {
        // Eight bytes more than the present file let the write begin but not finish, as the new
        // record's sixteen lines need far more. The limit is lifted at the end of the block,
        // before the checks read and list files.
        file_size_limit const limit(before.size() + 8);
        favorites.add_favorite_software(software("uiplain", "lista", "a", "A long enough description"));
    }
    EXPECT_EQ(read_file(file()), before);
    // Counts the entries of the folder: the old favorites.ini and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "ui"), std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    // The entry was added in memory before the write was tried and is not taken back, so set and
    // file differ from here on.
    EXPECT_TRUE(favorites.is_favorite_system_software(software("uiplain", "lista", "a"))) << "the set keeps it";
    EXPECT_EQ(capture.errors(), "");
    EXPECT_EQ(capture.warnings(), "");
}

// The probe a traced run of this program makes: one favourite added to a file already there.
TEST(FavouritesProbe, AddOne)
{
    // Stays empty when a folder is given. It is declared at this level because the temporary
    // folder must last until the end of the test.
    std::optional<temp_folder> own;
    char const *given = std::getenv("ZELK_FAVOURITES_PROBE_DIR");
    // An unset or empty variable makes the probe create a folder of its own, so it also passes as
    // an ordinary test. The comma expression creates the folder first and then yields its path.
    std::string const folder = (given && *given) ? std::string(given) : (own.emplace(), own->str());
    ui_options options;
    options.set_value("ui_path", folder, OPTION_PRIORITY_CMDLINE);
    favorite_manager favorites(options);
    favorites.add_favorite_system(system_named("uikbd"));
    EXPECT_TRUE(favorites.is_favorite_system(system_named("uikbd")));
}

// The file is written under a temporary name beside it and renamed over the old one.
TEST_F(Favourites, TheFileIsReplacedByARename)
{
    ZELK_REQUIRE_TOOL("strace");
    std::filesystem::create_directories(folder / "ui");
    {
        // Leaves a file with one entry, so that the traced run replaces an existing file and does
        // not create the first one.
        favorite_manager favorites(options);
        favorites.add_favorite_system(system_named("uiplain"));
    }
    std::string const log = folder / "trace.log";
    // Runs this same test program under strace, limited to the probe, with the variable naming the
    // folder prepared above. Leak detection is switched off because LeakSanitizer does not work
    // under ptrace, which strace uses; -f follows child processes and threads too.
    std::string const command = "ASAN_OPTIONS=detect_leaks=0 ZELK_FAVOURITES_PROBE_DIR=" + shell_quote(folder / "ui") +
                                " strace -f -qq -e trace=openat,rename,renameat,renameat2 -o " + shell_quote(log) +
                                " " + shell_quote(self_path()) +
                                " --gtest_filter=FavouritesProbe.AddOne >/dev/null 2>&1";
    ASSERT_EQ(run_command(command).status, 0) << command;
    std::string const trace = read_file(log);
    std::string const target = file();
    std::string written; // the temporary name
    std::string renamed;
    std::size_t start = 0;
    while (start < trace.size())
    {
        // A last line without a line feed ends at the size of the log. The start then becomes size
        // + 1, which ends the loop.
        std::size_t const end = std::min(trace.find('\n', start), trace.size());
        std::string_view const line(trace.data() + start, end - start);
        start = end + 1;
        // Returns the text between the next pair of quotes at or after a position, or an empty
        // string when no complete pair follows. That is how strace prints a path argument.
        auto const quoted = [&line](std::size_t from) -> std::string
        {
            std::size_t const open = line.find('"', from);
            std::size_t const close = open == std::string_view::npos ? open : line.find('"', open + 1);
            return close == std::string_view::npos ? std::string()
                                                   : std::string(line.substr(open + 1, close - open - 1));
        };
        // Looks at calls that may create a file; plain reads of the old favourites are passed
        // over.
        if (line.find("openat(") != std::string_view::npos && line.find("O_CREAT") != std::string_view::npos)
        {
            std::string const path = quoted(line.find("openat("));
            EXPECT_NE(path, target) << "the file itself is never opened for writing";
            // The temporary file has to lie beside the target, with the target's full name, a dot
            // and something more. Other files the process creates are not taken for it.
            if (path.starts_with(target + "."))
                written = path;
        }
        else if (line.find("rename") != std::string_view::npos && !written.empty() &&
                 line.find(written) != std::string_view::npos)
        {
            // Skips past the first path and its closing quote, so quoted() finds the second one.
            // In rename("/d/f.1", "/d/f") the search for "/d/f.1" thus continues behind its quote
            // and returns "/d/f".
            std::size_t const second = line.find(written) + written.size() + 1;
            renamed = quoted(second);
        }
    }
    // An empty name means that no matching create call was traced; the whole log is then printed.
    EXPECT_FALSE(written.empty()) << trace;
    EXPECT_EQ(renamed, target) << trace;
    favorite_manager again(options);
    // The probe's entry has joined the earlier one, so the renamed file holds the full set and not
    // just the addition.
    EXPECT_EQ(names(again), (std::vector<std::string>{":uikbd@uikbd", ":uiplain@uiplain"}));
}

// A machine with a cartridge slot and the list "favlist" holding a parent and its clone; one of
// them mounted from the list.
struct mounted_rig
{
    // Writes the ROM files and the list first, then builds the machine on those paths and mounts
    // the item. A null item leaves the slot empty.
    explicit mounted_rig(char const *item)
    {
        std::filesystem::create_directories(folder / "hash");
        // Both items get a file with the same six bytes, so one pair of checksums serves for both.
        for (char const *name : {"parent", "clone"})
        {
            std::filesystem::create_directories(folder / (std::string("roms/favlist/") + name));
            write_file(folder / (std::string("roms/favlist/") + name + "/game.bin"), "abcdef");
        }
        util::hash_collection hashes;
        hashes.compute(reinterpret_cast<u8 const *>("abcdef"), 6, util::hash_collection::HASH_TYPES_ALL);
        std::string const hash = hashes.internal_string();
        // The hash text has a marker at position 0, the eight CRC digits from 1, another marker at
        // 9 and the forty SHA-1 digits from 10. Computing them keeps the list in step with the
        // file's bytes.
        std::string const rom = "<dataarea name=\"d\" size=\"6\"><rom name=\"game.bin\" size=\"6\" crc=\"" +
                                hash.substr(1, 8) + "\" sha1=\"" + hash.substr(10, 40) + "\"/></dataarea>";
        // The clone names its parent through cloneof, from which the favourite's parent name and
        // long name are expected later. The part's interface "favcart" has to match the one set on
        // the slot below.
        write_file(folder / "hash/favlist.xml",
                   "<softwarelist name=\"favlist\" description=\"Favourite List\">\n"
                   "<software name=\"parent\"><description>The Parent</description><year>1990</year>"
                   "<publisher>P</publisher><part name=\"cart\" interface=\"favcart\">" +
                       rom +
                       "</part></software>\n"
                       "<software name=\"clone\" cloneof=\"parent\"><description>The Clone</description>"
                       "<year>1991</year><publisher>P</publisher><part name=\"cart\" interface=\"favcart\">" +
                       rom + "</part></software>\n</softwarelist>\n");
        ui_machine::settings how;
        // Captures this for the folder, so the folder must already exist when the machine is built
        // and asks for its options.
        how.options = [this](emu_options &options)
        {
            options.set_value("hashpath", folder / "hash", OPTION_PRIORITY_CMDLINE);
            options.set_value("rompath", folder / "roms", OPTION_PRIORITY_CMDLINE);
        };
        how.configure = [](machine_config &config, device_t &owner)
        {
            // The device's tag is "list", while "favlist" is the name of the XML file in the hash
            // folder.
            dynamic_cast<software_list_device &>(
                config.add_device(SOFTWARE_LIST.create(config, "list", &owner, 0), &owner))
                .set_original("favlist");
            // The names set here, "cartridge" and "cart", are the slot's own. The expected device
            // type comes from the first of them.
            dynamic_cast<test_image_device &>(
                config.add_device(TEST_IMAGE_DEVICE.create(config, "cart", &owner, 0), &owner))
                .set_names("cartridge", "cart")
                .set_interface("favcart")
                .set_loader(image_software_list_loader::s_instance);
        };
        machine = std::make_unique<ui_machine>(how);
        if (item)
        {
            auto &cart = dynamic_cast<device_image_interface &>(*machine->machine().root_device().subdevice("cart"));
            // Both parts are needed: the load has to succeed, and it has to have gone through the
            // software list. The result is stored for the test to assert, together with the error
            // text.
            loaded = cart.load_software(item) == image_init_result::PASS && cart.loaded_through_softlist();
            error = cart.error();
        }
    }

    // Comes before the machine so that it is destroyed after it, while the mounted file may still
    // be open.
    temp_folder folder;
    std::unique_ptr<ui_machine> machine;
    bool loaded = false;
    std::string error;
};

TEST_F(Favourites, TheRunningMachinesMountedSoftwareOrItsSystem)
{
    {
        // The rig is confined to this block, so its machine is gone before the second one is
        // built.
        mounted_rig rig("clone");
        ASSERT_TRUE(rig.loaded) << rig.error;
        running_machine &machine = rig.machine->machine();
        favorite_manager favorites(options);
        EXPECT_FALSE(favorites.is_favorite(machine));
        // Takes the key from the mounted item. The list name, part and parent are checked one by
        // one below against the XML and the device.
        favorites.add_favorite(machine);
        EXPECT_TRUE(favorites.is_favorite(machine));
        EXPECT_FALSE(favorites.is_favorite_system(machine.system())) << "the software, not the system";

        std::vector<ui_software_info> held;
        favorites.for_each_favorite([&held](ui_software_info const &f) { held.push_back(f); });
        // Fatal, as held[0] is read in the checks that follow.
        ASSERT_EQ(held.size(), 1u);
        auto &cart = dynamic_cast<device_image_interface &>(*machine.root_device().subdevice("cart"));
        EXPECT_EQ(held[0].shortname, "clone");
        EXPECT_EQ(held[0].listname, "favlist");
        EXPECT_EQ(held[0].parentname, "parent");
        EXPECT_EQ(held[0].parentlongname, "The Parent");
        // Compared with the device's own answer instead of a fixed text, so the test does not
        // depend on how instance names are numbered.
        EXPECT_EQ(held[0].instance, cart.instance_name());
        EXPECT_EQ(held[0].devicetype, "cartridge");
        EXPECT_EQ(held[0].part, "cart");
        EXPECT_EQ(held[0].driver, &machine.system());
        EXPECT_TRUE(held[0].available);
        EXPECT_EQ(held[0].startempty, 0);

        // Its system is held apart and stays when the software goes.
        favorites.add_favorite_system(machine.system());
        // With software mounted the call concerns that item alone, although the system is now a
        // favourite as well.
        favorites.remove_favorite(machine);
        EXPECT_FALSE(favorites.is_favorite(machine)) << "software mounted: only software counts";
        EXPECT_TRUE(favorites.is_favorite_system(machine.system()));
        // The item is already gone. A version that fell back to the system would remove it here.
        favorites.remove_favorite(machine);
        EXPECT_TRUE(favorites.is_favorite_system(machine.system())) << "no favourite mounted: nothing removed";
    }

    // Nothing mounted: the system itself.
    mounted_rig bare(nullptr);
    running_machine &plain = bare.machine->machine();
    favorite_manager others(options);
    // True without adding anything: the first block left its system in favorites.ini, this manager
    // read it, and this machine runs the same system with an empty slot.
    EXPECT_TRUE(others.is_favorite(plain));
    others.remove_favorite(plain);
    EXPECT_FALSE(others.is_favorite(plain));
    // With nothing mounted the entry made is the system's own, which the lookup by system then
    // finds.
    others.add_favorite(plain);
    EXPECT_TRUE(others.is_favorite_system(plain.system()));
}

} // namespace
