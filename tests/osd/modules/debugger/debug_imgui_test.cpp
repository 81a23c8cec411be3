#include "debug_imgui.h"

#include "floppy.h"
#include "machine.h"

#include "debugrig.h"
#include "debugsystems.h"
#include "testfloppyformats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> names(std::vector<image_type_entry> const &list)
{
    std::vector<std::string> result;
    for (image_type_entry const &entry : list)
        result.push_back(entry.m_shortname + " | " + entry.m_description);
    return result;
}

// "Create..." offers a floppy drive's formats that can save, in the drive's order, and nothing
// for other devices.
TEST(ImguiCreateFormats, FloppyFormatsThatSaveInTheDrivesOrder)
{
    zelk::test::debug_rig rig(
        [](machine_config &config)
        {
            config.device_add("maincpu", GDB_M68000, 1'000'000);
            auto &connector = dynamic_cast<floppy_connector &>(*config.device_add("0", FLOPPY_CONNECTOR, 0));
            connector.option_add("d", FLOPPY_35_HD);
            connector.set_default_option("d");
            connector.set_formats(
                [](format_registration &formats)
                {
                    formats.add(zelk::test::FLOPPY_TFB_FORMAT);
                    formats.add(zelk::test::FLOPPY_TFA_FORMAT);
                });
        });
    floppy_image_device &drive = *rig.machine().device<floppy_connector>("0").get_device();
    std::vector<std::string> expected;
    for (floppy_image_format_t const *format : drive.get_formats())
        if (format->supports_save())
            expected.push_back(std::string(format->name()) + " | " + format->description());
    std::vector<std::string> const offered = names(imgui_create_formats(drive));
    EXPECT_EQ(offered, expected);
    // The test formats are there, the one that cannot save is not.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "tfa | Test cell-list floppy image"), offered.end());
    for (std::string const &row : offered)
        EXPECT_EQ(row.find("tfb"), std::string::npos) << row;
}

} // namespace
