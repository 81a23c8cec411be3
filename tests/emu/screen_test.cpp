#include "screen.h"

#include "emuopts.h"
#include "mconfig.h"
#include "slotdevices.h"
#include "speaker.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Draws a colour into the clip rectangle and reports it was called.
class screen_test_painter : public zelk::test::test_card_device
{
public:
    using test_card_device::test_card_device;

    u32 paint(screen_device &, bitmap_rgb32 &bitmap, rectangle const &cliprect)
    {
        bitmap.fill(0xff00ff00, cliprect);
        return ++m_calls;
    }

    u32 m_calls = 0;
};

class ScreenTest : public ::testing::Test
{
protected:
    emu_options m_options;
    std::unique_ptr<machine_config> m_config = std::make_unique<machine_config>(zelk::test::test_slot_system, m_options);

    screen_device &add_screen(char const *tag)
    {
        auto const token = m_config->begin_configuration(m_config->root_device());
        return dynamic_cast<screen_device &>(*m_config->device_add(tag, SCREEN, 0));
    }
};

TEST_F(ScreenTest, TypeRecordsAndDefaults)
{
    EXPECT_STREQ(SCREEN.shortname(), "screen");
    EXPECT_STREQ(SCREEN.fullname(), "Video Screen");
    EXPECT_STREQ(SPEAKER.shortname(), "speaker");
    EXPECT_STREQ(SPEAKER.fullname(), "Speaker");

    screen_device &screen = add_screen("screen");
    EXPECT_EQ(screen.screen_type(), SCREEN_TYPE_RASTER);
    EXPECT_EQ(screen.width(), 100);
    EXPECT_EQ(screen.height(), 100);
    EXPECT_EQ(screen.visible_area(), rectangle(0, 99, 0, 99));
    EXPECT_EQ(screen.refresh_attoseconds(), 0);
    EXPECT_EQ(screen.frame_period(), 16'666'666'666'666'666);
    EXPECT_FALSE(screen.vblank_time_given());
    EXPECT_EQ(screen.xscale(), 1.0f);
    EXPECT_EQ(screen.video_attributes(), 0u);
    EXPECT_TRUE(screen.screen_update_rgb32().isnull());
    EXPECT_EQ(add_screen("second").screen_index(), screen.screen_index() + 1);
}

TEST_F(ScreenTest, SettersAndTheUpdateCallback)
{
    screen_test_painter *painter;
    {
        device_t &root = m_config->root_device();
        painter = &dynamic_cast<screen_test_painter &>(
            m_config->add_device(std::make_unique<screen_test_painter>(*m_config, "painter", &root, 0), &root));
    }
    ASSERT_NE(painter, nullptr);

    screen_device &screen = add_screen("screen");
    screen.set_type(SCREEN_TYPE_LCD).set_size(640, 480).set_visarea(0, 639, 0, 479).set_refresh_hz(30);
    screen.set_vblank_time(0);
    {
        auto const token = m_config->begin_configuration(screen);
        screen.set_screen_update("^painter", &screen_test_painter::paint, "screen_test_painter::paint");
    }
    EXPECT_EQ(screen.screen_type(), SCREEN_TYPE_LCD);
    EXPECT_EQ(screen.width(), 640);
    EXPECT_EQ(screen.visible_area(), rectangle(0, 639, 0, 479));
    EXPECT_EQ(screen.refresh_attoseconds(), 33'333'333'333'333'333);
    EXPECT_TRUE(screen.vblank_time_given());
    EXPECT_STREQ(screen.screen_update_rgb32().name(), "screen_test_painter::paint");

    screen.set_size(320, 200).set_visarea_full();
    EXPECT_EQ(screen.visible_area(), rectangle(0, 319, 0, 199));

    screen.resolve_post_map(); // binds the callback by its tag
    bitmap_rgb32 bitmap(16, 16);
    EXPECT_EQ(screen.update_rgb32(bitmap, rectangle(2, 3, 4, 5)), 1u);
    EXPECT_EQ(painter->m_calls, 1u);
    EXPECT_EQ(*bitmap.pix(4, 2), 0xff00ff00u);
    EXPECT_EQ(*bitmap.pix(6, 2), 0u);
}

TEST_F(ScreenTest, SoundInterfacesAndSpeaker)
{
    auto *const speaker = m_config->device<speaker_device>("mono");
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(speaker->z(), 1.0);
    device_sound_interface *sound = nullptr;
    ASSERT_TRUE(speaker->interface(sound));
    EXPECT_STREQ(sound->interface_type(), "sound");
    EXPECT_TRUE(sound->issound());
    ASSERT_TRUE(m_config->device("sound")->interface(sound));
    device_slot_interface *slot = nullptr;
    EXPECT_FALSE(m_config->device("sound")->interface(slot));
    ASSERT_TRUE(m_config->device("slot")->interface(slot));
    EXPECT_STREQ(slot->interface_type(), "slot");
}

} // namespace
