// Icons: the icon file reader judged by icoutils, ImageMagick and PIL, hostile files, fitting an
// icon into its cell, the search for icon folders and the icon search path, and the texture
// cache that frees what it evicts.
#include "frontend/ui/selmenu.h"

#include "frontend/ui/uiopts.h"

#include "emu/render/render.h"

#include "lib/util/corefile.h"
#include "lib/util/lrucache.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include "browserstubs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;

// Opening failures throw instead of returning, so a missing file can't pass for an icon the reader
// refused, which comes back as an invalid bitmap.
bitmap_argb32 load_icon(fs::path const &path)
{
    bitmap_argb32 bitmap(4, 4); // made valid first, so that a reset shows
    util::core_file::ptr file;
    if (util::core_file::open(path.string(), OPEN_FLAG_READ, file))
        throw std::runtime_error(path.string());
    ui::render_load_ico_highest_detail(*file, bitmap);
    return bitmap;
}

// A Python script writes the icons, the raw pixels expected of each and a manifest. Each manifest
// line is then checked against what the reader decodes, and a second pass checks only the header
// test.
TEST(IconFiles, TheMostDetailedImageDecodesAsPilDecodesIt)
{
    ZELK_REQUIRE_TOOL("icotool");
    ZELK_REQUIRE_TOOL("convert");
    temp_folder folder;
    // Joining stderr to stdout puts the script's own error text into the assertion message below.
    command_result const made =
        run_command(std::string(ZELK_PYTHON3) + " " + shell_quote(ZELK_FE_UI_DATA "/../make_icons.py") + " " +
                    shell_quote(folder.str()) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;

    std::ifstream manifest(folder.path() / "manifest");
    std::string line;
    int judged = 0;
    while (std::getline(manifest, line))
    {
        std::istringstream fields(line);
        std::string name;
        int width = 0, height = 0;
        // A width of 0 marks an icon that must be refused. The zero initial values mean that a
        // line with only a name reads the same way.
        fields >> name >> width >> height;
        SCOPED_TRACE(name);
        bitmap_argb32 const bitmap = load_icon(folder.path() / (name + ".ico"));
        if (!width)
        {
            EXPECT_FALSE(bitmap.valid());
            continue;
        }
        ASSERT_TRUE(bitmap.valid());
        ASSERT_EQ(bitmap.width(), width);
        ASSERT_EQ(bitmap.height(), height);
        std::ifstream in(folder.path() / (name + ".rgba"), std::ios::binary);
        std::vector<unsigned char> const rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Four bytes a pixel, so 16 by 16 needs 1024. The size checks end the test early because
        // the loop below indexes both images without checking bounds.
        ASSERT_EQ(rgba.size(), std::size_t(width) * height * 4);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Rows run top to bottom without padding: in an image 16 wide, x 2 and y 1 start
                // at byte (16 + 2) * 4 = 72.
                unsigned char const *p = &rgba[(std::size_t(y) * width + x) * 4];
                // The file stores red, green, blue, alpha, while rgb_t takes alpha first.
                rgb_t const expected(p[3], p[0], p[1], p[2]);
                rgb_t const actual = bitmap.pix(y, x)[0];
                // Fully transparent pixels carry no colour worth comparing.
                bool const same = (expected.a() == 0) ? (actual.a() == 0) : (u32(actual) == u32(expected));
                // The counter moves only on a mismatch, and only the first three are printed, so a
                // badly decoded icon doesn't flood the log while the total stays exact.
                if (!same && wrong++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << u32(actual) << " not " << u32(expected);
            }
        }
        EXPECT_EQ(wrong, 0);
        ++judged;
    }
    // Refused icons skip the counter, so this counts decoded ones only. It also stops an empty or
    // unreadable manifest from passing unnoticed.
    EXPECT_EQ(judged, 7) << "every made icon was judged";

    // The header test alone.
    struct header_case
    {
        char const *name;
        // The expected return value, where -1 means the header itself is refused. Zero is
        // different: a valid header that lists no images.
        int count;
    };
    // 65535 is the largest count the 16-bit field can hold, so it must come back unchanged and not
    // as a negative number.
    for (header_case const &c : {header_case{"png256", 2}, header_case{"type3", -1}, header_case{"reserved1", -1},
                                 header_case{"truncated", -1}, header_case{"many", 65535}, header_case{"none", 0}})
    {
        util::core_file::ptr file;
        ASSERT_FALSE(
            util::core_file::open((folder.path() / (std::string(c.name) + ".ico")).string(), OPEN_FLAG_READ, file));
        EXPECT_EQ(ui::images_in_ico(*file), c.count) << c.name;
        std::uint64_t position = 0;
        // An accepted header leaves the file just past its three 16-bit fields, at byte 6, where
        // the image entries begin. The position after a refusal is left open.
        if (c.count >= 0)
        {
            EXPECT_FALSE(file->tell(position));
            EXPECT_EQ(position, 6u) << c.name;
        }
    }
}

// A browser base with test bodies: the icon cell is set by the test, the icon texture is given.
class test_launch : public stub_launch
{
public:
    test_launch(zelk_ui_manager &ui, render_container &container) : stub_launch(ui, container) {}

    using menu_select_launch::check_for_icons;
    using menu_select_launch::draw_icon;
    using menu_select_launch::make_icon_paths;
    using menu_select_launch::scale_icon;

    // Sets the cell size directly, so the fitting tests don't depend on any menu layout.
    void set_cell(int width, int height)
    {
        m_icon_width = width;
        m_icon_height = height;
    }
    bool has_icons() const { return m_has_icons; }

    // Borrowed, not owned: the test keeps the texture alive while it is drawn. Null stands for an
    // item without an icon.
    render_texture *icon = nullptr;

protected:
    // Ignores both arguments, which lets the tests call draw_icon with index 0 and a null item.
    render_texture *get_icon_texture(int, void *) override { return icon; }
};

class Icons : public ::testing::Test
{
protected:
    // Full alpha in every pixel lets a test tell icon from empty cell by alpha alone.
    static bitmap_argb32 opaque(int width, int height)
    {
        bitmap_argb32 bitmap(width, height);
        bitmap.fill(0xff336699);
        return bitmap;
    }
};

TEST_F(Icons, FittingNeverEnlargesAndFillsTheCellFromTheTopLeft)
{
    ui_machine m;
    test_launch launch(m.ui(), m.container());
    launch.set_cell(16, 16);
    render_manager &render = m.machine().render();
    struct fit_case
    {
        int width, height; // the icon
        // The part of the 16 by 16 cell the icon should cover, measured from the top left corner.
        int shown_width, shown_height;
    };
    // The smaller of the two ratios applies, and never more than 1. For 10x20 that is 16/20 = 0.8,
    // giving 8x16; 12x12 stays as it is. For 1x100 the width would come to 0.16, and one column
    // must still remain.
    for (fit_case const &c : {fit_case{64, 64, 16, 16}, fit_case{10, 20, 8, 16}, fit_case{12, 12, 12, 12},
                              fit_case{40, 10, 16, 4}, fit_case{1, 100, 1, 16}})
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ui::menu_select_launch::texture_and_bitmap icon(render, render.texture_alloc());
        ASSERT_TRUE(launch.scale_icon(opaque(c.width, c.height), icon));
        ASSERT_EQ(icon.bitmap.width(), 16);
        ASSERT_EQ(icon.bitmap.height(), 16);
        // Alpha must be nonzero exactly inside the shown area. For 10x20, columns 0 to 7 are
        // filled and 8 to 15 stay transparent.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(rgb_t(icon.bitmap.pix(y, x)[0]).a() != 0, x < c.shown_width && y < c.shown_height)
                    << x << "," << y;
    }
    ui::menu_select_launch::texture_and_bitmap icon(render, render.texture_alloc());
    // The first call must succeed so that the icon holds a picture. The empty source after it then
    // has to clear that picture, not just return false and leave the old one.
    ASSERT_TRUE(launch.scale_icon(opaque(4, 4), icon));
    EXPECT_FALSE(launch.scale_icon(bitmap_argb32(), icon));
    EXPECT_FALSE(icon.bitmap.valid());
}

TEST_F(Icons, TheCacheFreesTheTextureOfWhatItEvicts)
{
    ui_machine m;
    render_manager &render = m.machine().render();
    // Textures may already exist once the machine is up, so the checks count from this baseline.
    u32 const before = render.live_textures();
    {
        util::lru_cache_map<int, ui::menu_select_launch::texture_and_bitmap> cache(128);
        // Each temporary is moved into the cache and then destroyed, so the count below also shows
        // that moving hands the texture over without freeing it.
        for (int i = 0; i < 128; ++i)
            cache.insert({i, ui::menu_select_launch::texture_and_bitmap(render, render.texture_alloc())});
        EXPECT_EQ(render.live_textures(), before + 128);
        // Looking up 0 makes 1 the least recently used entry, so the next insertion evicts 1 and
        // keeps 0.
        render_texture *const oldest = cache.find(0)->second.texture; // now the most recent
        cache.insert({128, ui::menu_select_launch::texture_and_bitmap(render, render.texture_alloc())});
        EXPECT_EQ(render.live_textures(), before + 128) << "one freed for the 129th";
        EXPECT_TRUE(cache.contains(0));
        EXPECT_FALSE(cache.contains(1));
        EXPECT_EQ(cache.find(0)->second.texture, oldest);

        // A moved-from icon frees nothing.
        ui::menu_select_launch::texture_and_bitmap moved(render, render.texture_alloc());
        ui::menu_select_launch::texture_and_bitmap taken(std::move(moved));
        // Only the new owner still holds the texture, so it is freed once when both go out of
        // scope.
        EXPECT_EQ(moved.texture, nullptr);
    }
    // The inner block has ended, so the cache and the moved icon have released everything they
    // held.
    EXPECT_EQ(render.live_textures(), before);
}

TEST_F(Icons, FoldersWithIconsAndTheSearchPath)
{
    temp_folder icons;
    fs::create_directories(icons.path() / "capitals");
    // The extension is matched by case: this folder is expected to yield no icons although it
    // holds an .ICO file.
    std::ofstream(icons.path() / "capitals" / "SYS.ICO") << "x";
    std::ofstream(icons.path() / "capitals" / "notes.txt") << "x";
    fs::create_directories(icons.path() / "zip");
    std::ofstream(icons.path() / "zip" / "icons.zip") << "x";
    // An empty subfolder named icons is enough to count as a collection.
    fs::create_directories(icons.path() / "sub" / "icons");
    fs::create_directories(icons.path() / "list" / "mylist");
    std::ofstream(icons.path() / "list" / "mylist" / "item.ico") << "x";
    fs::create_directories(icons.path() / "loose");
    std::ofstream(icons.path() / "loose" / "a.ico") << "x";

    ui_machine m;
    struct folder_case
    {
        std::string folders;
        char const *list;
        bool found;
        char const *message;
    };
    std::string const root = icons.str() + "/";
    // A missing folder doesn't end the search, as the fifth case shows. The last case names a
    // folder that exists and holds an icon, but a list name that climbs out with ".." must not
    // find it. Its empty message matches any output, so only the result is checked there.
    for (folder_case const &c : {
             folder_case{root + "capitals", nullptr, false, "No candidate icons found for machines\n"},
             folder_case{root + "zip", nullptr, true, "Entry icons.zip is a candidate icon collection\n"},
             folder_case{root + "sub", nullptr, true, "Entry icons is a candidate icon collection\n"},
             folder_case{root + "loose", nullptr, true, "Entry a.ico is a candidate icon file\n"},
             folder_case{root + "missing;" + root + "list", "mylist", true,
                         "Entry item.ico is a candidate icon file\n"},
             folder_case{root + "list", "other", false, "No candidate icons found for software list other\n"},
             folder_case{root + "list", "../list/mylist", false, ""},
         })
    {
        SCOPED_TRACE(c.folders);
        m.ui().options().set_value("icons_directory", c.folders, OPTION_PRIORITY_CMDLINE);
        // A new launcher for each case keeps the result of the previous search from carrying over.
        test_launch launch(m.ui(), m.container());
        output_capture output;
        launch.check_for_icons(c.list);
        EXPECT_EQ(launch.has_icons(), c.found);
        std::string const &verbose = output.verbose();
        // Only the ending is compared, since lines about the folders visited may come before it.
        EXPECT_TRUE(verbose.ends_with(c.message)) << verbose;
        if (c.list && *c.message)
        {
            EXPECT_NE(verbose.find("Checking for icons in directory " + root + "list/" + c.list + "\n"),
                      std::string::npos)
                << verbose;
        }
    }

    struct path_case
    {
        char const *folders;
        char const *list;
        char const *path;
    };
    // Each folder contributes itself and its icons subfolder, with the list name put in between
    // when there is one. So "a;b/" with list L gives four entries, and the trailing slash is not
    // doubled. With the option empty, the path falls back to "icons" for machines, or to the list
    // name.
    for (path_case const &c :
         {path_case{"icons", nullptr, "icons;icons/icons"}, path_case{"a;b/", "L", "a/L;a/L/icons;b/L;b/L/icons"},
          path_case{"", nullptr, "icons"}, path_case{"", "L", "L;L/icons"}})
    {
        SCOPED_TRACE(c.folders);
        m.ui().options().set_value("icons_directory", c.folders, OPTION_PRIORITY_CMDLINE);
        test_launch launch(m.ui(), m.container());
        output_capture output;
        EXPECT_EQ(launch.make_icon_paths(c.list), c.path);
        // The list is tested for null twice because a null pointer must not be appended to a
        // string.
        EXPECT_EQ(output.verbose(), std::string("Icon path for ") + (c.list ? "software list " : "") +
                                        (c.list ? c.list : "machines") + " set to " + c.path + "\n");
    }
}

TEST_F(Icons, AnIconIsAWhiteBlendedQuadOneArrowWide)
{
    ui_machine m;
    test_launch launch(m.ui(), m.container());
    m.ui().show_menu();
    // No texture has been set yet, so nothing is drawn and the result is false.
    EXPECT_FALSE(launch.draw_icon(0, nullptr, 0.1f, 0.2f));
    render_manager &render = m.machine().render();
    ui::menu_select_launch::texture_and_bitmap icon(render, render.texture_alloc());
    launch.icon = icon.texture;
    // Drops whatever was drawn before, so the one item counted below must be the icon.
    m.container().empty();
    ASSERT_TRUE(launch.draw_icon(0, nullptr, 0.1f, 0.2f));
    ASSERT_EQ(m.container().items().count(), 1);
    render_container::item const &quad = *m.container().items().last();
    EXPECT_EQ(quad.texture(), icon.texture);
    EXPECT_FLOAT_EQ(quad.bounds().x0, 0.1f);
    EXPECT_FLOAT_EQ(quad.bounds().y0, 0.2f);
    EXPECT_FLOAT_EQ(quad.bounds().y1 - quad.bounds().y0, launch.line_height());
    // White at full alpha leaves the texture's own colours unchanged.
    EXPECT_FLOAT_EQ(quad.color().a, 1.0f);
    EXPECT_FLOAT_EQ(quad.color().r, 1.0f);
    EXPECT_FLOAT_EQ(quad.color().g, 1.0f);
    EXPECT_FLOAT_EQ(quad.color().b, 1.0f);
    // The mask leaves other flags out of the comparison.
    EXPECT_EQ(quad.flags() & PRIMFLAG_BLENDMODE_MASK, PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
}

} // namespace
