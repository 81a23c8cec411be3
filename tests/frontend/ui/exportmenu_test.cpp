// The export menu's actions: numbered files in the UI settings folder, XML judged by xmllint
// against its own DTD, the text list against the program's own -listfull lines, and writes
// that fail leaving nothing behind.
#include "frontend/ui/miscmenus.h"

#include "frontend/clifront.h"

#include "menutest.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "emu/emuopts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Shows one export menu over a fresh UI settings folder. A test picks rows with choose() and then
// looks at the folder and at the popup text.
class Export : public ::testing::Test
{
protected:
    Export()
    {
        // The popup text is a static member and outlives a test, so a message from the previous
        // one would otherwise still be seen here.
        zelk_ui_manager::messagebox_poptext.clear();
        m.ui().options().set_value("ui_path", folder.str(), OPTION_PRIORITY_CMDLINE);
        // In the browser's order, one given twice.
        std::vector<game_driver const *> list{&driver_uidips, &driver_uiplain, &driver_uidips};
        // The pointer refers to the menu that was handed to the machine's menu stack; the fixture
        // does not own it.
        menu = &show_menu(m, std::make_unique<ui::menu_export>(m.ui(), m.container(), std::move(list)));
    }

    // Selects the row at the index: 0 XML, 1 XML without devices, 2 TXT.
    void choose(int row)
    {
        while (menu->selected_index() < row)
            m.press(ITEM_ID_DOWN);
        while (menu->selected_index() > row)
            m.press(ITEM_ID_UP);
        m.press(ITEM_ID_ENTER);
    }
    std::string popup() const { return zelk_ui_manager::messagebox_poptext; }

    // Declared before the machine so that it is destroyed after it: the folder still exists while
    // the machine shuts down.
    temp_folder folder;
    ui_machine m;
    ui::menu_export *menu = nullptr;
};

TEST_F(Export, NumberedNamesPerExtensionAndTheMenuStaysOpen)
{
    struct step
    {
        int row;
        char const *file;
        char const *message;
    };
    // Numbers are counted per extension. The first XML file is plain exported.xml although two
    // text files exist, and the second XML row continues with _0000 because both XML rows share
    // one extension.
    step const steps[] = {
        {2, "exported.txt", "exported.txt saved in UI settings folder."},
        {2, "exported_0000.txt", "exported_0000.txt saved in UI settings folder."},
        {0, "exported.xml", "exported.xml saved in UI settings folder."},
        {2, "exported_0001.txt", "exported_0001.txt saved in UI settings folder."},
        {1, "exported_0000.xml", "exported_0000.xml saved in UI settings folder."},
    };
    for (step const &s : steps)
    {
        choose(s.row);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / s.file)) << s.file;
        EXPECT_EQ(popup(), s.message);
        EXPECT_EQ(ui::menu::get_global_state(m.ui()).top(), menu);
    }
    // Looks for temporary files that a successful export should have renamed away.
    for (auto const &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(Export, TextListMatchesListfullInSortedOrderOnce)
{
    // The menu was given uidips twice, while the reference below names it once, so the comparison
    // fails if the repeat is written too.
    choose(2);
    std::string listed;
    {
        // The captured text is copied out before the block ends the capture.
        output_capture capture;
        emu_options options;
        test_osd_interface osd;
        cli_frontend frontend(options, osd);
        frontend.listfull({"uidips", "uiplain"});
        listed = capture.info();
    }
    // Guards the comparison: two empty texts would also be equal.
    ASSERT_NE(listed.find("uiplain"), std::string::npos) << listed;
    EXPECT_EQ(read_file(folder / "exported.txt"), listed);
}

TEST_F(Export, XmlWithAndWithoutDevicesIsValidAgainstItsDtd)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The order fixes the names read below: the full list becomes exported.xml and the one without
    // devices exported_0000.xml.
    choose(0);
    choose(1);
    std::string const full = read_file(folder / "exported.xml");
    std::string const bare = read_file(folder / "exported_0000.xml");
    for (std::string const &name : {std::string("exported.xml"), std::string("exported_0000.xml")})
    {
        // The redirection puts xmllint's complaints into r.out, so a failure shows them.
        command_result const r = run_command("xmllint --valid --noout " + shell_quote(folder / name) + " 2>&1");
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    }
    // Only the listed systems; the screen's device type only with devices.
    for (std::string const *text : {&full, &bare})
    {
        EXPECT_NE(text->find("<machine name=\"uidips\""), std::string::npos);
        EXPECT_NE(text->find("<machine name=\"uiplain\""), std::string::npos);
        // A system that exists in the program but was not in the menu's list must not slip in.
        EXPECT_EQ(text->find("<machine name=\"uiadjust\""), std::string::npos);
    }
    EXPECT_NE(full.find("isdevice=\"yes\""), std::string::npos);
    EXPECT_EQ(bare.find("isdevice=\"yes\""), std::string::npos);
}

TEST_F(Export, AWriteThatFailsLeavesNoFileAndNoSavedMessage)
{
    {
        // 64 bytes are fewer than the XML needs, so the write fails part way. The limit ends with
        // the block, before the checks.
        file_size_limit const limit(64);
        choose(0);
    }
    EXPECT_EQ(popup(), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "neither the export nor its temporary file";
}

TEST_F(Export, EveryNameTakenOrAFolderThatCannotBeWrittenLeavesNothing)
{
    {
        // Takes exported.txt and the numbers 0000 to 9999, 10001 names in total, which leaves the
        // text export no name to try. Its content "kept" would reveal an overwrite.
        std::ofstream(folder / "exported.txt") << "kept";
        for (int n = 0; n <= 9999; ++n)
            std::ofstream(folder / util::string_format("exported_%04d.txt", n));
    }
    choose(2);
    EXPECT_EQ(popup(), "No free file name for the export in UI settings folder.");
    EXPECT_EQ(read_file(folder / "exported.txt"), "kept");

    // A UI folder that is a file: no file, no "saved", a line on the error channel.
    std::string const blocked = folder / "blocked";
    std::ofstream(blocked) << "not a folder";
    m.ui().options().set_value("ui_path", blocked, OPTION_PRIORITY_CMDLINE);
    // Clears the "No free file name" message, which would otherwise fail the check for an empty
    // popup.
    zelk_ui_manager::messagebox_poptext.clear();
    output_capture capture;
    // XML is chosen because its names are still free, so the failure can come just from the
    // folder.
    choose(0);
    EXPECT_EQ(popup(), "");
    EXPECT_NE(capture.errors().find("Unable to write exported.xml\n"), std::string::npos) << capture.errors();
    EXPECT_EQ(read_file(blocked), "not a folder");
}

} // namespace
