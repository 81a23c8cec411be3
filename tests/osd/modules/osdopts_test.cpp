/*
 * Checks a freshly built osd_options: the order and size of its table, its INI text against a
 * stored file, and its provider options. Each test builds its own const object, so the tests share
 * no state and can run in any order.
 */
#include "osd/modules/osdopts.h"

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

using ot = core_options::option_type;

TEST(OsdOptions, HostTableFollowsTheEmulatorTable)
{
    osd_options const options;
    // Stops here on a wrong count, since index 160, the first entry after the leading 160, is read
    // below.
    ASSERT_EQ(options.entries().size(), 160u + 101u);
    EXPECT_EQ(options.support(), emu_options::SUPPORT_FULL);
    EXPECT_EQ(options.entries()[160]->type(), ot::HEADER);
    EXPECT_STREQ(options.entries()[160]->description(), "OSD INPUT MAPPING OPTIONS");
    EXPECT_EQ(options.entries().back()->name(), "bgfx_avi_name");
    EXPECT_FALSE(options.get_entry("priority"));

    // Its INI text is the full program's, up to where the Windows table starts.
    std::string const full = read_file(std::string(ZELK_OSD_SDL_TEST_DATA) + "/windows_options.ini");
    std::string const own = options.output_ini();
    // An empty text would pass the prefix comparison below without proving anything.
    ASSERT_FALSE(own.empty());
    ASSERT_LT(own.size(), full.size());
    EXPECT_EQ(full.substr(0, own.size()), own);
    // With position 0, rfind can match only at the very start, so this tests what the remainder
    // begins with.
    EXPECT_EQ(full.substr(own.size()).rfind("\n#\n# WINDOWS PERFORMANCE OPTIONS\n#\n", 0), 0u);
}

TEST(OsdOptions, SharedNamesAreTheEntriesOwn)
{
    osd_options const options;
    expect_entry_names(options, {osd_options::OPTION_VIDEO, osd_options::OPTION_FILTER, osd_options::OPTION_SOUND,
                                 osd_options::OPTION_BGFX_PATH});
}

TEST(OsdOptions, ProviderDescriptionsAwaitTheModuleNames)
{
    char const *const providers[] = {
        "uifontprovider", "output", "keyboardprovider", "mouseprovider", "lightgunprovider", "joystickprovider",
        "debugger",       "video",  "monitorprovider",  "sound"};
    osd_options const options;
    for (char const *name : providers)
    {
        SCOPED_TRACE(name);
        char const *const description = options.description(name);
        // Must stop on null, because the next line builds a std::string from the pointer.
        ASSERT_NE(description, nullptr);
        EXPECT_TRUE(std::string(description).ends_with(": "));
        EXPECT_STREQ(options.value(name), "auto");
    }
}

} // namespace
