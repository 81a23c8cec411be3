// Crosshairs: which players have one, where they stand, when they show, what they look like and
// what of them the system's settings keep.
#include "emu/crosshair.h"

#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"

#include "tests/support/crosshairsystems.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::crosshair_machine;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::traced_opens;

// Alpha 0 with full colour: what the built-in picture holds wherever nothing is drawn.
constexpr u32 TRANSPARENT_WHITE = 0x00ffffff;

// The quads a render of the screen adds to its container.
std::vector<render_container::item const *> rendered(crosshair_machine &rig, screen_device &screen)
{
    // The container may still hold the quads of an earlier frame, so it is emptied to leave only
    // what this render adds.
    screen.container().empty();
    rig.crosshairs().render(screen);
    std::vector<render_container::item const *> items;
    for (auto const *item = screen.container().items().first(); item; item = item->next())
        items.push_back(item);
    // The items belong to the container: the pointers must not be used once that screen's
    // container is emptied again, for instance by another call for the same screen.
    return items;
}

// The rig gives light gun axes to players 0 and 2 only, so they alone are used, start in automatic
// mode and have a picture. The others still exist, switched off, and any index outside 0 to 9
// throws.
TEST(CrosshairManager, PlayersWithAxesReadTheirFieldsEachVblank)
{
    crosshair_machine rig;
    crosshair_manager &crosshairs = rig.crosshairs();
    EXPECT_TRUE(crosshairs.usage());
    for (int player = 0; player < CROSSHAIR_MAX_PLAYERS; ++player)
    {
        render_crosshair &crosshair = crosshairs.get_crosshair(player);
        bool const used = player == 0 || player == 2;
        EXPECT_EQ(crosshair.is_used(), used) << player;
        EXPECT_EQ(crosshair.mode(), used ? CROSSHAIR_MODE_AUTO : CROSSHAIR_MODE_OFF) << player;
        EXPECT_EQ(crosshair.is_visible(), used) << player;
        EXPECT_EQ(crosshair.bitmap().valid(), used) << player;
        // Unused crosshairs get the first screen too.
        EXPECT_EQ(crosshair.screen(), &rig.rig().screen("screen")) << player;
    }
    EXPECT_THROW(crosshairs.get_crosshair(10), std::out_of_range);
    EXPECT_THROW(crosshairs.get_crosshair(-1), std::out_of_range);

    // Player 0: Y, then the plain X (the conditional one is off); player 2's alternate axis
    // places Y and ends the scan.
    rig.run_vblanks(1);
    // The references stay good for the whole test, since the crosshairs live as long as the
    // manager keeps them.
    render_crosshair &p0 = crosshairs.get_crosshair(0);
    render_crosshair &p2 = crosshairs.get_crosshair(2);
    EXPECT_EQ(p0.x(), 0.5f);
    EXPECT_EQ(p0.y(), 0.25f);
    EXPECT_EQ(p2.x(), 0.75f);
    EXPECT_EQ(p2.y(), 0.5f);

    // With the switch on, the conditional X is read first and, with Y, ends the scan.
    rig.set_mode_switch(true);
    rig.run_vblanks(1);
    // 0.9 is the conditional axis's position; the plain X would have given 0.5.
    EXPECT_EQ(p0.x(), 0.9f);
    rig.set_mode_switch(false);
    // Field 2 of the port is the plain X and field 0 is Y, as the two results below show.
    // Positions take effect at the next vblank, not at once.
    rig.set_position("GUN0", 2, 0.125f);
    rig.set_position("GUN0", 0, 0.375f);
    rig.run_vblanks(1);
    EXPECT_EQ(p0.x(), 0.125f);
    EXPECT_EQ(p0.y(), 0.375f);
}

// The counter moves by 8 each vblank: 16 steps up to 128, then 16 steps down to 0, which makes a
// cycle of 32.
TEST(CrosshairManager, TheFadePulsesOverThirtyTwoVblanks)
{
    crosshair_machine rig;
    std::vector<int> fades;
    // One more than a full cycle, so that the last value can be compared with the first.
    for (int i = 0; i < 33; ++i)
    {
        rig.run_vblanks(1);
        fades.push_back(rig.crosshairs().fade());
    }
    EXPECT_EQ(fades[0], 0xa6);  // counter 8
    EXPECT_EQ(fades[15], 0xff); // counter 128
    EXPECT_EQ(fades[31], 0xa0); // counter 0 again
    EXPECT_EQ(fades[32], fades[0]);
    // The peak is at index 15, so the rise is checked up to it and the fall from the step after
    // it. Both are strict: no two neighbouring vblanks show the same brightness.
    for (int i = 1; i < 16; ++i)
        EXPECT_GT(fades[i], fades[i - 1]) << i;
    for (int i = 16; i < 32; ++i)
        EXPECT_LT(fades[i], fades[i - 1]) << i;
}

// Automatic mode with the default delay: visible for 183 still vblanks, hidden on the next,
// shown again by any movement.
TEST(CrosshairManager, AStillCrosshairHidesAfterTheDelay)
{
    crosshair_machine rig;
    render_crosshair &p0 = rig.crosshairs().get_crosshair(0);
    rig.run_vblanks(1); // the first read moves it from (0, 0)
    EXPECT_TRUE(p0.is_visible());
    // The default time is 15, and by the same rule as the shorter delay below, 15 × 12 + 2 = 182,
    // so the crosshair lasts 183 still vblanks and is hidden on the 184th.
    rig.run_vblanks(183);
    EXPECT_TRUE(p0.is_visible());
    rig.run_vblanks(1);
    EXPECT_FALSE(p0.is_visible());
    // Once hidden it stays so; the timer does not run round and show it again.
    rig.run_vblanks(50);
    EXPECT_FALSE(p0.is_visible());
    // A change of Y alone is enough to count as movement.
    rig.set_position("GUN0", 0, 0.3f);
    rig.run_vblanks(1);
    EXPECT_TRUE(p0.is_visible());

    // A shorter delay: 2 × 12 + 2, so 27 still vblanks.
    rig.crosshairs().set_auto_time(2);
    // The movement in the vblank before started the count afresh, so all 27 are still ones.
    rig.run_vblanks(27);
    EXPECT_TRUE(p0.is_visible());
    rig.run_vblanks(1);
    EXPECT_FALSE(p0.is_visible());

    // Other modes are left alone by the timer.
    p0.set_mode(CROSSHAIR_MODE_ON);
    EXPECT_TRUE(p0.is_visible());
    // Well past the 28 vblanks after which automatic mode would have hidden it.
    rig.run_vblanks(40);
    EXPECT_TRUE(p0.is_visible());
    p0.set_mode(CROSSHAIR_MODE_OFF);
    // Movement brings back only a crosshair in automatic mode; one that is switched off stays
    // hidden.
    rig.set_position("GUN0", 0, 0.6f);
    rig.run_vblanks(1);
    EXPECT_FALSE(p0.is_visible());
}

// A crosshair is drawn when it is visible and either its own screen is the one rendered or its
// all-screens flag is set. The quads are added in the order of the players.
TEST(CrosshairManager, VisibleCrosshairsDrawOnTheirOwnScreen)
{
    crosshair_machine rig;
    screen_device &first = rig.rig().screen("screen");
    screen_device &second = rig.rig().screen("screen2");
    rig.run_vblanks(1);
    render_crosshair &p0 = rig.crosshairs().get_crosshair(0);
    render_crosshair &p2 = rig.crosshairs().get_crosshair(2);

    auto items = rendered(rig, first);
    ASSERT_EQ(items.size(), 2u);
    render_container::item const &quad = *items[0];
    EXPECT_EQ(quad.type(), render_container::CONTAINER_ITEM_QUAD);
    // The quad reaches 0.03 to each side and 0.04 up and down from the position, in fractions of
    // the screen: 0.47 to 0.53 across and 0.21 to 0.29 down. On a 4:3 screen that makes a square.
    EXPECT_FLOAT_EQ(quad.bounds().x0, 0.5f - 0.03f);
    EXPECT_FLOAT_EQ(quad.bounds().y0, 0.25f - 0.04f);
    EXPECT_FLOAT_EQ(quad.bounds().x1, 0.5f + 0.03f);
    EXPECT_FLOAT_EQ(quad.bounds().y1, 0.25f + 0.04f);
    // The opacity is constant; the fade works on the colour channels alone, and equally on them,
    // so the picture darkens without changing its hue.
    EXPECT_FLOAT_EQ(quad.color().a, float(0xc0) / 255.0f);
    EXPECT_FLOAT_EQ(quad.color().r, float(rig.crosshairs().fade()) / 255.0f);
    EXPECT_EQ(quad.color().b, quad.color().r);
    EXPECT_EQ(quad.texture(), p0.texture());
    EXPECT_EQ(quad.flags(), 0x100u);
    EXPECT_EQ(items[1]->texture(), p2.texture());

    // Both crosshairs start on the first screen, so the second has none until a flag is set.
    EXPECT_TRUE(rendered(rig, second).empty());
    p2.set_all_screens(true);
    items = rendered(rig, second);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->texture(), p2.texture());

    // Without a screen only the all-screens flag draws it; hidden ones never.
    p0.set_screen(nullptr);
    // Player 0 has no screen any more and no flag, so only player 2 is left.
    EXPECT_EQ(rendered(rig, first).size(), 1u);
    // The flag does not override visibility.
    p2.set_visible(false);
    EXPECT_TRUE(rendered(rig, first).empty());
}

// The video core draws the crosshairs into each screen's container after its screen quad.
TEST(CrosshairManager, TheFrameUpdateDrawsThem)
{
    crosshair_machine rig;
    // Nothing calls render by hand here: the containers are filled by the machine's own frame
    // updates.
    rig.run_vblanks(2);
    std::vector<render_texture *> first, second;
    for (auto const *item = rig.rig().screen("screen").container().items().first(); item; item = item->next())
        first.push_back(item->texture());
    for (auto const *item = rig.rig().screen("screen2").container().items().first(); item; item = item->next())
        second.push_back(item->texture());
    // The screen quad comes first and the crosshairs after it, in the order of the players, so
    // they lie on top of the picture.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1], rig.crosshairs().get_crosshair(0).texture());
    EXPECT_EQ(first[2], rig.crosshairs().get_crosshair(2).texture());
    EXPECT_EQ(second.size(), 1u) << "the screen quad alone";
}

TEST(CrosshairManager, WithoutAxesNothingIsUsedOrDrawn)
{
    crosshair_machine::settings how;
    // No port of this machine has a light gun axis.
    how.guns = false;
    crosshair_machine rig(how);
    EXPECT_FALSE(rig.crosshairs().usage());
    rig.run_vblanks(3); // the vblank callback still runs
    EXPECT_NE(rig.crosshairs().fade(), 0);
    // Setting a mode on an unused crosshair is allowed, and it still gets no texture.
    rig.crosshairs().get_crosshair(0).set_mode(CROSSHAIR_MODE_OFF);
    EXPECT_TRUE(rendered(rig, rig.rig().screen()).empty());
    EXPECT_EQ(rig.crosshairs().get_crosshair(0).texture(), nullptr);
}

// Players are renumbered across devices and may pass the ten crosshairs: such a field has none.
TEST(CrosshairManager, AFieldOfAPlayerBeyondTheTenIsLeftOut)
{
    crosshair_machine::settings how;
    how.player12 = true;
    crosshair_machine rig(how);
    // The field itself keeps its number 12, although there are only ten crosshairs to index with
    // it.
    EXPECT_EQ(rig.field("GUN12", 0).player(), 12);
    for (int player = 0; player < CROSSHAIR_MAX_PLAYERS; ++player)
        EXPECT_EQ(rig.crosshairs().get_crosshair(player).is_used(), player == 0 || player == 2) << player;
    rig.run_vblanks(2);
    // The reading each vblank also passes over the extra field, and player 2 is still placed.
    EXPECT_EQ(rig.crosshairs().get_crosshair(2).x(), 0.75f);
}

TEST(CrosshairManager, AMachineWithoutScreensHasCrosshairsOnNone)
{
    crosshair_machine::settings how;
    how.screens = zelk::test::screen_system::NONE;
    crosshair_machine rig(how);
    // Being used depends on the axes alone, so the missing screen leaves a null pointer that
    // callers have to expect.
    EXPECT_TRUE(rig.crosshairs().usage());
    EXPECT_EQ(rig.crosshairs().get_crosshair(0).screen(), nullptr);
}

TEST(CrosshairManager, ExitFreesEveryTexture)
{
    crosshair_machine rig;
    render_manager &render = rig.machine().render();
    render_texture *const texture = rig.crosshairs().get_crosshair(0).texture();
    ASSERT_NE(texture, nullptr);
    // Taken just before the exit and compared as a difference, since the renderer has other
    // textures of its own.
    u32 const live = render.live_textures();
    rig.machine().call_notifiers(MACHINE_NOTIFY_EXIT);
    // One texture for each of the two used players.
    EXPECT_EQ(render.live_textures(), live - 2);
    // The exit empties the list of crosshairs, so even player 0 is out of range afterwards.
    // Earlier references and texture pointers must not be used from here on.
    EXPECT_THROW(rig.crosshairs().get_crosshair(0), std::out_of_range);
    rig.crosshairs().render(rig.rig().screen()); // nothing left to draw
}

// The built-in picture: a ring in the player's colour on transparent white, mirrored top to
// bottom.
TEST(RenderCrosshair, TheBuiltInShapeIsMirroredInThePlayersColour)
{
    crosshair_machine rig;
    // Opaque ARGB colours: a blue for player 0 and a green for player 2.
    struct
    {
        int player;
        u32 color;
    } const cases[] = {{0, 0xff4040ff}, {2, 0xff40ff40}};
    for (auto const &c : cases)
    {
        bitmap_argb32 const &bitmap = rig.crosshairs().get_crosshair(c.player).bitmap();
        ASSERT_EQ(bitmap.width(), 100);
        ASSERT_EQ(bitmap.height(), 100);
        int set = 0;
        for (int y = 0; y < 100; ++y)
        {
            for (int x = 0; x < 100; ++x)
            {
                u32 const pixel = bitmap.pix(y)[x];
                ASSERT_TRUE(pixel == TRANSPARENT_WHITE || pixel == c.color) << std::hex << pixel;
                // Row y must equal row 99 - y, so row 0 matches row 99 and row 49 matches row 50.
                ASSERT_EQ(pixel, bitmap.pix(99 - y)[x]) << x << "," << y;
                set += pixel == c.color;
            }
        }
        // The loop above would also accept a wholly transparent picture; at least a tenth of the
        // 10,000 pixels has to be coloured.
        EXPECT_GT(set, 1000);
        // Row 0: the two spike tips; row 49: the centre diamond's two pixels.
        EXPECT_EQ(bitmap.pix(0)[10], c.color);
        // 89 is 99 - 10: the tips stand equally far from the two edges.
        EXPECT_EQ(bitmap.pix(0)[89], c.color);
        EXPECT_EQ(bitmap.pix(0)[11], TRANSPARENT_WHITE);
        EXPECT_EQ(bitmap.pix(49)[49], c.color);
        EXPECT_EQ(bitmap.pix(49)[50], c.color);
        EXPECT_EQ(bitmap.pix(49)[48], TRANSPARENT_WHITE);
        EXPECT_EQ(bitmap.pix(50)[0], TRANSPARENT_WHITE);
        // The texture shows the whole picture.
        render_texture const &texture = *rig.crosshairs().get_crosshair(c.player).texture();
        // The texture refers to the crosshair's own bitmap and does not copy it, so the bitmap has
        // to live as long as the texture does.
        EXPECT_EQ(texture.bitmap(), &bitmap);
        EXPECT_EQ(texture.format(), TEXFORMAT_ARGB32);
        EXPECT_EQ(texture.scaler(), &render_texture::hq_scale);
        EXPECT_EQ(texture.sbounds(), bitmap.cliprect());
    }
}

// Gives each test a temporary folder with two parts: "crosshair" for pictures and "cfg" for
// settings. The tests write files there, start a machine with options(), and read the saved
// settings back through xpath().
class CrosshairPictures : public zelk::test::TempDirTest
{
protected:
    // A PNG made by PIL: width x height of one ARGB colour.
    void make_png(std::string const &path, int width, int height, u32 argb)
    {
        // Paths may name subfolders, such as the one of the system, that do not exist yet.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The colour arrives as eight hex digits in ARGB order and is split into PIL's order of
        // red, green, blue, alpha: 80405060 becomes (0x40, 0x50, 0x60, 0x80).
        std::string const script = "import sys\nfrom PIL import Image\n"
                                   "w, h, c = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4], 16)\n"
                                   "Image.new('RGBA', (w, h), ((c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24))"
                                   ".save(sys.argv[1])\n";
        auto const result =
            run_command(shell_quote(ZELK_PYTHON3) + " -c " + shell_quote(script) + " " + shell_quote(path) + " " +
                        std::to_string(width) + " " + std::to_string(height) + " " + util::string_format("%08x", argb));
        // A failed assertion leaves only this helper: the calling test is marked as failed but
        // runs on.
        ASSERT_EQ(result.status, 0) << "PIL could not write " << path;
    }

    crosshair_machine::settings options()
    {
        crosshair_machine::settings how;
        std::string const path = tmp("crosshair");
        std::string const cfg = tmp("cfg");
        // The paths are captured by value because the function is called when a machine is built,
        // after this one has returned.
        how.options = [path, cfg](emu_options &o)
        {
            o.set_value("crosshairpath", path.c_str(), OPTION_PRIORITY_CMDLINE);
            o.set_value("cfg_directory", cfg.c_str(), OPTION_PRIORITY_CMDLINE);
        };
        return how;
    }

    void write_config(std::string const &crosshairs)
    {
        std::filesystem::create_directories(tmp("cfg"));
        // The file is named after the system and is the same one that a machine started with
        // options() saves to, so a save replaces what was written here.
        zelk::test::write_file(tmp("cfg/rigplain.cfg"), "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\">\n"
                                                        "<system name=\"rigplain\">\n<crosshairs>\n" +
                                                            crosshairs + "</crosshairs>\n</system>\n</zelkconfig>\n");
    }

    std::string xpath(std::string const &query)
    {
        // Error output is dropped, so a file that is missing or cannot be parsed gives an empty
        // text. A query with count() gives "0" only when the file is really there, which makes a
        // "0" a stronger result than "".
        std::string out = run_command("xmllint --xpath " + shell_quote(query) + " " +
                                      shell_quote(tmp("cfg/rigplain.cfg")) + " 2>/dev/null")
                              .out;
        // xmllint ends its output with a line break, which would spoil the comparisons.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

// Player 2's default picture: cross3.png in the system's folder first, then at the top.
TEST_F(CrosshairPictures, TheDefaultPictureIsLookedUpInTheSystemsFolderFirst)
{
    // Every picture has its own size and colour, so the width tells which file was loaded. The
    // number in the name is the player's index plus one.
    make_png(tmp("crosshair/rigplain/cross3.png"), 3, 2, 0xff102030);
    make_png(tmp("crosshair/cross3.png"), 5, 4, 0x80405060);
    make_png(tmp("crosshair/cross1.png"), 7, 6, 0xffa0b0c0);
    {
        // Pictures are looked up while the machine starts, so each change of the files needs a new
        // machine, and the block ends the old one first.
        crosshair_machine rig(options());
        bitmap_argb32 const &p2 = rig.crosshairs().get_crosshair(2).bitmap();
        ASSERT_EQ(p2.width(), 3);
        EXPECT_EQ(p2.height(), 2);
        // The last pixel of the last row, so the whole picture must have been read.
        EXPECT_EQ(p2.pix(1)[2], 0xff102030u);
        // Player 0 has no picture in the system's folder and takes the one at the top.
        bitmap_argb32 const &p0 = rig.crosshairs().get_crosshair(0).bitmap();
        ASSERT_EQ(p0.width(), 7);
        EXPECT_EQ(p0.pix(5)[6], 0xffa0b0c0u);
    }
    // With the first choice gone, the same player falls through to the 5 x 4 picture.
    std::filesystem::remove(tmp("crosshair/rigplain/cross3.png"));
    {
        crosshair_machine rig(options());
        bitmap_argb32 const &p2 = rig.crosshairs().get_crosshair(2).bitmap();
        ASSERT_EQ(p2.width(), 5);
        EXPECT_EQ(p2.pix(3)[4], 0x80405060u);
    }
    // Not a PNG: the built-in shape.
    zelk::test::write_file(tmp("crosshair/cross3.png"), "not a picture");
    {
        crosshair_machine rig(options());
        bitmap_argb32 const &p2 = rig.crosshairs().get_crosshair(2).bitmap();
        EXPECT_EQ(p2.width(), 100);
        EXPECT_EQ(p2.pix(49)[49], 0xff40ff40u);
    }
}

// Named pictures; names that reach into other folders are never opened or kept.
TEST_F(CrosshairPictures, NamedPicturesAndNamesWithFolders)
{
    make_png(tmp("crosshair/mine.png"), 9, 8, 0xff010203);
    // Lies beside the crosshair folder, exactly where "../x" would lead. As the files exist, a
    // refusal has to come from the name and not from a failed open.
    make_png(tmp("x.png"), 11, 10, 0xff040506);
    make_png(tmp("crosshair/a/b.png"), 13, 12, 0xff070809);
    // On POSIX a backslash is an ordinary character in a file name, yet the name is refused all
    // the same.
    make_png(tmp("crosshair/c\\d.png"), 15, 14, 0xff0a0b0c); // an ordinary name here
    crosshair_machine rig(options());
    render_crosshair &p0 = rig.crosshairs().get_crosshair(0);
    // Names are given without the extension.
    p0.set_bitmap_name("mine");
    EXPECT_EQ(p0.bitmap_name(), "mine");
    EXPECT_EQ(p0.bitmap().width(), 9);
    for (char const *name : {"../x", "a/b", "c\\d", "/tmp/x"})
    {
        p0.set_bitmap_name(name);
        EXPECT_EQ(p0.bitmap_name(), "") << name;
        EXPECT_EQ(p0.bitmap().width(), 100) << name;
        // Sets a good name again, so that the next refused one has something to clear.
        p0.set_bitmap_name("mine");
    }
    // A plain name without a file is kept, although the built-in shape is shown; only names with
    // folders are dropped.
    p0.set_bitmap_name("missing");
    EXPECT_EQ(p0.bitmap_name(), "missing");
    EXPECT_EQ(p0.bitmap().width(), 100);
    p0.set_default_bitmap();
    EXPECT_EQ(p0.bitmap_name(), "");
}

TEST_F(CrosshairPictures, SettingsLoadWithinTheirRanges)
{
    make_png(tmp("x.png"), 11, 10, 0xff040506);
    make_png(tmp("crosshair/mine.png"), 9, 8, 0xff010203);
    // Each entry has one thing out of order: a mode above 2, a name with a folder, a player
    // without axes, a player beyond the ten, no player at all, and a delay above 50. What is wrong
    // is ignored on its own, while the rest of the same entry still counts.
    write_config("<crosshair player=\"0\" mode=\"3\" pic=\"mine\"/>\n"
                 "<crosshair player=\"2\" mode=\"1\" pic=\"../x\"/>\n"
                 "<crosshair player=\"1\" mode=\"1\"/>\n"
                 "<crosshair player=\"12\" mode=\"1\"/>\n"
                 "<crosshair mode=\"0\"/>\n"
                 "<autotime val=\"51\"/>\n");
    {
        crosshair_machine rig(options());
        crosshair_manager &crosshairs = rig.crosshairs();
        EXPECT_EQ(crosshairs.auto_time(), 15);
        render_crosshair &p0 = crosshairs.get_crosshair(0);
        // Mode 3 is refused and the default stays, while the picture of the same entry is taken.
        // The entry without a player, which asks for mode 0, has not reached player 0 either.
        EXPECT_EQ(p0.mode(), CROSSHAIR_MODE_AUTO);
        EXPECT_EQ(p0.bitmap_name(), "mine");
        EXPECT_EQ(p0.bitmap().width(), 9);
        render_crosshair &p2 = crosshairs.get_crosshair(2);
        EXPECT_EQ(p2.mode(), CROSSHAIR_MODE_ON);
        // Here the mode is taken and only the picture's name is dropped.
        EXPECT_TRUE(p2.is_visible());
        EXPECT_EQ(p2.bitmap_name(), "");
        EXPECT_EQ(p2.bitmap().width(), 100);
        EXPECT_EQ(crosshairs.get_crosshair(1).mode(), CROSSHAIR_MODE_OFF);
    }
    write_config("<crosshair player=\"0\" mode=\"0\"/>\n<autotime val=\"50\"/>\n<autotime val=\"3\"/>\n");
    {
        crosshair_machine rig(options());
        // 50 is the highest delay accepted, one below the 51 refused above.
        EXPECT_EQ(rig.crosshairs().auto_time(), 50) << "the first autotime only";
        EXPECT_EQ(rig.crosshairs().get_crosshair(0).mode(), CROSSHAIR_MODE_OFF);
        EXPECT_FALSE(rig.crosshairs().get_crosshair(0).is_visible());
    }
}

TEST_F(CrosshairPictures, SettingsSaveOnlyWhatDiffers)
{
    ZELK_REQUIRE_TOOL("xmllint");
    make_png(tmp("crosshair/mine.png"), 9, 8, 0xff010203);
    {
        // Automatic mode without a picture, the default delay: nothing at all.
        crosshair_machine rig(options());
        rig.machine().configuration().save_settings();
    }
    // "0" and not an empty text: the file was written and has no crosshair settings in it.
    EXPECT_EQ(xpath("count(//crosshairs/*)"), "0");
    {
        crosshair_machine rig(options());
        rig.crosshairs().get_crosshair(0).set_mode(CROSSHAIR_MODE_OFF);
        // A good name comes first, so that the refused one must clear it and not merely fail to
        // set it.
        rig.crosshairs().get_crosshair(2).set_bitmap_name("mine");
        rig.crosshairs().get_crosshair(2).set_bitmap_name("../x");     // refused: back to no name
        rig.crosshairs().get_crosshair(1).set_mode(CROSSHAIR_MODE_ON); // not used: never saved
        rig.crosshairs().set_auto_time(20);
        rig.machine().configuration().save_settings();
    }
    // Player 0 alone differs from the defaults: player 2 is back to automatic mode with no name,
    // and player 1 is not used.
    EXPECT_EQ(xpath("count(//crosshairs/crosshair)"), "1");
    EXPECT_EQ(xpath("string(//crosshairs/crosshair/@player)"), "0");
    EXPECT_EQ(xpath("string(//crosshairs/crosshair/@mode)"), "0");
    EXPECT_EQ(xpath("count(//crosshairs/crosshair/@pic)"), "0");
    EXPECT_EQ(xpath("string(//crosshairs/autotime/@val)"), "20");
    {
        // A new machine reads back what the one before it saved.
        crosshair_machine rig(options());
        EXPECT_EQ(rig.crosshairs().get_crosshair(0).mode(), CROSSHAIR_MODE_OFF);
        EXPECT_EQ(rig.crosshairs().auto_time(), 20);
        rig.crosshairs().get_crosshair(0).set_mode(CROSSHAIR_MODE_ON);
        rig.crosshairs().get_crosshair(0).set_bitmap_name("mine");
        rig.crosshairs().get_crosshair(2).set_bitmap_name("mine");
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("string(//crosshairs/crosshair[@player='0']/@mode)"), "1");
    EXPECT_EQ(xpath("string(//crosshairs/crosshair[@player='0']/@pic)"), "mine");
    // Mode and picture are saved independently: player 2 is still in automatic mode, so its entry
    // holds only the picture.
    EXPECT_EQ(xpath("count(//crosshairs/crosshair[@player='2']/@mode)"), "0");
    EXPECT_EQ(xpath("string(//crosshairs/crosshair[@player='2']/@pic)"), "mine");
}

// Names with folders from a shared settings file: never opened, and gone from the next save.
TEST_F(CrosshairPictures, NamesWithFoldersFromSettingsAreDropped)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // All three files exist, so a name that got through would show in the bitmap's width: 11, 13
    // or 15 instead of 100.
    make_png(tmp("x.png"), 11, 10, 0xff040506);
    make_png(tmp("crosshair/a/b.png"), 13, 12, 0xff070809);
    make_png(tmp("crosshair/c\\d.png"), 15, 14, 0xff0a0b0c);
    for (char const *name : {"../x", "a/b", "c\\d"})
    {
        write_config(std::string("<crosshair player=\"0\" mode=\"1\" pic=\"") + name + "\"/>\n");
        {
            crosshair_machine rig(options());
            render_crosshair &p0 = rig.crosshairs().get_crosshair(0);
            EXPECT_EQ(p0.mode(), CROSSHAIR_MODE_ON) << name;
            EXPECT_EQ(p0.bitmap_name(), "") << name;
            EXPECT_EQ(p0.bitmap().width(), 100) << name;
            // Saved at once, to see what the loaded settings turn into.
            rig.machine().configuration().save_settings();
        }
        // The entry itself is still saved for its mode, so the missing picture below is not just a
        // missing entry.
        EXPECT_EQ(xpath("string(//crosshairs/crosshair/@mode)"), "1") << name;
        EXPECT_EQ(xpath("count(//crosshairs/crosshair/@pic)"), "0") << name;
    }
}

TEST_F(CrosshairPictures, WithoutAxesNoNodeIsSaved)
{
    ZELK_REQUIRE_TOOL("xmllint");
    crosshair_machine::settings how = options();
    how.guns = false;
    {
        crosshair_machine rig(how);
        // Differs from the default, so it would be saved if the machine had any crosshair in use.
        rig.crosshairs().set_auto_time(20);
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("count(//crosshairs)"), "0");
    // Shows that the system's settings were written at all, so the absent crosshairs node means
    // something.
    EXPECT_EQ(xpath("count(//system)"), "1");
}

// The probe a traced run of this program makes: player 2's default picture, with nothing on
// "crosshairpath" but an empty folder.
TEST(CrosshairProbe, DefaultPictureLookup)
{
    // Filled only when no folder is given from outside; it is declared here so that the temporary
    // folder outlives the machine below.
    std::optional<zelk::test::temp_folder> own;
    char const *given = std::getenv("ZELK_CROSSHAIR_PROBE_DIR");
    // The comma expression first makes the temporary folder and then takes its path. A variable
    // that is set but empty counts as not given.
    std::string const folder = (given && *given) ? std::string(given) : (own.emplace(), own->str());
    crosshair_machine::settings how;
    how.options = [folder](emu_options &o) { o.set_value("crosshairpath", folder.c_str(), OPTION_PRIORITY_CMDLINE); };
    crosshair_machine rig(how);
    // The folder is empty, so every lookup fails and the built-in shape is used.
    EXPECT_EQ(rig.crosshairs().get_crosshair(2).bitmap().width(), 100);
}

// The system's folder first, then the top of the path, names joined with "/".
TEST(CrosshairTrace, TheDefaultPictureIsTriedInTheSystemsFolderThenAtTheTop)
{
    ZELK_REQUIRE_TOOL("strace");
    zelk::test::temp_folder const folder;
    std::vector<std::string> tried;
    // Runs the probe above under strace, with this folder handed over through the environment so
    // that the paths are known here. The probe is named by a string: renaming that test means
    // changing it here as well.
    for (std::string const &path :
         traced_opens(folder / "trace.log", "ZELK_CROSSHAIR_PROBE_DIR=" + shell_quote(folder.str()),
                      "CrosshairProbe.DefaultPictureLookup"))
    {
        // A traced run opens many other files, so only the pictures are kept, in the order they
        // were tried.
        if (path.find("cross") != std::string::npos && path.ends_with(".png"))
            tried.push_back(path);
    }
    std::string const top = folder.str();
    // Both places are tried for player 0 and then both for player 2. There is no cross2.png,
    // because player 1 has no axes and nothing is looked up for an unused crosshair.
    EXPECT_EQ(tried, (std::vector<std::string>{top + "/rigplain/cross1.png", top + "/cross1.png",
                                               top + "/rigplain/cross3.png", top + "/cross3.png"}));
}

} // namespace
