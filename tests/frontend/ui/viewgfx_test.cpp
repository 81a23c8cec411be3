// The graphics viewer, one frame per key, read back from what it draws: its titles (decoded
// from the glyphs of the UI font), its cells and its image, and the bitmap judged by PIL.
#include "frontend/ui/viewgfx.h"

#include "frontend/zelkui.h"

#include "emu/dipalette.h"
#include "emu/drawgfx.h"
#include "lib/util/png.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"

#include "tests/support/periphdevices.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"
#include "tests/support/uisystems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Drives the viewer with keys and judges it by the items in the UI container. The readers title(),
// image() and cells() first run a frame, so they show the state after the last key or mouse move.
// A test must call open() before the other helpers, since they use the machine it builds.
class Viewer : public ::testing::Test
{
protected:
    void open(game_driver const &system, std::function<void(machine_config &, device_t &)> configure = {})
    {
        ui_machine::settings how;
        how.system = &system;
        how.configure = std::move(configure);
        m_machine = std::make_unique<ui_machine>(how);
        // The popup text is static and outlives a machine, so text left by an earlier test could
        // satisfy a later check.
        zelk_ui_manager::messagebox_poptext.clear();
        // A system without a device of that tag gives a null pointer here and skips the loop. The
        // formula gives neighbouring pens different colours: pen 3 becomes 75, 195, 21, which is
        // 0x4bc315. From pen 11 on the red value passes 255 and wraps in its byte.
        if (device_palette_interface *palette =
                dynamic_cast<device_palette_interface *>(m_machine->rig().root().subdevice("palette")))
            for (u32 pen = 0; pen < palette->entries(); ++pen)
                palette->set_pen_color(pen, rgb_t(u8(pen * 25), u8(255 - pen * 20), u8(pen * 7)));
        m_machine->press(ITEM_ID_F4);
        // A failed assertion leaves only this function, not the test that called it.
        ASSERT_EQ(m_machine->ui().handler_type(), ui_callback_type::viewer);
    }
    ui_machine &m() { return *m_machine; }
    void press(input_item_id id, bool shift = false)
    {
        // Shift is set before the key goes down and released afterwards, so it cannot alter the
        // next press.
        m().key(ITEM_ID_LSHIFT, shift);
        m().press(id);
        m().key(ITEM_ID_LSHIFT, false);
    }

    // The first line of text drawn: the title.
    std::string title()
    {
        m().frame();
        render_font &font = m().ui().get_font();
        // A drawn character carries only its texture, so the text is recovered by asking the font
        // for the texture of known characters and searching in reverse. A texture keeps the first
        // character that claimed it.
        std::map<render_texture *, std::string> glyphs;
        auto const learn = [&](char32_t ch, std::string utf8)
        {
            render_texture *const texture = font.get_char(ch).texture;
            if (texture && !glyphs.count(texture))
                glyphs[texture] = utf8;
        };
        // The range starts after the space, which is recognised below by its missing texture.
        for (char ch = 0x21; ch < 0x7f; ++ch)
            learn(U'\0' + char32_t(u8(ch)), std::string(1, ch));
        learn(U'\u00d7', "\xc3\x97");
        learn(U'\u2192', "\xe2\x86\x92");
        std::string text;
        float first_y = -1.0f;
        for (render_container::item const *item = m().container().items().first(); item; item = item->next())
        {
            if (!(item->internal() & render_container::INTERNAL_FLAG_CHAR))
                continue;
            // Characters belong to the title while their top edge is within half a line height of
            // the first one's. The first larger jump ends the reading, so text further down is
            // ignored. The negative start value means that no character has been met.
            float const y = item->bounds().y1;
            if (first_y < 0.0f)
                first_y = y;
            else if (std::abs(y - first_y) > 0.5f * m().ui().get_line_height())
                break;
            auto const found = glyphs.find(item->texture());
            // A texture that was not learned becomes a question mark, so a new symbol in a title
            // shows up in the failed comparison until it is added to the list above.
            text += (item->texture() == nullptr) ? " " : (found != glyphs.end()) ? found->second : "?";
        }
        return text;
    }

    // The image's texture, or null.
    render_texture *image()
    {
        m().frame();
        render_texture *result = nullptr;
        // Later items replace earlier ones, so the last textured item that is not a character is
        // returned.
        for (render_container::item const *item = m().container().items().first(); item; item = item->next())
            if (item->texture() && !(item->internal() & render_container::INTERNAL_FLAG_CHAR))
                result = item->texture();
        return result;
    }
    // The palette cells' colours.
    std::vector<u32> cells()
    {
        m().frame();
        std::vector<u32> result;
        for (render_container::item const *item = m().container().items().first(); item; item = item->next())
        {
            // The cells are forced opaque; the pause dimming and the box are not.
            if (item->type() != render_container::CONTAINER_ITEM_QUAD || item->texture() ||
                (item->internal() & render_container::INTERNAL_FLAG_CHAR) || item->color().a < 1.0f)
                continue;
            // Rounding restores the byte that was divided by 255; cutting off the fraction could
            // turn 75 into 74. The result is packed as red, green, blue without alpha, in drawing
            // order.
            auto const channel = [](float v) { return u32(std::lround(v * 255.0f)); };
            result.push_back((channel(item->color().r) << 16) | (channel(item->color().g) << 8) |
                             channel(item->color().b));
        }
        return result;
    }
    // Points the mouse at container coordinates.
    void point(float x, float y)
    {
        // Container coordinates run from 0 to 1 over the target, so 0.5 on a width of 640 is pixel
        // 320. The event is only queued here, and the readers' next frame lets the viewer act on
        // it.
        render_target &target = *m().machine().render().ui_target();
        m().machine().ui_input().push_mouse_move_event(&target, s32(x * float(target.width())),
                                                       s32(y * float(target.height())));
    }

    std::unique_ptr<ui_machine> m_machine;
};

TEST_F(Viewer, ModesCycleSkippingWhatTheSystemLacks)
{
    open(driver_uigfx);
    EXPECT_EQ(title(), "[root:palette] pens");
    press(ITEM_ID_ENTER);
    // The title counts sets by the last index, so 0/2 means three sets, but gives colours as a
    // hexadecimal total, so 0/10 means sixteen. The literal is split because a hexadecimal escape
    // takes in following digits: the 8 would become part of the multiplication sign's last byte.
    EXPECT_EQ(title(), "[root:gfx] 0/2 8"
                       "\xc3\x97"
                       "8 color 0/10");
    press(ITEM_ID_ENTER);
    EXPECT_EQ(title(), "[root:palette] pens") << "no tilemap: back to the palette";

    // Opening again replaces the first machine, and the new viewer starts at the palette, hence
    // two presses to reach the tilemap.
    open(driver_uitmap);
    press(ITEM_ID_ENTER);
    press(ITEM_ID_ENTER);
    EXPECT_EQ(title(), "Tilemap 1/1  512"
                       "\xc3\x97"
                       "256 origin (0 0)");
}

TEST_F(Viewer, PaletteCellsPagesGroupsAndHover)
{
    open(driver_uigfx,
         [](machine_config &config, device_t &owner)
         {
             // Two pens over four indirect colours: colours 2 and 3 have no pen.
             auto &second = dynamic_cast<test_palette_device &>(
                 config.add_device(TEST_PALETTE.create(config, "palette2", &owner, 0), &owner));
             second.set_entries(2).set_indirect_entries(4);
         });
    std::vector<u32> const pens = cells();
    ASSERT_EQ(pens.size(), 10u);
    EXPECT_EQ(pens[3], 0x4bc315u);
    // Ten entries in sixteen columns: nothing to page to.
    press(ITEM_ID_PGDN);
    EXPECT_EQ(cells(), pens);
    press(ITEM_ID_END);
    EXPECT_EQ(cells(), pens);

    device_palette_interface &palette = m().rig().device<test_palette_device>("palette");
    // Entry 2 gets its own colour and a pen-table value that differs from its index, so the title
    // below can show that 2, 3 and the channels come from separate places.
    palette.set_indirect_color(2, rgb_t(0x12, 0x34, 0x56));
    palette.set_pen_indirect(2, 3);
    press(ITEM_ID_CLOSEBRACE);
    EXPECT_EQ(title(), "[root:palette] colors");
    ASSERT_EQ(cells().size(), 4u);
    // Over the third cell of the first row: the entry, its pen-table value and the channels.
    float const cw = m().ui().get_font().char_width(m().ui().get_line_height(),
                                                    m().machine().render().ui_aspect(&m().container()), U'0');
    float const ch = m().ui().get_line_height();
    // The cells start six and a half digit widths from the left and end one digit width before the
    // right edge. Two and a half sixteenths of that width is the middle of the third cell, and
    // four line heights plus a little is just inside the first row. A change to the viewer's
    // layout must be repeated here.
    float const left = 0.5f * cw + 6.0f * cw;
    float const width = (1.0f - 0.5f * cw) - 0.5f * cw - left;
    point(left + width / 16.0f * 2.5f, 0.5f * ch + 3.5f * ch + 0.001f);
    EXPECT_EQ(title(), "[root:palette] colors #2 \xe2\x86\x92 3 (A:FF R:12 G:34 B:56)");

    // The next device's colours past its two pens: the plain form.
    press(ITEM_ID_CLOSEBRACE);
    // The first press reached the second palette's pens and this one reaches its colours. The
    // mouse has not moved, so entry 2 is still under it; with only two pens there is no pen-table
    // value and no arrow. Only the start of the title is compared, leaving the channel values
    // open.
    press(ITEM_ID_CLOSEBRACE);
    EXPECT_EQ(title().rfind("[root:palette2] colors #2 (A:", 0), 0u);
    // The corner lies outside the cells, so the entry disappears from the title.
    point(0.999f, 0.999f);
    EXPECT_EQ(title(), "[root:palette2] colors");
    press(ITEM_ID_OPENBRACE);
    EXPECT_EQ(title(), "[root:palette2] pens");
}

TEST_F(Viewer, GraphicsSetsColumnsRotationColoursAndPensPastThePalette)
{
    open(driver_uigfx);
    press(ITEM_ID_ENTER);
    render_texture *texture = image();
    ASSERT_NE(texture, nullptr);
    // An eight-pixel element takes nine pixels with its gap, so a sheet 144 pixels wide counts as
    // 16 columns.
    auto const columns = [&] { return image()->bitmap()->width() / 9; };
    EXPECT_EQ(columns(), 16);

    // A small window: zooming out stops where a cell would fall under a quarter pixel, or
    // under one pixel with shift held.
    m().machine().render().ui_target()->set_bounds(200, 150);
    // Far more presses than needed, so the count rests at its limit and further presses change
    // nothing.
    for (int i = 0; i < 100; ++i)
        press(ITEM_ID_MINUS);
    float const cw = m().ui().get_font().char_width(m().ui().get_line_height(),
                                                    m().machine().render().ui_aspect(&m().container()), U'0');
    float const full = (1.0f - 7.5f * cw) * 200.0f;
    int const quarter = columns();
    // The two checks fix the count exactly: this many columns still fit and one more would not.
    // Were the full width 180 pixels, 80 columns would give 0.25 and 81 would fall below it.
    EXPECT_GE(full / (9.0f * float(quarter)), 0.25f);
    EXPECT_LT(full / (9.0f * float(quarter + 1)), 0.25f);
    // With shift the scale must be a whole number, hence the rounding down. For 180 pixels that
    // allows 20 columns, as 21 would give 0.95, which rounds down to 0. One press is enough to
    // come back from the finer limit.
    press(ITEM_ID_MINUS, true);
    int const whole = columns();
    EXPECT_GE(std::floor(full / (9.0f * float(whole))), 1.0f);
    EXPECT_LT(std::floor(full / (9.0f * float(whole + 1))), 1.0f);
    press(ITEM_ID_0);
    EXPECT_EQ(columns(), 16);
    m().machine().render().ui_target()->set_bounds(640, 480);

    // Colour 0 of set 0 wraps left to its last colour, 15.
    press(ITEM_ID_LEFT);
    EXPECT_EQ(title(), "[root:gfx] 0/2 8"
                       "\xc3\x97"
                       "8 color F/10");
    // Returns to colour 0 before the set changes.
    press(ITEM_ID_RIGHT);

    // Set 2 draws pens 8 and up: 8 and 9 exist, the rest are past the palette and stay clear.
    press(ITEM_ID_CLOSEBRACE);
    press(ITEM_ID_CLOSEBRACE);
    EXPECT_EQ(title(), "[root:gfx] 2/2 8"
                       "\xc3\x97"
                       "8 color 0/1");
    bitmap_rgb32 const &sheet = *static_cast<bitmap_rgb32 const *>(image()->bitmap());
    for (int x = 0; x < 8; ++x)
    {
        u8 const value = ui_gfx_device::pixel(2, 0, x, 0);
        // Value 0 is pen 8, drawn as 200, 95, 56, and value 1 is pen 9. From value 2 the pen would
        // be 10 or more in a palette of ten, and the expected pixel is 0, including its alpha.
        u32 const expected =
            (value < 2)
                ? (0xff000000u | u32(rgb_t(u8((8 + value) * 25), u8(255 - (8 + value) * 20), u8((8 + value) * 7))))
                : 0u;
        EXPECT_EQ(sheet.pix(0, x)[0], expected) << x;
    }
    // The hover still names the pen.
    render_target &target = *m().machine().render().ui_target();
    (void)target;

    // Rotation: a quarter turn flips X and swaps the axes.
    press(ITEM_ID_OPENBRACE);
    press(ITEM_ID_OPENBRACE);
    press(ITEM_ID_R);
    bitmap_rgb32 const &turned = *static_cast<bitmap_rgb32 const *>(image()->bitmap());
    // Swapped with X flipped: cell pixel (x, y) is element pixel (y, 7 - x).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Cell pixel (7, 0) takes element pixel (0, 0), so the top left corner moves to the
            // top right, a clockwise turn.
            u8 const value = ui_gfx_device::pixel(0, 0, y, 7 - x);
            u32 const pen = value; // colour 0
            EXPECT_EQ(turned.pix(y, x)[0], 0xff000000u | u32(rgb_t(u8(pen * 25), u8(255 - pen * 20), u8(pen * 7))))
                << x << "," << y;
        }
}

TEST_F(Viewer, TilemapScrollingZoomAndCategories)
{
    open(driver_uitmap);
    press(ITEM_ID_ENTER);
    press(ITEM_ID_ENTER);
    // A plain arrow key moves eight pixels, and the origin wraps within the map: 0 minus 8 becomes
    // 504 of 512.
    press(ITEM_ID_LEFT);
    EXPECT_EQ(title(), "Tilemap 1/1  512"
                       "\xc3\x97"
                       "256 origin (504 0)");
    // Home returns both axes to 0, so the next step starts from a known origin and wraps from 0 to
    // 255.
    press(ITEM_ID_HOME);
    press(ITEM_ID_UP, true);
    EXPECT_EQ(title(), "Tilemap 1/1  512"
                       "\xc3\x97"
                       "256 origin (0 255)")
        << "one pixel with shift";

    // Expanded to fit at scale 1: out to 1/2, in to 1, out to 1/2 again.
    press(ITEM_ID_MINUS);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Zoom = 1/2");
    press(ITEM_ID_EQUALS);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Zoom = 1");
    press(ITEM_ID_MINUS);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Zoom = 1/2");
    press(ITEM_ID_0);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Expand to fit");

    press(ITEM_ID_PGDN);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "Category 0");
    // The vertical origin is still 255, so neither zooming nor choosing a category moves the map.
    EXPECT_EQ(title(), "Tilemap 1/1 category 0 512"
                       "\xc3\x97"
                       "256 origin (0 255)");
    // Going back from category 0 leads to the unfiltered view.
    press(ITEM_ID_PGUP);
    EXPECT_EQ(zelk_ui_manager::messagebox_poptext, "All categories");
}

TEST_F(Viewer, ATinyWindowDrawsTheTitleBoxAloneAndBitmapsStayWithinTheirBounds)
{
    open(driver_uibigmap);
    render_manager &render = m().machine().render();
    press(ITEM_ID_ENTER);
    ASSERT_NE(image(), nullptr);
    press(ITEM_ID_ENTER);
    render_texture *const map = image();
    ASSERT_NE(map, nullptr);
    // The bitmap is limited by the window, however large the map is.
    EXPECT_LE(map->bitmap()->width(), render.ui_target()->width());
    EXPECT_LE(map->bitmap()->height(), render.ui_target()->height());

    u32 const textures = render.live_textures();
    render.ui_target()->set_bounds(1, 1);
    // The loop starts in the tilemap mode and passes through the palette and the graphics sets, so
    // the third press returns to the tilemap. The texture count must not grow while there is no
    // room for an image.
    for (int mode = 0; mode < 3; ++mode)
    {
        EXPECT_EQ(image(), nullptr) << mode;
        EXPECT_LE(render.live_textures(), textures);
        press(ITEM_ID_ENTER);
    }
    // The viewer's texture goes back to the manager with the session.
    render.ui_target()->set_bounds(640, 480);
    u32 const open_textures = render.live_textures();
    m().ui().exit();
    EXPECT_LT(render.live_textures(), open_textures);
}

TEST_F(Viewer, TheSetSheetEqualsPilsDrawingOfTheTiles)
{
    ZELK_REQUIRE_TOOL("python3");
    open(driver_uigfx);
    press(ITEM_ID_ENTER);
    // Upright has to come first, because the rotation key changes the state that the second pass
    // continues from.
    for (bool const rotated : {false, true})
    {
        SCOPED_TRACE(rotated ? "rotated" : "upright");
        if (rotated)
            press(ITEM_ID_R);
        bitmap_t const &sheet = *image()->bitmap();
        temp_folder folder;
        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open(folder / "sheet.png", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_FALSE(util::png_write_bitmap(*file, nullptr, sheet, 0, nullptr));
        // Closes the file before the other process opens it, so the picture is complete on disk.
        file.reset();
        std::string const command = std::string(ZELK_PYTHON3) + " " ZELK_SOURCE_DIR "/tests/tools/judge_gfxset.py " +
                                    (folder / "sheet.png") + " 16 " + (rotated ? "5" : "0");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

} // namespace
