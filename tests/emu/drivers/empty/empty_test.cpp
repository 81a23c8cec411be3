// The placeholder system: its record, its one screen, its picture and its start.
#include "emu/drivers/empty/empty.h"

#include "emu/drivenum.h"
#include "emu/screen.h"

#include "tests/support/testmachine.h"

#include <gtest/gtest.h>

#include <cstring>

using zelk::test::test_machine;

namespace
{

TEST(EmptyDriver, RecordDescribesThePlaceholder)
{
    // The identifier has four underscores: one ends the prefix "driver_" and three belong to the
    // name "___empty".
    game_driver const &system = driver____empty;
    EXPECT_STREQ(system.name, "___empty");
    EXPECT_STREQ(system.type.fullname(), "No Driver Loaded");
    EXPECT_STREQ(system.type.shortname(), "___empty");
    EXPECT_STREQ(system.type.source(), "../../../../../src/emu/drivers/empty");
    EXPECT_STREQ(system.parent, "0");
    EXPECT_STREQ(system.year, "2007");
    EXPECT_STREQ(system.manufacturer, "ZELK");
    EXPECT_EQ(system.flags, machine_flags::TYPE_ARCADE | machine_flags::NO_SOUND_HW);
    EXPECT_EQ(system.ipt, nullptr);
    EXPECT_EQ(system.compatible_with, nullptr);
    EXPECT_EQ(system.default_layout, nullptr);
    ASSERT_NE(system.rom, nullptr);
    // The end marker is the first entry, so the system needs no ROMs. The check above keeps a null
    // list from being read here.
    EXPECT_EQ(system.rom[0].kind(), ROMENTRYTYPE_END);
    // Driver types stay out of the device registry.
    for (auto const &type : registered_device_types)
        EXPECT_NE(&type, &system.type);
    // The place at index 0 is what lets other code and tests treat the systems from 1 upward as
    // the real ones.
    EXPECT_EQ(driver_list::find("___empty"), 0);
}

TEST(EmptyDriver, OneBlackScreenAndNoSearchPath)
{
    test_machine machine(driver____empty);
    device_t &root = machine.root();
    EXPECT_NE(dynamic_cast<empty_state *>(&root), nullptr);
    ASSERT_EQ(root.subdevices().count(), 1);
    // The count was checked first, so there is a first child to cast.
    auto *const screen = dynamic_cast<screen_device *>(root.subdevices().first());
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->tag(), ":screen");
    EXPECT_EQ(screen->clock(), 0u);
    EXPECT_EQ(screen->screen_type(), SCREEN_TYPE_RASTER);
    EXPECT_EQ(screen->width(), 640);
    EXPECT_EQ(screen->height(), 480);
    // The bounds are inclusive, in the order left, right, top, bottom, so 640 by 480 ends at 639
    // and 479.
    EXPECT_EQ(screen->visible_area(), rectangle(0, 639, 0, 479));
    // A second is 10^18 attoseconds. Divided by 30 and cut to a whole number, that is the refresh
    // period of 30 frames a second.
    EXPECT_EQ(screen->refresh_attoseconds(), 33'333'333'333'333'333);
    EXPECT_STREQ(screen->screen_update_rgb32().name(), "empty_state::screen_update");
    EXPECT_TRUE(root.searchpath().empty());

    // The picture covers only what both the bitmap's clip and the given rectangle allow.
    bitmap_rgb32 bitmap(8, 6);
    // A pattern that isn't black makes untouched pixels stand out from drawn ones.
    bitmap.fill(0x12345678);
    EXPECT_EQ(bitmap.cliprect(), rectangle(0, 7, 0, 5));
    // The rectangle reaches outside the bitmap on two sides. Columns 3 to 20 are cut to 3 to 7 and
    // rows -4 to 2 to 0 to 2, so 15 of the 48 pixels turn black.
    EXPECT_EQ(dynamic_cast<empty_state &>(root).screen_update(*screen, bitmap, rectangle(3, 20, -4, 2)), 0u);
    for (s32 y = 0; y < 6; ++y)
    {
        for (s32 x = 0; x < 8; ++x)
        {
            bool const inside = x >= 3 && y <= 2;
            // Black is written with its top byte set to 0xff, so a pixel cleared to plain 0 would
            // fail.
            EXPECT_EQ(bitmap.pix(y, x)[0], inside ? 0xff000000u : 0x12345678u) << x << "," << y;
        }
    }
}

TEST(EmptyDriver, StartsWithoutAFrontEnd)
{
    // No front end installed a system chooser: the start asks for it and nothing happens.
    test_machine machine(driver____empty);
    machine.start_all_devices();
    // The walk begins at the root, so the driver itself is checked along with its screen.
    for (device_t &device : device_enumerator(machine.root()))
        EXPECT_TRUE(device.started()) << device.tag();
}

} // namespace
