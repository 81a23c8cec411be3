// The video interface binding devices to screens, the screen's VBLANK callbacks and its
// palette, the palette interface's declarations and the NVRAM interface's defaults.
#include "tests/support/screensystems.h"
#include "emu/divideo.h"

#include "emu/dinvram.h"
#include "emu/dipalette.h"
#include "emu/screen.h"

#include "tests/support/outputcapture.h"
#include "tests/support/periphdevices.h"
#include "periphrig.h"
#include "tests/support/testdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// The cast to a reference throws when the type creates some other class, so a wrong pairing of
// class and type cannot go unnoticed.
template <class DeviceClass> DeviceClass &add(machine_config &config, char const *tag, device_type type)
{
    return dynamic_cast<DeviceClass &>(*config.device_add(tag, type, 0));
}

// Validity texts, then the start's fatal text, of one configuration.
struct outcome
{
    // Each string is empty when its stage had nothing to complain about.
    std::string validity;
    std::string start;
};

// Validity errors do not stop the run, so one configuration yields both results. The order
// matters: validation looks at the configuration alone, then the object finders are resolved, and
// only then can the devices start.
outcome check_and_start(std::function<void(machine_config &)> configure)
{
    // The rig has to exist before the machine, which is given only the driver and gets its devices
    // through the rig. Capturing configure by reference is enough, as both end with this function.
    rig_configuration const rig([&](machine_config &config, rig_state &) { configure(config); });
    test_machine machine(driver_rigplain);
    outcome result;
    result.validity = validate_config(machine.config()).first;
    resolve_objects(machine.machine());
    result.start = fatal_text([&] { machine.start_all_devices(); });
    return result;
}

TEST(VideoInterface, BindsToTheOnlyScreenByItself)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            // The video device is left without a set_screen call, which is what lets it look for a
            // screen itself.
            zelk::test::add_plain_screen(config, "screen");
            config.device_add("vid", TEST_VIDEO, 0);
        });
    test_machine machine(driver_rigplain);
    auto &vid = machine.device<test_video_device>("vid");
    EXPECT_EQ(validate_config(machine.config()).first, "");
    EXPECT_EQ(vid.screen(), nullptr); // not before pre-start
    resolve_objects(machine.machine());
    machine.start_all_devices();
    EXPECT_EQ(vid.screen(), &machine.device<screen_device>("screen"));
    EXPECT_TRUE(vid.started());
}

TEST(VideoInterface, ConfigurationErrorsAndTheirStartForms)
{
    struct row
    {
        char const *what;
        std::function<void(machine_config &)> configure;
        outcome expected;
    };
    auto two_screens = [](machine_config &config)
    {
        zelk::test::add_plain_screen(config, "screen");
        zelk::test::add_plain_screen(config, "screen2");
    };
    // The validity texts end in a line break, the fatal ones do not. Validation goes on after its
    // first error, so a required screen that is named but missing gives two texts there, while the
    // start stops at the first.
    std::vector<row> const rows{
        {"two screens, unconfigured",
         [&](machine_config &config)
         {
             two_screens(config);
             config.device_add("vid", TEST_VIDEO, 0);
         },
         {"No screen specified for device ':vid', but multiple screens found\n",
          "No screen specified for device ':vid', but multiple screens found"}},
        {"no screen, required",
         [](machine_config &config) { config.device_add("vid", TEST_VIDEO, 0); },
         {"Device ':vid' requires a screen\n", "Device ':vid' requires a screen"}},
        {"null tag, required",
         [](machine_config &config)
         {
             zelk::test::add_plain_screen(config, "screen");
             // A null tag is not the same as leaving the screen unconfigured. The device no longer
             // looks for one by itself, so it ends up without a screen although there is exactly
             // one.
             add<test_video_device>(config, "vid", TEST_VIDEO).set_screen(nullptr);
         },
         {"Device ':vid' requires a screen\n", "Device ':vid' requires a screen"}},
        {"null tag, optional",
         [](machine_config &config)
         {
             zelk::test::add_plain_screen(config, "screen");
             // The same null tag is accepted once the device does not require a screen.
             add<test_video_device>(config, "vid", TEST_VIDEO_OPTIONAL).set_screen(nullptr);
         },
         {"", ""}},
        {"missing explicit screen, required: both texts",
         [](machine_config &config)
         {
             zelk::test::add_plain_screen(config, "screen");
             // A wrong name does not fall back to the only screen either.
             add<test_video_device>(config, "vid", TEST_VIDEO).set_screen("nope");
         },
         {"Screen 'nope' not found, explicitly set for device ':vid'\nDevice ':vid' requires a screen\n",
          "Screen 'nope' not found, explicitly set for device ':vid'"}},
        {"missing explicit screen, optional",
         [](machine_config &config) { add<test_video_device>(config, "vid", TEST_VIDEO_OPTIONAL).set_screen("nope"); },
         {"Screen 'nope' not found, explicitly set for device ':vid'\n",
          "Screen 'nope' not found, explicitly set for device ':vid'"}},
        {"a tag naming a device that is no screen",
         [](machine_config &config)
         {
             // This device does exist under the given tag, but it is no screen and is reported
             // just like a missing one.
             config.device_add("leaf", TEST_DEVICE, 0);
             add<test_video_device>(config, "vid", TEST_VIDEO_OPTIONAL).set_screen("leaf");
         },
         {"Screen 'leaf' not found, explicitly set for device ':vid'\n",
          "Screen 'leaf' not found, explicitly set for device ':vid'"}},
        {"two screens, one named",
         [&](machine_config &config)
         {
             two_screens(config);
             // Naming one of the two settles the choice that was an error in the first row.
             add<test_video_device>(config, "vid", TEST_VIDEO).set_screen("screen2");
         },
         {"", ""}},
    };
    for (auto const &r : rows)
    {
        output_capture capture;
        outcome const got = check_and_start(r.configure);
        EXPECT_EQ(got.validity, r.expected.validity) << r.what;
        EXPECT_EQ(got.start, r.expected.start) << r.what;
    }
}

TEST(VideoInterface, ExplicitTagsResolveAtConfigurationAndRelativeToTheConfiguringDevice)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            auto &screen = zelk::test::add_plain_screen(config, "screen");
            add<test_video_device>(config, "vid", TEST_VIDEO).set_screen("screen");
            // Configured while the screen is the current device: "" is the screen itself.
            auto const token = config.begin_configuration(screen);
            // The tag is relative to the current device, which stays the screen only as long as
            // the token above is alive. It also places the new device below the screen, at
            // "screen:inner".
            add<test_video_device>(config, "inner", TEST_VIDEO).set_screen("");
        });
    test_machine machine(driver_rigplain);
    auto &screen = machine.device<screen_device>("screen");
    auto &vid = machine.device<test_video_device>("vid");
    auto &inner = machine.device<test_video_device>("screen:inner");
    // Recorded before any start, so an explicit tag is already resolved with the configuration. A
    // screen the device finds by itself is still null at this point.
    EXPECT_EQ(vid.m_screen_at_config_complete, &screen);
    EXPECT_EQ(&inner.screen_base(), &screen);
    EXPECT_EQ(inner.m_screen_at_config_complete, &screen);
    EXPECT_EQ(validate_config(machine.config()).first, "");
    resolve_objects(machine.machine());
    machine.start_all_devices();
    EXPECT_EQ(inner.screen(), &screen);
}

TEST(VideoInterface, UnconfiguredIsRecognisedByItsText)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            zelk::test::add_plain_screen(config, "screen");
            // The copy has the same characters at another address, so comparing pointers would not
            // recognise it. It is static because set_screen gets a bare pointer into it, which has
            // to stay valid after this function returns.
            static std::string const copy = device_video_interface::s_unconfigured_screen_tag;
            add<test_video_device>(config, "vid", TEST_VIDEO).set_screen(copy.c_str());
        });
    test_machine machine(driver_rigplain);
    resolve_objects(machine.machine());
    machine.start_all_devices();
    EXPECT_EQ(machine.device<test_video_device>("vid").screen(), &machine.device<screen_device>("screen"));
}

TEST(VideoInterface, WaitsForItsScreenUnlessItIsThatScreensPalette)
{
    // The video devices come before the screen in the tree, so their start is tried first.
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("vid", TEST_VIDEO, 0);
            config.device_add("palvid", TEST_PALETTE_VIDEO, 0);
            zelk::test::add_plain_screen(config, "screen").set_palette("palvid");
        });
    test_machine machine(driver_rigplain);
    // The screen's palette tag has to be resolved first, because the pre-start calls below depend
    // on which palette the screen uses.
    resolve_objects(machine.machine());
    device_interface &vid = machine.device<test_video_device>("vid");
    // The device is both a palette and a video interface, and each has device_interface as its
    // base. The cast picks the video side, whose pre-start is under test.
    device_interface &palvid =
        static_cast<device_video_interface &>(machine.device<test_palette_video_device>("palvid"));
    // The screen has not started yet. This exception is no failure of the machine: it asks for the
    // device to be tried again later.
    EXPECT_THROW(vid.interface_pre_start(), device_missing_dependencies);
    // The same unstarted screen does not hold this device back, because it is the palette that the
    // screen itself names.
    EXPECT_NO_THROW(palvid.interface_pre_start());

    // The whole start gets there, the plain device after a retry.
    machine.start_all_devices();
    EXPECT_TRUE(machine.device<test_video_device>("vid").started());
    EXPECT_TRUE(machine.device<test_palette_video_device>("palvid").started());
}

TEST(VideoInterface, APaletteDeviceCannotControlAScreenWithAnotherPalette)
{
    struct row
    {
        char const *screen_tag; // as configured; null: found by itself
        char const *expected;
    };
    // The message quotes the tag as it was configured. A screen found by the device itself
    // therefore appears under the marker for an unconfigured tag.
    row const rows[]{
        {nullptr, "Device ':palvid' cannot control screen '!!UNCONFIGURED!!' with palette ':pal'"},
        {"screen", "Device ':palvid' cannot control screen 'screen' with palette ':pal'"},
    };
    for (auto const &r : rows)
    {
        outcome const got = check_and_start(
            [&](machine_config &config)
            {
                // Added ahead of the screen, so its start is tried while the screen has not
                // started and the palette still counts.
                auto &palvid = add<test_palette_video_device>(config, "palvid", TEST_PALETTE_VIDEO);
                if (r.screen_tag)
                    palvid.set_screen(r.screen_tag);
                config.device_add("pal", TEST_PALETTE, 0);
                zelk::test::add_plain_screen(config, "screen").set_palette("pal");
            });
        // The mismatch is not a validity error; it comes up only at the start.
        EXPECT_EQ(got.validity, "");
        EXPECT_EQ(got.start, r.expected);
    }

    // Once the screen has started the palette no longer matters.
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("pal", TEST_PALETTE, 0);
            zelk::test::add_plain_screen(config, "screen").set_palette("pal");
            // Added after the screen this time, so the screen has already started when this
            // device's turn comes.
            config.device_add("palvid", TEST_PALETTE_VIDEO, 0);
        });
    test_machine machine(driver_rigplain);
    resolve_objects(machine.machine());
    machine.start_all_devices();
    EXPECT_TRUE(machine.device<test_palette_video_device>("palvid").started());
}

// Keeps one entry for each call, the screen's tag with "+" for true and "-" for false, so both the
// number and the order of the calls can be compared.
class vblank_listener
{
public:
    void on_vblank(screen_device &screen, bool state)
    {
        m_calls.push_back(std::string(screen.basetag()) + (state ? "+" : "-"));
    }
    std::vector<std::string> m_calls;
};

TEST(ScreenDevice, VblankCallbacksInRegistrationOrderWithEqualOnesIgnored)
{
    rig_configuration const rig([](machine_config &config, rig_state &)
                                { zelk::test::add_plain_screen(config, "screen"); });
    test_machine machine(driver_rigplain);
    auto &screen = machine.device<screen_device>("screen");
    vblank_listener a, b;
    screen.register_vblank_callback(vblank_notify_callback(&vblank_listener::on_vblank, &a));
    // The same member function on another object is not equal to the first callback, so this one
    // is kept.
    screen.register_vblank_callback(vblank_notify_callback(&vblank_listener::on_vblank, &b));
    screen.register_vblank_callback(vblank_notify_callback(&vblank_listener::on_vblank, &a)); // equal: ignored
    // A lambda has no listener object to record into, so its calls are collected here.
    std::vector<std::string> order;
    screen.register_vblank_callback(vblank_notify_callback([&order](screen_device &, bool state)
                                                           { order.push_back(state ? "lambda+" : "lambda-"); }));

    screen.call_vblank_callbacks(true);
    screen.call_vblank_callbacks(false);
    // Two entries for two changes. Had the repeated registration been kept, there would be four.
    EXPECT_EQ(a.m_calls, (std::vector<std::string>{"screen+", "screen-"}));
    EXPECT_EQ(b.m_calls, (std::vector<std::string>{"screen+", "screen-"}));
    EXPECT_EQ(order, (std::vector<std::string>{"lambda+", "lambda-"}));
}

TEST(ScreenDevice, PaletteFinderIsOptional)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            zelk::test::add_plain_screen(config, "plain");
            // The palette device is added only on the next line. That is allowed because
            // set_palette just takes a tag, which is looked up when the objects are resolved.
            zelk::test::add_plain_screen(config, "screen").set_palette("pal");
            config.device_add("pal", TEST_PALETTE, 0);
        });
    test_machine machine(driver_rigplain);
    resolve_objects(machine.machine());
    // No palette was named for this screen, and resolving still succeeds and leaves null.
    EXPECT_EQ(machine.device<screen_device>("plain").palette(), nullptr);
    EXPECT_EQ(machine.device<screen_device>("screen").palette(),
              static_cast<device_palette_interface *>(&machine.device<test_palette_device>("pal")));
}

TEST(PaletteInterface, KindAndValidity)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("pal", TEST_PALETTE, 0);
            add<test_palette_device>(config, "empty", TEST_PALETTE).set_entries(0);
        });
    test_machine machine(driver_rigplain);
    auto &pal = machine.device<test_palette_device>("pal");
    EXPECT_STREQ(static_cast<device_palette_interface &>(pal).interface_type(), "palette");
    EXPECT_EQ(pal.entries(), 16u);
    EXPECT_EQ(pal.indirect_entries(), 0u);
    EXPECT_FALSE(pal.shadows_enabled());
    EXPECT_FALSE(pal.hilights_enabled());
    EXPECT_EQ(pal.format(), BITMAP_FORMAT_RGB32);
    // The whole text is compared, so the 16 entries of "pal" must add no message; the single line
    // comes from "empty".
    EXPECT_EQ(validate_config(machine.config()).first, "Palette has no entries specified\n");
}

TEST(NvramInterface, BackupFlagAndKind)
{
    rig_configuration const rig(
        [](machine_config &config, rig_state &)
        {
            config.device_add("nv", TEST_NVRAM, 0);
            add<test_nvram_device>(config, "off", TEST_NVRAM).set_backup(false);
        });
    test_machine machine(driver_rigplain);
    auto &nv = machine.device<test_nvram_device>("nv");
    // The queries go through the base interface, so they test what a caller that knows nothing of
    // the device class would see.
    device_nvram_interface &intf = nv;
    EXPECT_STREQ(intf.interface_type(), "nvram");
    EXPECT_TRUE(intf.nvram_backup_enabled());
    EXPECT_FALSE(
        static_cast<device_nvram_interface &>(machine.device<test_nvram_device>("off")).nvram_backup_enabled());
    // Nothing was set for this, so the check covers the default answer.
    EXPECT_TRUE(intf.nvram_can_write());
}

} // namespace
