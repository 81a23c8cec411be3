/*
 * Shows a crosshair for each player whose input ports have a crosshair axis. The manager creates
 * one render_crosshair per player slot, marks those in use and gives them a picture from a PNG
 * file or the built-in bitmap. On each vertical blank of the first screen, animate steps the
 * shared fade, reads the positions from the ports and hides crosshairs that have stood still;
 * render then draws the visible ones on a given screen. Mode, picture name and hiding delay are
 * kept in the system's settings. The exit notification frees the crosshairs while the machine can
 * still release their textures.
 */
#include "crosshair.h"

#include "config.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "ioport.h"
#include "machine.h"
#include "emu/render/render.h"
#include "emu/render/rendutil.h"
#include "screen.h"

#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <stdexcept>

namespace
{

// The top half of the built-in 100 x 100 picture, one bit a pixel, most significant bit
// leftmost; the bottom half mirrors it.
constexpr int CROSSHAIR_RAW_SIZE = 100;
// 100 pixels need 12.5 bytes, so each row takes 13 and the last four bits are not read.
constexpr int CROSSHAIR_RAW_ROWBYTES = 13;
constexpr u8 crosshair_raw_top[50][CROSSHAIR_RAW_ROWBYTES] = {
    {0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00},
    {0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x00},
    {0x00, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xf0, 0x00},
    {0x01, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xf8, 0x00},
    {0x03, 0xfc, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xfc, 0x00},
    {0x07, 0xfe, 0x00, 0x00, 0x00, 0x0f, 0xfe, 0x00, 0x00, 0x00, 0x07, 0xfe, 0x00},
    {0x0f, 0xff, 0x00, 0x00, 0x01, 0xff, 0xff, 0xf0, 0x00, 0x00, 0x0f, 0xff, 0x00},
    {0x1f, 0xff, 0x80, 0x00, 0x1f, 0xff, 0xff, 0xff, 0x00, 0x00, 0x1f, 0xff, 0x80},
    {0x3f, 0xff, 0x80, 0x00, 0xff, 0xff, 0xff, 0xff, 0xe0, 0x00, 0x1f, 0xff, 0xc0},
    {0x7f, 0xff, 0xc0, 0x03, 0xff, 0xff, 0xff, 0xff, 0xf8, 0x00, 0x3f, 0xff, 0xe0},
    {0xff, 0xff, 0xe0, 0x07, 0xff, 0xff, 0xff, 0xff, 0xfc, 0x00, 0x7f, 0xff, 0xf0},
    {0x7f, 0xff, 0xf0, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0xff, 0xff, 0xe0},
    {0x3f, 0xff, 0xf8, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xc1, 0xff, 0xff, 0xc0},
    {0x0f, 0xff, 0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe1, 0xff, 0xff, 0x00},
    {0x07, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfb, 0xff, 0xfe, 0x00},
    {0x03, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfc, 0x00},
    {0x01, 0xff, 0xff, 0xff, 0xff, 0xf0, 0x01, 0xff, 0xff, 0xff, 0xff, 0xf8, 0x00},
    {0x00, 0x7f, 0xff, 0xff, 0xff, 0x00, 0x00, 0x1f, 0xff, 0xff, 0xff, 0xe0, 0x00},
    {0x00, 0x3f, 0xff, 0xff, 0xf8, 0x00, 0x00, 0x03, 0xff, 0xff, 0xff, 0xc0, 0x00},
    {0x00, 0x1f, 0xff, 0xff, 0xe0, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x80, 0x00},
    {0x00, 0x0f, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x3f, 0xff, 0xff, 0x00, 0x00},
    {0x00, 0x03, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xff, 0xfc, 0x00, 0x00},
    {0x00, 0x01, 0xff, 0xfc, 0x00, 0x00, 0x00, 0x00, 0x07, 0xff, 0xf8, 0x00, 0x00},
    {0x00, 0x03, 0xff, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x01, 0xff, 0xf8, 0x00, 0x00},
    {0x00, 0x07, 0xff, 0xfc, 0x00, 0x00, 0x00, 0x00, 0x03, 0xff, 0xfc, 0x00, 0x00},
    {0x00, 0x0f, 0xff, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x07, 0xff, 0xfe, 0x00, 0x00},
    {0x00, 0x0f, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x0f, 0xff, 0xfe, 0x00, 0x00},
    {0x00, 0x1f, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x1f, 0xff, 0xff, 0x00, 0x00},
    {0x00, 0x1f, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x1f, 0xff, 0xff, 0x00, 0x00},
    {0x00, 0x3f, 0xfe, 0xff, 0xc0, 0x00, 0x00, 0x00, 0x3f, 0xff, 0xff, 0x80, 0x00},
    {0x00, 0x7f, 0xfc, 0x7f, 0xe0, 0x00, 0x00, 0x00, 0x7f, 0xe7, 0xff, 0xc0, 0x00},
    {0x00, 0x7f, 0xf8, 0x3f, 0xf0, 0x00, 0x00, 0x00, 0xff, 0xc3, 0xff, 0xc0, 0x00},
    {0x00, 0xff, 0xf8, 0x1f, 0xf8, 0x00, 0x00, 0x01, 0xff, 0x83, 0xff, 0xe0, 0x00},
    {0x00, 0xff, 0xf0, 0x07, 0xf8, 0x00, 0x00, 0x01, 0xfe, 0x01, 0xff, 0xe0, 0x00},
    {0x00, 0xff, 0xf0, 0x03, 0xfc, 0x00, 0x00, 0x03, 0xfc, 0x01, 0xff, 0xe0, 0x00},
    {0x01, 0xff, 0xe0, 0x01, 0xfe, 0x00, 0x00, 0x07, 0xf8, 0x00, 0xff, 0xf0, 0x00},
    {0x01, 0xff, 0xe0, 0x00, 0xff, 0x00, 0x00, 0x0f, 0xf0, 0x00, 0xff, 0xf0, 0x00},
    {0x01, 0xff, 0xc0, 0x00, 0x3f, 0x80, 0x00, 0x1f, 0xc0, 0x00, 0x7f, 0xf0, 0x00},
    {0x01, 0xff, 0xc0, 0x00, 0x1f, 0x80, 0x00, 0x1f, 0x80, 0x00, 0x7f, 0xf0, 0x00},
    {0x03, 0xff, 0xc0, 0x00, 0x0f, 0xc0, 0x00, 0x3f, 0x00, 0x00, 0x7f, 0xf8, 0x00},
    {0x03, 0xff, 0x80, 0x00, 0x07, 0xe0, 0x00, 0x7e, 0x00, 0x00, 0x3f, 0xf8, 0x00},
    {0x03, 0xff, 0x80, 0x00, 0x01, 0xf0, 0x00, 0xf8, 0x00, 0x00, 0x3f, 0xf8, 0x00},
    {0x03, 0xff, 0x80, 0x00, 0x00, 0xf8, 0x01, 0xf0, 0x00, 0x00, 0x3f, 0xf8, 0x00},
    {0x03, 0xff, 0x80, 0x00, 0x00, 0x78, 0x01, 0xe0, 0x00, 0x00, 0x3f, 0xf8, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x3c, 0x03, 0xc0, 0x00, 0x00, 0x3f, 0xfc, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x0e, 0x07, 0x00, 0x00, 0x00, 0x1f, 0xfc, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x07, 0x0e, 0x00, 0x00, 0x00, 0x1f, 0xfc, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x03, 0x9c, 0x00, 0x00, 0x00, 0x1f, 0xfc, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x01, 0x98, 0x00, 0x00, 0x00, 0x1f, 0xfc, 0x00},
    {0x07, 0xff, 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x1f, 0xfc, 0x00},
};

// Players 0 to 6; later players are white.
constexpr rgb_t crosshair_colors[] = {rgb_t(0xff, 0x40, 0x40, 0xff), rgb_t(0xff, 0xff, 0x40, 0x40),
                                      rgb_t(0xff, 0x40, 0xff, 0x40), rgb_t(0xff, 0xff, 0xff, 0x40),
                                      rgb_t(0xff, 0xff, 0x40, 0xff), rgb_t(0xff, 0x40, 0xff, 0xff),
                                      rgb_t(0xff, 0xff, 0xff, 0xff)};

// A negative number gives white as well, so no player number reads outside the table. The count is
// derived from the table, so it can grow without a change here.
rgb_t player_color(int player) noexcept
{
    constexpr int count = int(sizeof(crosshair_colors) / sizeof(crosshair_colors[0]));
    return (player >= 0 && player < count) ? crosshair_colors[player] : rgb_t(0xff, 0xff, 0xff, 0xff);
}

} // anonymous namespace

//**************************************************************************
//  render_crosshair
//**************************************************************************

render_crosshair::render_crosshair(running_machine &machine, int player) : m_machine(machine), m_player(player)
{
    // On a machine without screens this is null, and the crosshair then matches no screen in
    // crosshair_manager::render.
    m_screen = screen_device_enumerator(machine.root_device()).first();
}

render_crosshair::~render_crosshair()
{
    // Freeing the texture releases every list that still points at the picture. Without one
    // the machine is not touched: an unused crosshair may outlive it.
    if (m_texture)
        m_machine.render().texture_free(m_texture);
}

bool render_crosshair::acceptable_name(std::string_view name) noexcept
{
    // The name is a bare file name: create_bitmap adds ".png" and looks it up on the crosshair
    // path. Both kinds of separator are refused on every platform.
    return name.find_first_of("/\\") == std::string_view::npos;
}

void render_crosshair::set_bitmap_name(std::string_view name)
{
    // A refused name becomes the empty name, which stands for the default picture. An unchanged
    // name returns early, so a first picture for an unnamed crosshair has to come from
    // set_default_bitmap.
    std::string_view const kept = acceptable_name(name) ? name : std::string_view();
    if (kept == m_name)
        return;
    m_name = kept;
    create_bitmap();
}

void render_crosshair::set_default_bitmap()
{
    // Does nothing when the default picture is already in place. The manager calls this once for
    // every axis field, so a player with an X and a Y field still loads the picture once.
    if (!m_name.empty() || !m_bitmap.valid())
    {
        m_name.clear();
        create_bitmap();
    }
}

bool render_crosshair::load_picture(char const *searchpath, std::string const &filename)
{
    emu_file file(searchpath, OPEN_FLAG_READ);
    if (file.open(filename))
        return false;
    render_load_png(m_bitmap, file);
    file.close();
    // create_bitmap calls this with m_bitmap empty, so a valid bitmap afterwards means that this
    // file was decoded. A file that opens but is no usable PNG thus counts as a failure.
    return m_bitmap.valid();
}

void render_crosshair::create_bitmap()
{
    rgb_t const color = player_color(m_player);
    render_manager &render = m_machine.render();

    // The texture is allocated for the first picture and reused for later ones; only the bitmap
    // behind it changes.
    if (m_texture)
    {
        // The pixels go away below: no list may still point at them.
        render.invalidate_all(&m_bitmap);
        m_bitmap.reset();
    }
    else
    {
        m_texture = render.texture_alloc(&render_texture::hq_scale, nullptr);
    }

    char const *const searchpath = m_machine.options().value(emu_options::OPTION_CROSSHAIRPATH);
    if (!m_name.empty())
    {
        // The result can be ignored: if the file is missing or unreadable, m_bitmap stays invalid
        // and the built-in picture is drawn below.
        load_picture(searchpath, m_name + ".png");
    }
    else
    {
        // File names count from 1, so player 0 uses "cross1.png". The folder named after the
        // system is tried first, so a system can have its own pictures.
        std::string const filename = util::string_format("cross%d.png", m_player + 1);
        if (!load_picture(searchpath, std::string(m_machine.system().name) + "/" + filename))
            load_picture(searchpath, filename);
    }

    if (!m_bitmap.valid())
    {
        m_bitmap.allocate(CROSSHAIR_RAW_SIZE, CROSSHAIR_RAW_SIZE);
        // Everything starts with alpha 0, and the loop below writes only the pixels whose bit is
        // set.
        m_bitmap.fill(rgb_t(0x00, 0xff, 0xff, 0xff));
        rgb_t const opaque(0xff, color.r(), color.g(), color.b());
        // Each table row fills two picture rows: row 0 also gives row 99, and row 49 gives row 50.
        for (int y = 0; y < CROSSHAIR_RAW_SIZE / 2; ++y)
        {
            u32 *const top = m_bitmap.pix(y);
            u32 *const bottom = m_bitmap.pix(CROSSHAIR_RAW_SIZE - 1 - y);
            for (int x = 0; x < CROSSHAIR_RAW_SIZE; ++x)
            {
                // The shift brings the wanted bit to 0x80. For x = 10 the byte is number 1 and the
                // shift 2, which moves bit 0x20 to 0x80.
                if ((crosshair_raw_top[y][x / 8] << (x % 8)) & 0x80)
                    top[x] = bottom[x] = u32(opaque);
            }
        }
    }

    // Done last because a PNG can have a size other than 100 x 100, so the bounds are known only
    // now.
    m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), TEXFORMAT_ARGB32);
}

// Looks through all ports for this player's axis fields and stops once both coordinates are found.
// A coordinate without an active field keeps its previous value.
void render_crosshair::update_position()
{
    bool gotx = false, goty = false;
    for (auto const &port : m_machine.ioport().ports())
    {
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
        {
            // The condition is evaluated on every call, so a field that is switched off for now is
            // passed over and another one can supply the axis.
            if (field->player() != m_player || field->crosshair_axis() == CROSSHAIR_AXIS_NONE ||
                !field->condition().eval())
                continue;
            float const value = field->crosshair_read();
            bool const isx = field->crosshair_axis() == CROSSHAIR_AXIS_X;
            (isx ? m_x : m_y) = value;
            (isx ? gotx : goty) = true;
            // An alternate axis gives the other coordinate a fixed place.
            if (field->crosshair_altaxis() != 0.0f)
            {
                (isx ? m_y : m_x) = field->crosshair_altaxis();
                // Both coordinates are set now. An alternate value of 0.0 means there is none, so
                // zero cannot be used as a fixed place.
                return;
            }
            if (gotx && goty)
                return;
        }
    }
}

void render_crosshair::animate(u16 auto_time)
{
    if (m_mode != CROSSHAIR_MODE_AUTO)
        return;
    // Any change of position, however small, shows the crosshair again and restarts the count.
    if (m_x != m_last_x || m_y != m_last_y)
    {
        m_visible = true;
        m_time = 0;
        m_last_x = m_x;
        m_last_y = m_y;
    }
    else
    {
        // The test comes before the increment. With auto_time at 10 the limit is 122, so the
        // crosshair disappears on the 124th call in a row without movement; with 0 it does so on
        // the 4th.
        if (m_time > int(auto_time) * 12 + 2)
            m_visible = false;
        ++m_time;
    }
}

void render_crosshair::draw(render_container &container, u8 fade)
{
    // The quad is centred on the position, 0.06 wide and 0.08 high. On a 4:3 screen that looks
    // square, as 0.06 * 4 equals 0.08 * 3. The alpha of 0xc0 lets about a quarter of the game
    // picture through, and fade sets the brightness.
    container.add_quad(m_x - 0.03f, m_y - 0.04f, m_x + 0.03f, m_y + 0.04f, rgb_t(0xc0, fade, fade, fade), m_texture,
                       PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA));
}

//**************************************************************************
//  crosshair_manager
//**************************************************************************

crosshair_manager::crosshair_manager(running_machine &machine) : m_machine(machine)
{
    machine.add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&crosshair_manager::exit, this));

    // Every slot is filled, used or not, so the loop below can dereference the slot of any player
    // it accepts. Unused crosshairs get no texture here.
    for (int player = 0; player < CROSSHAIR_MAX_PLAYERS; ++player)
        m_crosshair[player] = std::make_unique<render_crosshair>(machine, player);

    for (auto const &port : machine.ioport().ports())
    {
        for (ioport_field *field = port.second->first_field(); field; field = field->next())
        {
            if (field->crosshair_axis() == CROSSHAIR_AXIS_NONE || field->player() >= CROSSHAIR_MAX_PLAYERS)
                continue;
            m_usage = true;
            render_crosshair &crosshair = *m_crosshair[field->player()];
            crosshair.set_used(true);
            crosshair.set_mode(CROSSHAIR_MODE_AUTO);
            // Shown from the start, until it has stood still long enough.
            crosshair.set_visible(true);
            crosshair.set_default_bitmap();
        }
    }
    // Without a crosshair field no handler is registered, and a "crosshairs" element in the file
    // is then carried over as unhandled instead of being lost.
    if (m_usage)
        machine.configuration().config_register(
            "crosshairs", configuration_manager::load_delegate(&crosshair_manager::config_load, this),
            configuration_manager::save_delegate(&crosshair_manager::config_save, this));

    // One screen drives the animation, so with several screens the fade and the hiding delay still
    // advance once per frame of the first.
    if (screen_device *const first = screen_device_enumerator(machine.root_device()).first())
        first->register_vblank_callback(vblank_state_delegate(&crosshair_manager::animate, this));
}

crosshair_manager::~crosshair_manager() = default;

// Destroying a crosshair frees its texture through the machine's render manager, so this must
// happen before that manager is gone. The slots are null from here on, which is why the other
// methods test them.
void crosshair_manager::exit()
{
    for (auto &crosshair : m_crosshair)
        crosshair.reset();
}

render_crosshair &crosshair_manager::get_crosshair(int player)
{
    // Throws after exit too, when the slots are empty, so callers never receive a dangling
    // reference.
    if (player < 0 || player >= CROSSHAIR_MAX_PLAYERS || !m_crosshair[player])
        throw std::out_of_range("crosshair_manager::get_crosshair: no such crosshair");
    return *m_crosshair[player];
}

void crosshair_manager::animate(screen_device &screen, bool vblank_state)
{
    (void)screen;
    // The callback reports both edges of the blanking period; acting on one keeps it to a single
    // step per frame.
    if (!vblank_state)
        return;

    // The counter wraps at 256 in steps of 8, so one full pulse takes 32 frames.
    m_animation_counter = u8(m_animation_counter + 8);
    u8 const counter = m_animation_counter;
    // Turns the counter into a triangle wave: 0x78 gives 120, 0x80 gives 127, and 0xf8 is back
    // down at 7.
    int const t = counter < 0x80 ? counter : (~counter & 0x7f);
    // With t from 0 to 127 the result runs from 160 to 160 + 95 = 255, so it just fits in a u8.
    m_fade = u8(0xa0 + (3 * t) / 4);

    for (auto &crosshair : m_crosshair)
    {
        if (!crosshair)
            continue;
        // The position is read before animate compares it with the last one, so a movement shows
        // the crosshair in the same frame.
        if (crosshair->is_used())
            crosshair->update_position();
        crosshair->animate(m_auto_time);
    }
}

void crosshair_manager::render(screen_device &screen)
{
    for (auto &crosshair : m_crosshair)
    {
        if (!crosshair || !crosshair->is_visible())
            continue;
        if (crosshair->all_screens() || crosshair->screen() == &screen)
            crosshair->draw(screen.container(), m_fade);
    }
}

void crosshair_manager::config_load(config_type cfg_type, config_level cfg_level,
                                    util::xml::data_node const *parentnode)
{
    (void)cfg_level;
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    for (util::xml::data_node const *node = parentnode->get_child("crosshair"); node;
         node = node->get_next_sibling("crosshair"))
    {
        long long const player = node->get_attribute_int("player", -1);
        // The range is tested before player serves as an index, and a missing attribute reads as
        // -1. Entries for players this machine does not use are skipped.
        if (player < 0 || player >= CROSSHAIR_MAX_PLAYERS || !m_crosshair[player] || !m_crosshair[player]->is_used())
            continue;
        render_crosshair &crosshair = *m_crosshair[player];
        // A missing mode means automatic, which config_save relies on when it leaves the attribute
        // out. A value out of range leaves the mode as it was.
        long long const mode = node->get_attribute_int("mode", CROSSHAIR_MODE_AUTO);
        if (mode >= CROSSHAIR_MODE_OFF && mode <= CROSSHAIR_MODE_AUTO)
            crosshair.set_mode(u8(mode));
        // A missing "pic" gives an empty name and so selects the default picture.
        crosshair.set_bitmap_name(node->get_attribute_string("pic", ""));
    }

    if (util::xml::data_node const *const node = parentnode->get_child("autotime"))
    {
        long long const val = node->get_attribute_int("val", CROSSHAIR_DEFAULT_AUTO_TIME);
        if (val >= 0 && val <= CROSSHAIR_MAX_AUTO_TIME)
            m_auto_time = u16(val);
    }
}

void crosshair_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    for (int player = 0; player < CROSSHAIR_MAX_PLAYERS; ++player)
    {
        render_crosshair const *const crosshair = m_crosshair[player].get();
        if (!crosshair || !crosshair->is_used())
            continue;
        util::xml::data_node *const node = parentnode->add_child("crosshair", nullptr);
        if (!node)
            continue;
        node->set_attribute_int("player", player);
        std::string const &name = crosshair->bitmap_name();
        if (crosshair->mode() == CROSSHAIR_MODE_AUTO)
        {
            // Automatic mode with the default picture is what loading assumes anyway, so the node
            // just added is removed again.
            if (name.empty())
                node->delete_node();
            else
                node->set_attribute("pic", name.c_str());
        }
        else
        {
            node->set_attribute_int("mode", crosshair->mode());
            if (!name.empty())
                node->set_attribute("pic", name.c_str());
        }
    }

    // Written only when it differs from the default. If every crosshair is at its defaults as
    // well, the parent element stays empty and save_xml drops it.
    if (m_auto_time != CROSSHAIR_DEFAULT_AUTO_TIME)
    {
        if (util::xml::data_node *const node = parentnode->add_child("autotime", nullptr))
            node->set_attribute_int("val", m_auto_time);
    }
}
