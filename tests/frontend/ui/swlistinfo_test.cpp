// The software item record: its information text and labels, the alternate titles that must
// refer into the record's own entries through copies and moves, and the system record.
#include "frontend/ui/swlistinfo.h"

#include "emu/drivenum.h"
#include "emu/gamedrv.h"

#include "lib/util/corefile.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Parses the given items from memory and keeps the result. The object has to outlive the
// references that item() returns.
struct parsed_list
{
    explicit parsed_list(std::string const &items)
    {
        std::string const text = "<softwarelist name=\"lst\" description=\"List\">\n" + items + "</softwarelist>\n";
        util::core_file::ptr file;
        // An error code converts to true, so false means that the file opened.
        EXPECT_FALSE(util::core_file::open_ram_copy(text.data(), text.size(), OPEN_FLAG_READ, file));
        std::ostringstream errors;
        // Fills the three members below. Problems in the XML go to the stream rather than stopping
        // the parser, so a slip in a test's own text shows up as a failure on the next line.
        parse_software_list(*file, "lst.xml", name, description, entries, errors);
        EXPECT_EQ(errors.str(), "");
    }

    // Walks the list from its start and does not check n, which must be below the number of items.
    software_info const &item(std::size_t n) const { return *std::next(entries.begin(), std::ptrdiff_t(n)); }

    std::string name;
    std::string description;
    std::list<software_info> entries;
};

// The driver must be in the list: find() gives a negative index for an unknown name, and the cast
// would turn that into a huge one.
game_driver const &plain()
{
    return driver_list::driver(std::size_t(driver_list::find("uiplain")));
}

// Takes the item's first part, so the item needs at least one. The three fixed strings come back
// as the list name, the instance and the device type.
ui_software_info record_of(software_info const &item)
{
    return ui_software_info(item, item.parts().front(), plain(), "lst", "cart1", "cartridge");
}

// Copies the strings out of the references, so that a test can compare the titles by value.
std::vector<std::string> titles(ui_software_info const &info)
{
    std::vector<std::string> result;
    for (std::string const &title : info.alttitles)
        result.push_back(title);
    return result;
}

TEST(SoftwareRecord, FieldsAndTheInformationText)
{
    parsed_list const list(
        "<software name=\"bare\" cloneof=\"par\" supported=\"partial\"><description>Bare</description>"
        "<year>1987</year><publisher>Pub</publisher><part name=\"p1\" interface=\"ia\"/>"
        "<part name=\"p2\" interface=\"ib\"/></software>\n"
        "<software name=\"full\"><description>Full</description><year>1990</year>"
        "<publisher>P</publisher>"
        "<info name=\"developer\" value=\"Dev\"/><info name=\"Developer\" value=\"Case\"/>"
        "<info name=\"zzz_custom\" value=\"Raw\"/><info name=\"alt_title\" value=\"One\"/>"
        "<info name=\"version\" value=\"1.1\"/><info name=\"alt_title\" value=\"Two\"/>"
        "<part name=\"p1\" interface=\"ia\"/></software>\n");

    ui_software_info const bare = record_of(list.item(0));
    // The text holds the description and the list and item names; the partial support and the
    // parent are kept in fields only.
    EXPECT_EQ(bare.infotext, "Bare\n\nSoftware list/item\nlst:bare");
    EXPECT_TRUE(bare.info.empty());
    EXPECT_TRUE(bare.alttitles.empty());
    EXPECT_EQ(bare.parentname, "par");
    EXPECT_EQ(bare.supported, software_support::PARTIAL);
    EXPECT_EQ(bare.part, "p1");
    EXPECT_EQ(bare.interface, "ia");
    EXPECT_EQ(bare.instance, "cart1");
    EXPECT_EQ(bare.devicetype, "cartridge");
    EXPECT_EQ(bare.startempty, 0);
    EXPECT_FALSE(bare.available);

    // Labels by exact name; other names, a wrong case included, show as they are.
    ui_software_info const full = record_of(list.item(1));
    // The entries follow the order of the XML, so the two alternate titles stay apart instead of
    // being grouped. The second "Developer" heading is the entry's own name, not a label.
    EXPECT_EQ(full.infotext, "Full\n\nSoftware list/item\nlst:full\n\nDeveloper\nDev\n\nDeveloper\nCase"
                             "\n\nzzz_custom\nRaw\n\nAlternate Title\nOne\n\nVersion\n1.1\n\nAlternate Title\nTwo");
    // Alternate titles count among the entries too; alttitles only refers to them.
    EXPECT_EQ(full.info.size(), 6u);
    EXPECT_EQ(titles(full), (std::vector<std::string>{"One", "Two"}));
}

TEST(SoftwareRecord, CopiesReferToTheirOwnEntriesAndMovesKeepThem)
{
    parsed_list const list(
        "<software name=\"t\"><description>T</description><year>1</year><publisher>P</publisher>"
        "<info name=\"alt_title\" value=\"First\"/><info name=\"usage\" value=\"U\"/>"
        "<info name=\"alt_title\" value=\"Second\"/><part name=\"p\" interface=\"i\"/></software>\n");
    // Held by pointer so that it can be destroyed before the copies are read. Titles that still
    // referred into the source would then dangle.
    auto source = std::make_unique<ui_software_info>(record_of(list.item(0)));
    ui_software_info copy(*source);
    // Starts as a system record without entries, so the assignment has to build the entries and
    // the titles anew.
    ui_software_info assigned(plain());
    assigned = *source;
    source.reset();
    for (ui_software_info const *info : {&copy, &assigned})
    {
        ASSERT_EQ(info->alttitles.size(), 2u);
        // The titles are entries 0 and 2, because the usage entry stands between them.
        EXPECT_EQ(&info->alttitles[0].get(), &info->info[0].value()) << "into the copy's own entries";
        EXPECT_EQ(&info->alttitles[1].get(), &info->info[2].value());
        EXPECT_EQ(titles(*info), (std::vector<std::string>{"First", "Second"}));
    }

    ui_software_info const &self = copy;
    // Assigning a record to itself must neither lose its entries nor leave the titles pointing at
    // old storage.
    copy = self;
    EXPECT_EQ(titles(copy), (std::vector<std::string>{"First", "Second"}));

    // Taken before the move: a moved vector hands over its buffer, so the string keeps its address
    // and the reference stays good.
    std::string const *const first = &copy.alttitles[0].get();
    ui_software_info moved(std::move(copy));
    EXPECT_EQ(&moved.alttitles[0].get(), first) << "a move keeps the storage";
    // No space is reserved, so growing may relocate the earlier records, by move or by copy; the
    // titles have to survive either way.
    std::vector<ui_software_info> records;
    records.push_back(std::move(moved));
    records.push_back(assigned);
    records.emplace_back(plain());
    EXPECT_EQ(titles(records[0]), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(titles(records[1]), (std::vector<std::string>{"First", "Second"}));
}

TEST(SoftwareRecord, TheSystemRecordStartsEmpty)
{
    ui_software_info const system(plain());
    EXPECT_EQ(system.shortname, "uiplain");
    EXPECT_EQ(system.longname, "UI Plain");
    EXPECT_EQ(system.driver, &plain());
    EXPECT_EQ(system.startempty, 1);
    EXPECT_TRUE(system.available);
    EXPECT_EQ(system.supported, software_support::YES);
    // Ten text fields that only a software item fills; the system record must leave them all
    // empty.
    for (std::string const *field :
         {&system.parentname, &system.year, &system.publisher, &system.part, &system.listname, &system.interface,
          &system.instance, &system.parentlongname, &system.infotext, &system.devicetype})
        EXPECT_TRUE(field->empty());
    EXPECT_TRUE(system.info.empty());
}

} // namespace
