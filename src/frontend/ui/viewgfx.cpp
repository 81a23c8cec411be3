/*
 * Draws a full-screen inspector for a machine's palettes, graphics sets and tilemaps, and handles
 * its keys. Each frame ui_gfx_ui_handler passes control to one viewer object, which picks a view
 * that has something to show, draws it, applies the view's own keys and ends with the keys all
 * views share. Key changes therefore show in the next frame. Palettes are drawn as plain quads,
 * while sets and tilemaps are rendered into one shared bitmap and texture, redrawn only when a
 * dirty flag is set. Anything that alters what that bitmap should hold must set the flag.
 */
#include "viewgfx.h"

#include "widgets.h"
#include "frontend/zelkui.h"

#include "emu/digfx.h"
#include "emu/dipalette.h"
#include "emu/drawgfx.h"
#include "emu/emupal.h"
#include "emu/input.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"
#include "emu/screen.h"
#include "emu/tilemap.h"
#include "emu/uiinput.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr u32 ALPHA_BLEND = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
// Bits of an orientation, with the flips applied in screen directions. The quarter turns used here
// are 5 (swap and flip X) and 6 (swap and flip Y); 3 (both flips) is the half turn.
constexpr u8 FLIP_X = 1;
constexpr u8 FLIP_Y = 2;
constexpr u8 SWAP_XY = 4;
// The tilemap flags value that stands for every category; it lies outside the single categories 0
// to 15 that the keys step through.
constexpr u32 ALL_CATEGORIES = 512;
constexpr int MAX_SETS = 32;

// Looks the text up in the "gfxview" translation context. Format strings pass through here too, so
// their numbered arguments let a translation reorder the values.
std::string_view gfxview_text(char const *text)
{
    return util::lang_translate("gfxview", std::string_view(text));
}

// Holds everything the inspector must remember between frames: the view, the chosen palette, set
// and tilemap, and the settings of each. The devices and sets are collected once in the
// constructor, so their number is fixed for the viewer's lifetime.
class gfx_viewer
{
public:
    explicit gfx_viewer(running_machine &machine);

    u32 handle(zelk_ui_manager &mui, render_container &container, bool uistate);

private:
    // The numeric order is the order in which the select key cycles, and handle_common() wraps it
    // by the count of 3, so a new view needs that count changed too.
    enum class view
    {
        PALETTE = 0,
        GFXSET = 1,
        TILEMAP = 2
    };

    // The palette on show. The device pointer and index move together, the index being the
    // palette's position in the machine's device enumeration.
    struct palette_view
    {
        device_palette_interface *device = nullptr;
        unsigned count = 0;
        unsigned index = 0;
        // False shows the pens, true the indirect colours behind them; it may be true only for a
        // device that has indirect entries.
        bool indirect = false;
        // Rows as well as columns: the palette page is square, so 16 shows 256 entries.
        int columns = 16;
        int offset = 0;
    };

    // View settings kept for each set, so returning to a set finds its scroll position, colour,
    // rotation and zoom as they were left.
    struct gfx_set_info
    {
        device_palette_interface *palette = nullptr;
        int offset = 0;
        // Colour code, kept below color_count by the wrapping in handle_gfxset_keys().
        unsigned color = 0;
        unsigned color_count = 1;
        u8 rotate = 0;
        // Held in eight bits, which is why the writers cap it at 255.
        u8 columns = 16;
        // When set, the scale is rounded down to whole target pixels, so that source pixels come
        // out equal in size.
        bool integer_scale = false;
    };

    // One graphics device with its sets; entries of the array from setcount on are unused
    // defaults.
    struct gfx_device_info
    {
        device_gfx_interface *interface = nullptr;
        int setcount = 0;
        std::array<gfx_set_info, MAX_SETS> sets{};
    };

    // View settings kept for each tilemap, compared as a whole to find out whether a redraw is
    // due.
    struct tilemap_view_info
    {
        int xoffs = 0;
        int yoffs = 0;
        // Never 0, since it serves as a divisor when zoom_frac is set: zoom 4 means 4 times the
        // size, or a quarter with zoom_frac. Neither field counts while auto_zoom is on.
        unsigned zoom = 1;
        bool zoom_frac = false;
        bool auto_zoom = true;
        u8 rotate = 0;
        // Either ALL_CATEGORIES or a single category number.
        u32 flags = ALL_CATEGORIES;

        // Being defaulted, it takes in any field added later, so a new setting triggers a redraw
        // without further work.
        bool operator==(tilemap_view_info const &) const = default;
    };

    // The frame every view shares.
    struct frame_metrics
    {
        float ch;     // line height
        float cw;     // width of "0"
        float aspect; // of the container
        s32 target_width;
        s32 target_height;
    };

    frame_metrics metrics(zelk_ui_manager &mui, render_container &container) const;
    bool mouse_position(render_container &container, float &x, float &y) const;
    void draw_title_box(zelk_ui_manager &mui, render_container &container, frame_metrics const &m,
                        std::string_view title, float x0, float y0, float x1, float y1) const;
    void draw_string(zelk_ui_manager &mui, render_container &container, frame_metrics const &m, float x, float y,
                     std::string_view text, rgb_t color) const;
    void draw_grid_labels(zelk_ui_manager &mui, render_container &container, frame_metrics const &m, float boxleft,
                          float boxtop, float cellleft, float celltop, float cellwidth, float cellheight, int columns,
                          int rows, int offset, int total) const;
    bool shift_held() const;
    bool control_held() const;
    u32 handle_common(bool uistate);

    u32 handle_palette(zelk_ui_manager &mui, render_container &container, bool uistate);
    void handle_palette_keys();
    u32 handle_gfxset(zelk_ui_manager &mui, render_container &container, bool uistate);
    void handle_gfxset_keys(int xcells, int ycells);
    u32 handle_tilemap(zelk_ui_manager &mui, render_container &container, bool uistate);
    void handle_tilemap_keys(double pixelscale);

    // The bitmap and texture of the set and tilemap views: the texture reused while the size
    // stays, a new one (and dirty) when it changes.
    void prepare_bitmap(s32 width, s32 height, texture_format format);

    running_machine &m_machine;
    view m_mode = view::PALETTE;
    // Declared before the texture that is given this bitmap, so the texture is destroyed first.
    bitmap_rgb32 m_bitmap;
    ui::texture_ptr m_texture;
    texture_format m_texture_format = TEXFORMAT_ARGB32;
    // Says the bitmap no longer matches the state. It starts true, and is cleared only by a view
    // that has just redrawn the bitmap.
    bool m_dirty = true;

    palette_view m_palette;
    std::vector<gfx_device_info> m_gfxdev;
    unsigned m_gfx_device = 0;
    unsigned m_gfx_set = 0;
    std::vector<tilemap_view_info> m_tilemaps;
    unsigned m_tilemap = 0;
};

// Takes stock of the machine's palettes, graphics sets and tilemaps, starting sets and tilemaps in
// the orientation of the system.
gfx_viewer::gfx_viewer(running_machine &machine) : m_machine(machine)
{
    u8 const rotate = u8(machine.system().flags & machine_flags::MASK_ORIENTATION);

    device_palette_interface *first_palette = nullptr;
    for (device_palette_interface &palette :
         device_interface_enumerator<device_palette_interface>(machine.root_device()))
    {
        if (!first_palette)
            first_palette = &palette;
        ++m_palette.count;
    }
    m_palette.device = first_palette;

    for (device_gfx_interface &interface : device_interface_enumerator<device_gfx_interface>(machine.root_device()))
    {
        // A device without a first set is left out, so each listed device has at least one set,
        // and handle_gfxset() can rely on that.
        if (!interface.gfx(0))
            continue;
        gfx_device_info info;
        info.interface = &interface;
        // Sets are taken in sequence up to the first gap or to MAX_SETS; a set behind a gap is not
        // listed.
        for (int set = 0; set < MAX_SETS && interface.gfx(set); ++set)
        {
            gfx_element &gfx = *interface.gfx(set);
            gfx_set_info &si = info.sets[set];
            si.rotate = rotate;
            if (gfx.owner_palette())
            {
                si.palette = gfx.owner_palette();
                si.color_count = gfx.color_count();
            }
            else
            {
                si.palette = first_palette;
                u32 const entries = first_palette ? first_palette->entries() : 0;
                u32 const granularity = gfx.color_stride();
                // Without a palette of its own, an element borrows the machine's first one, and
                // the colour codes are those that fit it: 256 entries at a stride of 16 give 16
                // codes. A stride of 0, or a palette smaller than one stride, yields a single code
                // instead of a division by zero or a count of 0.
                si.color_count = (granularity == 0 || entries < granularity) ? 1 : (entries / granularity);
            }
            info.setcount = set + 1;
        }
        m_gfxdev.push_back(info);
    }

    // A negative count is treated as no tilemaps, since the cast would otherwise turn it into an
    // enormous size.
    m_tilemaps.resize(std::size_t(std::max(machine.tilemap().count(), 0)));
    for (tilemap_view_info &tilemap : m_tilemaps)
        tilemap.rotate = rotate;
}

// Measures are taken anew each frame, so a change of font or window size takes effect at once.
// Text sizes are fractions of the container, whereas the target size is in pixels and is 0 by 0
// when there is no interface target, which the set and tilemap views treat as having no room.
gfx_viewer::frame_metrics gfx_viewer::metrics(zelk_ui_manager &mui, render_container &container) const
{
    frame_metrics m;
    m.ch = mui.get_line_height(1.0f);
    m.aspect = m_machine.render().ui_aspect(&container);
    m.cw = mui.get_font().char_width(m.ch, m.aspect, U'0');
    render_target *const target = m_machine.render().ui_target();
    m.target_width = target ? target->width() : 0;
    m.target_height = target ? target->height() : 0;
    return m;
}

// True only when a target has the pointer and the point maps into the container; otherwise callers
// must not use the coordinates.
bool gfx_viewer::mouse_position(render_container &container, float &x, float &y) const
{
    s32 mouse_x = -1;
    s32 mouse_y = -1;
    render_target *const target = m_machine.ui_input().find_mouse(&mouse_x, &mouse_y, nullptr);
    x = y = -1.0f;
    return target && target->map_point_container(mouse_x, mouse_y, container, x, y);
}

void gfx_viewer::draw_string(zelk_ui_manager &mui, render_container &container, frame_metrics const &m, float x,
                             float y, std::string_view text, rgb_t color) const
{
    render_font &font = mui.get_font();
    while (!text.empty())
    {
        char32_t ch = 0;
        int count = uchar_from_utf8(&ch, text);
        // A malformed byte is drawn as U+FFFD and skipped alone, so the loop always advances and
        // the text after it still appears.
        if (count <= 0)
        {
            ch = U'\ufffd';
            count = 1;
        }
        container.add_char(x, y, m.ch, m.aspect, color, font, ch);
        x += font.char_width(m.ch, m.aspect, ch);
        text.remove_prefix(std::size_t(count));
    }
}

void gfx_viewer::draw_title_box(zelk_ui_manager &mui, render_container &container, frame_metrics const &m,
                                std::string_view title, float x0, float y0, float x1, float y1) const
{
    float const title_width = mui.get_font().string_width(m.ch, m.aspect, title);
    // A box narrower than its title, as with a small image, is widened equally on both sides of
    // its own centre.
    if (x1 - x0 < title_width + m.cw)
    {
        float const center = (x0 + x1) * 0.5f;
        x0 = center - (title_width + m.cw) * 0.5f;
        x1 = center + (title_width + m.cw) * 0.5f;
    }
    mui.draw_outlined_box(container, x0, y0, x1, y1, mui.colors().gfxviewer_bg_color());
    // The title is centred on the container, not on the box, so callers must pass boxes that are
    // centred horizontally.
    draw_string(mui, container, m, 0.5f - title_width * 0.5f, y0 + m.ch * 0.5f, title, mui.colors().text_color());
}

// Writes hexadecimal column digits above the grid and the code of each row's first cell to its
// left. Both axes thin their labels out when the cells are smaller than the text.
void gfx_viewer::draw_grid_labels(zelk_ui_manager &mui, render_container &container, frame_metrics const &m,
                                  float boxleft, float boxtop, float cellleft, float celltop, float cellwidth,
                                  float cellheight, int columns, int rows, int offset, int total) const
{
    render_font &font = mui.get_font();
    rgb_t const white = rgb_t::white();

    // Columns left out between two labels. A digit 2.5 cells wide gives 2, so every third column
    // is labelled; a digit that fits gives 0.
    int const xskip = (m.cw > cellwidth && cellwidth > 0.0f) ? int(m.cw / cellwidth) : 0;
    for (int x = 0; x < columns; x += xskip + 1)
    {
        // Only the lowest hexadecimal digit is shown, so column 16 reads 0 again.
        char32_t const digit = U"0123456789ABCDEF"[x & 0xf];
        float const center = cellleft + (float(x) + 0.5f) * cellwidth;
        container.add_char(center - font.char_width(m.ch, m.aspect, digit) * 0.5f, boxtop + 2.0f * m.ch, m.ch, m.aspect,
                           white, font, digit);
        // With labels skipped, a dot marks the column each remaining digit belongs to; the line
        // starts and ends at one point.
        if (xskip)
            container.add_line(center, boxtop + 3.25f * m.ch, center, boxtop + 3.25f * m.ch, 0.002f, white,
                               ALPHA_BLEND);
    }

    int const yskip = (m.ch > cellheight && cellheight > 0.0f) ? int(m.ch / cellheight) : 0;
    for (int y = 0; y < rows; y += yskip + 1)
    {
        // Computed in 64 bits, so that adding a large offset and row cannot overflow before the
        // comparison with the total.
        long long const first = (long long)(offset) + (long long)(y)*columns;
        if (first >= total)
            break;
        std::string const label = util::string_format("%5X", u32(first));
        float const middle = celltop + (float(y) + 0.5f) * cellheight;
        float const width = font.string_width(m.ch, m.aspect, label);
        // Subtracting the width right-aligns the label 5.5 character widths into the box, just
        // short of the cells, which callers start at 6.
        draw_string(mui, container, m, boxleft + 5.5f * m.cw - width, middle - m.ch * 0.5f, label, white);
        if (yskip)
            container.add_line(boxleft + 5.75f * m.cw, middle, boxleft + 5.75f * m.cw, middle, 0.002f, white,
                               ALPHA_BLEND);
    }
}

bool gfx_viewer::shift_held() const
{
    input_manager &input = m_machine.input();
    return input.code_value(input.code_from_itemid(ITEM_ID_LSHIFT)) ||
           input.code_value(input.code_from_itemid(ITEM_ID_RSHIFT));
}

bool gfx_viewer::control_held() const
{
    input_manager &input = m_machine.input();
    return input.code_value(input.code_from_itemid(ITEM_ID_LCONTROL)) ||
           input.code_value(input.code_from_itemid(ITEM_ID_RCONTROL));
}

// Makes the bitmap and texture fit the requested size and format, doing nothing when they already
// do. Call it before testing m_dirty, because new storage marks itself dirty.
void gfx_viewer::prepare_bitmap(s32 width, s32 height, texture_format format)
{
    if (m_texture && m_bitmap.valid() && m_bitmap.width() == width && m_bitmap.height() == height &&
        m_texture_format == format)
        return;
    // The old texture goes first, as it was given the bitmap that is about to be resized.
    m_texture.reset();
    m_bitmap.resize(width, height);
    m_texture = ui::make_texture(m_machine.render());
    m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), format);
    m_texture_format = format;
    m_dirty = true;
}

// Keys common to the three views, called last by each. The result is what the handler returns for
// the frame: the cancel code to close, else uistate as 1 or 0.
u32 gfx_viewer::handle_common(bool uistate)
{
    ui_input_manager &input = m_machine.ui_input();
    if (input.pressed(IPT_UI_SELECT))
    {
        // The next view may have nothing to show; handle() skips over it in the following frame.
        // The dirty mark is needed because sets and tilemaps share one bitmap.
        m_mode = view((int(m_mode) + 1) % 3);
        m_dirty = true;
    }
    if (input.pressed(IPT_UI_PAUSE))
    {
        if (m_machine.paused())
            m_machine.resume();
        else
            m_machine.pause();
    }
    if (input.pressed(IPT_UI_CANCEL) || input.pressed(IPT_UI_SHOW_GFX))
    {
        // A false uistate makes closing resume the machine; a true one leaves it as it is. The
        // dirty mark ensures a fresh image when the inspector is opened again.
        if (!uistate)
            m_machine.resume();
        m_dirty = true;
        return zelk_ui_manager::HANDLER_CANCEL;
    }
    return uistate ? 1 : 0;
}

u32 gfx_viewer::handle(zelk_ui_manager &mui, render_container &container, bool uistate)
{
    // With nothing in any view the inspector closes at once. This test also guarantees that the
    // loop below ends.
    if (!m_palette.device && m_gfxdev.empty() && m_tilemaps.empty())
    {
        if (!uistate)
            m_machine.resume();
        m_dirty = true;
        return zelk_ui_manager::HANDLER_CANCEL;
    }

    // A running machine can change its graphics, colours and tilemaps between frames, so the image
    // is redrawn every time. While paused, the last one is reused until a key changes something.
    if (!m_machine.paused())
        m_dirty = true;

    // Moves on from empty views until one can draw. At least one can, so this takes no more than
    // three steps, and the mode stays on the view that was found.
    for (;;)
    {
        switch (m_mode)
        {
        case view::PALETTE:
            if (m_palette.device)
                return handle_palette(mui, container, uistate);
            m_mode = view::GFXSET;
            break;
        case view::GFXSET:
            if (!m_gfxdev.empty())
                return handle_gfxset(mui, container, uistate);
            m_mode = view::TILEMAP;
            break;
        case view::TILEMAP:
            if (!m_tilemaps.empty())
                return handle_tilemap(mui, container, uistate);
            m_mode = view::PALETTE;
            break;
        }
    }
}

// Shows the chosen palette as a square page of colour cells and names the entry under the pointer
// in the title. It uses neither the bitmap nor m_dirty, as every cell is its own quad.
u32 gfx_viewer::handle_palette(zelk_ui_manager &mui, render_container &container, bool uistate)
{
    frame_metrics const m = metrics(mui, container);
    device_palette_interface &palette = *m_palette.device;
    int const total = int(m_palette.indirect ? palette.indirect_entries() : palette.entries());
    int const columns = m_palette.columns;

    float const boxleft = m.cw * 0.5f;
    float const boxtop = m.ch * 0.5f;
    float const boxright = 1.0f - m.cw * 0.5f;
    float const boxbottom = 1.0f - m.ch * 0.5f;
    // The margin of six character widths holds the row labels, and the 3.5 lines above the cells
    // hold the title and the column digits.
    float const cellleft = boxleft + 6.0f * m.cw;
    float const cellright = boxright - 0.5f * m.cw;
    float const celltop = boxtop + 3.5f * m.ch;
    float const cellbottom = boxbottom - 0.5f * m.ch;
    float const cellwidth = (cellright - cellleft) / float(columns);
    float const cellheight = (cellbottom - celltop) / float(columns);

    // A device with indirect colours has two pages, told apart as "colors" and "pens"; one without
    // them needs no such word.
    std::string title = util::string_format(gfxview_text(m_palette.indirect               ? "[root%1$s] colors"
                                                         : palette.indirect_entries() > 0 ? "[root%1$s] pens"
                                                                                          : "[root%1$s]"),
                                            palette.device().tag());

    float mx = 0.0f;
    float my = 0.0f;
    if (mouse_position(container, mx, my) && mx >= cellleft && mx <= cellright && my >= celltop && my <= cellbottom)
    {
        // Dividing the distance from the grid's corner by the cell size gives column and row: at
        // offset 32 with 16 columns, column 3 of row 2 is entry 32 + 3 + 32 = 67. Cells past the
        // last entry are rejected below.
        long long const index = (long long)(m_palette.offset) + (long long)((mx - cellleft) / cellwidth) +
                                (long long)((my - celltop) / cellheight) * columns;
        if (index >= 0 && index < total)
        {
            u32 const entry = u32(index);
            if (m_palette.indirect)
            {
                rgb_t const color = palette.indirect_color(entry);
                if (entry < palette.indirect_pens().size())
                    title += util::string_format(
                        gfxview_text(" #%1$X \u2192 %2$X (A:%3$02X R:%4$02X G:%5$02X B:%6$02X)"), entry,
                        palette.pen_indirect(entry), color.a(), color.r(), color.g(), color.b());
                else
                    title += util::string_format(gfxview_text(" #%1$X (A:%2$02X R:%3$02X G:%4$02X B:%5$02X)"), entry,
                                                 color.a(), color.r(), color.g(), color.b());
            }
            else
            {
                rgb_t const color = palette.pen_color(entry);
                palette_device *const device = dynamic_cast<palette_device *>(&palette.device());
                if (device && device->basemem().base())
                {
                    u64 raw = device->basemem().entry_read(int(entry));
                    // When the palette's memory is split in two, the extended part supplies the
                    // upper bits: with one byte per entry, a base of 34 and an extension of 12
                    // (both hexadecimal) read as 1234.
                    if (device->extmem().base())
                        raw |= u64(device->extmem().entry_read(int(entry)))
                               << (8 * device->basemem().bytes_per_entry());
                    title += util::string_format(gfxview_text(" #%1$X = %2$X (A:%3$02X R:%4$02X G:%5$02X B:%6$02X)"),
                                                 entry, raw, color.a(), color.r(), color.g(), color.b());
                }
                else
                {
                    title += util::string_format(gfxview_text(" #%1$X (A:%2$02X R:%3$02X G:%4$02X B:%5$02X)"), entry,
                                                 color.a(), color.r(), color.g(), color.b());
                }
            }
        }
    }

    draw_title_box(mui, container, m, title, boxleft, boxtop, boxright, boxbottom);
    draw_grid_labels(mui, container, m, boxleft, boxtop, cellleft, celltop, cellwidth, cellheight, columns, columns,
                     m_palette.offset, total);

    for (int y = 0; y < columns; ++y)
    {
        for (int x = 0; x < columns; ++x)
        {
            long long const index = (long long)(m_palette.offset) + (long long)(y)*columns + x;
            // Ends only the inner loop; the rows after the last entry then stop at their first
            // cell.
            if (index >= total)
                break;
            rgb_t color = m_palette.indirect ? palette.indirect_color(u32(index)) : palette.pen_color(u32(index));
            // Forced opaque, because the quad is alpha blended and a translucent entry would
            // otherwise mix with the box behind it.
            color.set_a(0xff);
            float const x0 = cellleft + float(x) * cellwidth;
            float const y0 = celltop + float(y) * cellheight;
            container.add_quad(x0, y0, x0 + cellwidth, y0 + cellheight, color, nullptr, ALPHA_BLEND);
        }
    }

    handle_palette_keys();
    return handle_common(uistate);
}

// Changes the page size, the palette and the scroll position, in that order, so the final clamping
// works with the page and palette just chosen.
void gfx_viewer::handle_palette_keys()
{
    ui_input_manager &input = m_machine.ui_input();
    palette_view &pv = m_palette;

    if (input.pressed(IPT_UI_ZOOM_OUT))
        pv.columns = std::min(pv.columns * 2, 64);
    if (input.pressed(IPT_UI_ZOOM_IN))
        pv.columns = std::max(pv.columns / 2, 4);
    if (input.pressed(IPT_UI_ZOOM_DEFAULT))
        pv.columns = 16;

    // Walks the enumeration from the start to find a palette by position. The result is null past
    // the end, so callers check the index against 0 and pv.count before using the pointer.
    auto const nth_palette = [this](unsigned index) -> device_palette_interface *
    {
        unsigned i = 0;
        for (device_palette_interface &palette :
             device_interface_enumerator<device_palette_interface>(m_machine.root_device()))
            if (i++ == index)
                return &palette;
        return nullptr;
    };

    if (input.pressed(IPT_UI_PREV_GROUP))
    {
        // Going back visits the pages in the reverse of the forward order: from a device's colours
        // to its pens, then to the previous device's colours if it has any, otherwise to its pens.
        if (pv.indirect)
        {
            pv.indirect = false;
        }
        else if (pv.index > 0)
        {
            pv.device = nth_palette(--pv.index);
            pv.indirect = pv.device->indirect_entries() > 0;
        }
    }
    if (input.pressed(IPT_UI_NEXT_GROUP))
    {
        // Going forward shows a device's indirect colours after its pens, and only then moves to
        // the next device.
        if (!pv.indirect && pv.device->indirect_entries() > 0)
        {
            pv.indirect = true;
        }
        else if (pv.index + 1 < pv.count)
        {
            pv.device = nth_palette(++pv.index);
            pv.indirect = false;
        }
    }

    long long const total = pv.indirect ? pv.device->indirect_entries() : pv.device->entries();
    long long offset = pv.offset;
    if (input.pressed_repeat(IPT_UI_UP, 4))
        offset -= pv.columns;
    if (input.pressed_repeat(IPT_UI_DOWN, 4))
        offset += pv.columns;
    if (input.pressed_repeat(IPT_UI_PAGE_UP, 6))
        offset -= pv.columns * pv.columns;
    if (input.pressed_repeat(IPT_UI_PAGE_DOWN, 6))
        offset += pv.columns * pv.columns;
    if (input.pressed_repeat(IPT_UI_HOME, 4))
        offset = 0;
    if (input.pressed_repeat(IPT_UI_END, 4))
        offset = total;

    // The total rounded up to whole rows. For 1000 entries in 16 columns that is 1008, and a page
    // of 256 may start no later than 752.
    long long const last = pv.columns * ((total + pv.columns - 1) / pv.columns);
    if (offset + pv.columns * pv.columns > last)
        offset = last - pv.columns * pv.columns;
    // A palette smaller than a page makes the clamped offset negative, and it then starts at 0:
    // 100 entries give 112 - 256.
    pv.offset = int(std::max(offset, 0LL));
}

// Shows one graphics set as a grid of elements. It first fits columns, rows and scale to the
// target, then works out what the pointer is on, refreshes the bitmap if needed and draws it as
// one scaled quad.
u32 gfx_viewer::handle_gfxset(zelk_ui_manager &mui, render_container &container, bool uistate)
{
    frame_metrics const m = metrics(mui, container);
    gfx_device_info &info = m_gfxdev[m_gfx_device];
    gfx_element &gfx = *info.interface->gfx(int(m_gfx_set));
    gfx_set_info &set = info.sets[m_gfx_set];
    bool const swap = set.rotate & SWAP_XY;
    int const width = gfx.draw_width();
    int const height = gfx.draw_height();
    int const elements = int(gfx.element_count());

    // Each cell is one pixel larger than its element both ways, which leaves a gap between
    // neighbours. A quarter turn exchanges width and height.
    int const cellxpix = 1 + (swap ? height : width);
    int const cellypix = 1 + (swap ? width : height);
    // Pixels left for the image once the margins, labels and title have been taken off.
    float const fullwidth = (1.0f - 7.5f * m.cw) * float(m.target_width);
    float const fullheight = (1.0f - 5.0f * m.ch) * float(m.target_height);

    std::string title = util::string_format(gfxview_text("[root%1$s] %2$d/%3$d"), info.interface->device().tag(),
                                            int(m_gfx_set), info.setcount - 1);

    // Columns and pixel scale: the wanted columns, fewer while a cell would be under a quarter
    // pixel (or a whole number of pixels with integer scaling).
    int xcells = set.columns;
    float pixelscale = 0.0f;
    int ycells = 0;
    // Less than a pixel either way leaves no room for an image.
    bool room = fullwidth >= 1.0f && fullheight >= 1.0f;
    if (room)
    {
        if (xcells < 2)
        {
            xcells = std::max(xcells, 1);
            pixelscale = fullwidth / float(cellxpix * xcells);
        }
        else
        {
            // Drops columns until the scale is large enough. With 600 pixels, 9-pixel cells, 128
            // columns and integer scaling, the scale floors to 0 until 66 columns remain (594
            // pixels) and it reaches 1. Without integer scaling the 128 columns stay, at about
            // 0.52.
            for (;;)
            {
                pixelscale = fullwidth / float(cellxpix * xcells);
                if (set.integer_scale)
                    pixelscale = std::floor(pixelscale);
                if (pixelscale >= 0.25f)
                    break;
                if (--xcells <= 1)
                    break;
            }
        }
        // Integer scaling can run down to a single column with the scale still floored to 0. The
        // fractional scale replaces it, as the row count below divides by it.
        if (pixelscale == 0.0f)
            pixelscale = fullwidth / float(cellxpix * xcells);
        ycells = int(fullheight / (float(cellypix) * pixelscale));
        // Not even one row fits at this scale, so the height decides instead: the scale is set to
        // make one row fill it, and the columns are counted again. If that leaves none, there is
        // no room.
        if (ycells == 0)
        {
            ycells = 1;
            pixelscale = fullheight / float(cellypix);
            xcells = int(fullwidth / (pixelscale * float(cellxpix)));
        }
        room = xcells > 0;
    }
    // The fitted number becomes the set's own, so later frames and the zoom keys start from what
    // was actually shown.
    if (room)
        set.columns = u8(std::min(xcells, 255));

    if (!room)
    {
        title += util::string_format(gfxview_text(" %1$d\u00d7%2$d color %3$X/%4$X"), width, height, set.color,
                                     set.color_count);
        draw_title_box(mui, container, m, title, 0.5f - 3.25f * m.cw, 0.5f - 2.0f * m.ch, 0.5f + 3.25f * m.cw,
                       0.5f + 2.0f * m.ch);
        // The keys still work without an image, so the user can move on to another set. At least 1
        // column is passed because the scroll arithmetic divides by it.
        handle_gfxset_keys(std::max(xcells, 1), 1);
        return handle_common(uistate);
    }

    // Centred box: the image with 6.5 character widths and 4 lines of surroundings, converted from
    // target pixels to container fractions.
    float const imagewidth = std::min(pixelscale * float(xcells * cellxpix), fullwidth);
    float const imageheight = std::min(pixelscale * float(ycells * cellypix), fullheight);
    float const boxwidth = 6.5f * m.cw + imagewidth / float(m.target_width);
    float const boxheight = 4.0f * m.ch + imageheight / float(m.target_height);
    float const boxleft = 0.5f - boxwidth * 0.5f;
    float const boxtop = 0.5f - boxheight * 0.5f;
    float const cellleft = boxleft + 6.0f * m.cw;
    float const celltop = boxtop + 3.5f * m.ch;
    float const areawidth = imagewidth / float(m.target_width);
    float const areaheight = imageheight / float(m.target_height);
    float const cellwidth = areawidth / float(xcells);
    float const cellheight = areaheight / float(ycells);

    bool hovered = false;
    float mx = 0.0f;
    float my = 0.0f;
    if (mouse_position(container, mx, my) && mx >= cellleft && mx < cellleft + areawidth && my >= celltop &&
        my < celltop + areaheight)
    {
        long long const code = (long long)(set.offset) + (long long)((mx - cellleft) / cellwidth) +
                               (long long)((my - celltop) / cellheight) * xcells;
        // The position within the cell in unscaled pixels. The last column and row of a cell are
        // the gap, so hovering there names no element.
        int xpixel = int((mx - cellleft) / (cellwidth / float(cellxpix))) % cellxpix;
        int ypixel = int((my - celltop) / (cellheight / float(cellypix))) % cellypix;
        if (code >= 0 && code < elements && xpixel < cellxpix - 1 && ypixel < cellypix - 1)
        {
            // Undoes the drawing orientation to find the source pixel. The 2 covers the gap and
            // the zero base: in a 9-pixel cell, position 0 becomes 7. The flips come before the
            // swap because they act in screen directions, as in ui_gfx_draw_set().
            if (set.rotate & FLIP_X)
                xpixel = cellxpix - xpixel - 2;
            if (set.rotate & FLIP_Y)
                ypixel = cellypix - ypixel - 2;
            if (swap)
                std::swap(xpixel, ypixel);
            u8 const pixel = gfx.pixel_data(u32(code))[std::size_t(ypixel) * gfx.row_stride() + std::size_t(xpixel)];
            // The same sum that ui_gfx_draw_set() uses to choose the colour, so the pen shown is
            // the one drawn.
            u32 const pen = gfx.first_pen() + gfx.color_stride() * set.color + pixel;
            title += util::string_format(gfxview_text(" #%1$X:%2$X (%3$d %4$d) = %5$X"), u32(code), set.color, xpixel,
                                         ypixel, pen);
            hovered = true;
        }
    }
    if (!hovered)
        title += util::string_format(gfxview_text(" %1$d\u00d7%2$d color %3$X/%4$X"), width, height, set.color,
                                     set.color_count);

    draw_title_box(mui, container, m, title, boxleft, boxtop, boxleft + boxwidth, boxtop + boxheight);
    draw_grid_labels(mui, container, m, boxleft, boxtop, cellleft, celltop, cellwidth, cellheight, xcells, ycells,
                     set.offset, elements);

    // The bitmap is kept at one bitmap pixel per source pixel; the quad below does the scaling, so
    // a resized window needs a redraw only if the grid changes.
    prepare_bitmap(xcells * cellxpix, ycells * cellypix, TEXFORMAT_ARGB32);
    if (m_dirty)
    {
        ui_gfx_draw_set(m_bitmap, gfx, set.palette, set.color, set.rotate, xcells, ycells, set.offset);
        m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), TEXFORMAT_ARGB32);
        m_dirty = false;
    }
    // Blending lets the box show through gaps, unused cells and pens beyond the palette, all of
    // which are zero in the bitmap.
    container.add_quad(cellleft, celltop, cellleft + areawidth, celltop + areaheight, rgb_t::white(), m_texture.get(),
                       ALPHA_BLEND);

    handle_gfxset_keys(xcells, ycells);
    return handle_common(uistate);
}

// Takes the grid just drawn, so that scrolling moves by exactly the rows and pages on screen;
// xcells must be positive.
void gfx_viewer::handle_gfxset_keys(int xcells, int ycells)
{
    ui_input_manager &input = m_machine.ui_input();
    gfx_device_info &info = m_gfxdev[m_gfx_device];
    gfx_set_info &set = info.sets[m_gfx_set];

    if (input.pressed(IPT_UI_PREV_GROUP))
    {
        if (m_gfx_set > 0)
        {
            --m_gfx_set;
            m_dirty = true;
        }
        else if (m_gfx_device > 0)
        {
            --m_gfx_device;
            // Stepping back into the previous device lands on its last set, mirroring the forward
            // step to the next device's first. The subtraction cannot wrap, as listed devices have
            // at least one set.
            m_gfx_set = unsigned(m_gfxdev[m_gfx_device].setcount - 1);
            m_dirty = true;
        }
    }
    if (input.pressed(IPT_UI_NEXT_GROUP))
    {
        if (m_gfx_set + 1 < unsigned(info.setcount))
        {
            ++m_gfx_set;
            m_dirty = true;
        }
        else if (m_gfx_device + 1 < m_gfxdev.size())
        {
            ++m_gfx_device;
            m_gfx_set = 0;
            m_dirty = true;
        }
    }

    // Sampled with the zoom keys: holding Shift while zooming turns integer scaling on, and
    // zooming without it turns it off again.
    bool const shift = shift_held();
    // Zooming out means more columns and so smaller cells, up to 128; zooming in stops at 2
    // columns.
    if (input.pressed(IPT_UI_ZOOM_OUT) && xcells < 128)
    {
        set.columns = u8(std::min(xcells + 1, 255));
        set.integer_scale = shift;
        m_dirty = true;
    }
    if (input.pressed(IPT_UI_ZOOM_IN) && xcells > 2)
    {
        set.columns = u8(xcells - 1);
        set.integer_scale = shift;
        m_dirty = true;
    }
    if (input.pressed(IPT_UI_ZOOM_DEFAULT) && (xcells != 16 || set.integer_scale != shift))
    {
        set.columns = 16;
        set.integer_scale = shift;
        m_dirty = true;
    }
    if (input.pressed(IPT_UI_ROTATE))
    {
        // A clockwise quarter turn, running 0, 5, 3, 6 and back to 0. The mask alternates because
        // the flips are in screen directions, which a swapped orientation exchanges.
        set.rotate ^= (set.rotate & SWAP_XY) ? 6 : 5;
        m_dirty = true;
    }

    gfx_element &gfx = *info.interface->gfx(int(m_gfx_set));
    long long const elements = gfx.element_count();
    long long offset = set.offset;
    if (input.pressed_repeat(IPT_UI_UP, 4))
        offset -= xcells;
    if (input.pressed_repeat(IPT_UI_DOWN, 4))
        offset += xcells;
    if (input.pressed_repeat(IPT_UI_PAGE_UP, 6))
        offset -= (long long)(xcells)*ycells;
    if (input.pressed_repeat(IPT_UI_PAGE_DOWN, 6))
        offset += (long long)(xcells)*ycells;
    if (input.pressed_repeat(IPT_UI_HOME, 4))
        offset = 0;
    if (input.pressed_repeat(IPT_UI_END, 4))
        offset = elements;
    // Colour codes wrap at both ends: with 16 codes, left from 0 gives 15 and right from 15 gives
    // 0. A count of 0 is excluded, as subtracting 1 from it would wrap to a huge code.
    if (set.color_count > 0)
    {
        if (input.pressed_repeat(IPT_UI_LEFT, 4))
        {
            set.color = (set.color == 0) ? (set.color_count - 1) : (set.color - 1);
            m_dirty = true;
        }
        if (input.pressed_repeat(IPT_UI_RIGHT, 4))
        {
            set.color = (set.color + 1 >= set.color_count) ? 0 : (set.color + 1);
            m_dirty = true;
        }
    }

    // The element count rounded up to whole rows, which lets a partly filled last row be reached.
    // With 1000 elements in 16 columns and 8 rows that is 1008, so the furthest offset is 880;
    // when everything fits on one page the result is negative and becomes 0.
    long long const last = xcells * ((elements + xcells - 1) / xcells);
    if (offset + (long long)(xcells)*ycells > last)
        offset = last - (long long)(xcells)*ycells;
    offset = std::max(offset, 0LL);
    // Compared after clamping, so holding a scroll key at either end causes no redraw.
    if (offset != set.offset)
    {
        set.offset = int(offset);
        m_dirty = true;
    }
}

// Shows one tilemap, scrolled, scaled and turned. The bitmap holds the visible part in the
// tilemap's own orientation, and the quad applies both rotation and scale.
u32 gfx_viewer::handle_tilemap(zelk_ui_manager &mui, render_container &container, bool uistate)
{
    frame_metrics const m = metrics(mui, container);
    tilemap_t &tilemap = *m_machine.tilemap().find(int(m_tilemap));
    tilemap_view_info &info = m_tilemaps[m_tilemap];
    bool const swap = info.rotate & SWAP_XY;
    // The size as seen on screen, with the sides exchanged by a quarter turn.
    u32 const mapwidth = swap ? tilemap.height() : tilemap.width();
    u32 const mapheight = swap ? tilemap.width() : tilemap.height();

    int const availwidth = int((1.0f - 2.0f * m.cw) * float(m.target_width));
    int const availheight = int((1.0f - 3.5f * m.ch) * float(m.target_height));

    double pixelscale;
    if (info.auto_zoom)
    {
        // The largest whole factor at which both sides fit, but at least 1. A 512 by 256 map in
        // 1200 by 680 pixels gives 2 both ways; a map larger than the area stays at 1 and is cut
        // off, to be scrolled.
        long long const byheight = mapheight ? availheight / (long long)(mapheight) : 1;
        long long const bywidth = mapwidth ? availwidth / (long long)(mapwidth) : 1;
        pixelscale = double(std::max(1LL, std::min(byheight, bywidth)));
    }
    else
    {
        pixelscale = info.zoom_frac ? (1.0 / double(info.zoom)) : double(info.zoom);
    }

    std::string title =
        (info.flags == ALL_CATEGORIES)
            ? util::string_format(gfxview_text("Tilemap %1$d/%2$d "), int(m_tilemap) + 1, int(m_tilemaps.size()))
            : util::string_format(gfxview_text("Tilemap %1$d/%2$d category %3$u"), int(m_tilemap) + 1,
                                  int(m_tilemaps.size()), info.flags);

    // An empty tilemap, or a target too small for the margins, gets only a title box; the keys
    // still run, so another tilemap can be chosen.
    bool const room = availwidth > 0 && availheight > 0 && mapwidth > 0 && mapheight > 0;
    if (!room)
    {
        title += util::string_format(gfxview_text(" %1$d\u00d7%2$d origin (%3$d %4$d)"), tilemap.width(),
                                     tilemap.height(), info.xoffs, info.yoffs);
        draw_title_box(mui, container, m, title, 0.5f - m.cw, 0.5f - 2.0f * m.ch, 0.5f + m.cw, 0.5f + 0.5f * m.ch);
        handle_tilemap_keys(pixelscale);
        return handle_common(uistate);
    }

    // Size in target pixels, cut to the available area when the scaled map is larger.
    int const imagewidth = int(std::min<double>(std::round(double(mapwidth) * pixelscale), double(availwidth)));
    int const imageheight = int(std::min<double>(std::round(double(mapheight) * pixelscale), double(availheight)));
    float const availwfrac = float(availwidth) / float(m.target_width);
    float const availhfrac = float(availheight) / float(m.target_height);
    float const imagewfrac = float(imagewidth) / float(m.target_width);
    float const imagehfrac = float(imageheight) / float(m.target_height);
    // Centres the image in the area inside the margins, which also keeps the box centred as
    // draw_title_box() expects.
    float const imageleft = m.cw + (availwfrac - imagewfrac) * 0.5f;
    float const imagetop = 2.5f * m.ch + (availhfrac - imagehfrac) * 0.5f;

    bool hovered = false;
    float mx = 0.0f;
    float my = 0.0f;
    if (mouse_position(container, mx, my) && mx >= imageleft && mx <= imageleft + imagewfrac && my >= imagetop &&
        my <= imagetop + imagehfrac)
    {
        int const px = int((mx - imageleft) * float(m.target_width));
        int const py = int((my - imagetop) * float(m.target_height));
        int x;
        int y;
        // Turns the pointer position back into the tilemap's directions. Under a swap, the map's x
        // runs down the screen and is reversed by the vertical flip, while its y runs across and
        // is reversed by the horizontal one.
        if (!swap)
        {
            x = (info.rotate & FLIP_X) ? (imagewidth - px - 1) : px;
            y = (info.rotate & FLIP_Y) ? (imageheight - py - 1) : py;
        }
        else
        {
            x = (info.rotate & FLIP_Y) ? (imageheight - py - 1) : py;
            y = (info.rotate & FLIP_X) ? (imagewidth - px - 1) : px;
        }
        x = int(std::lround(double(x) / pixelscale));
        y = int(std::lround(double(y) / pixelscale));
        if (tilemap.tile_width() && tilemap.tile_height() && tilemap.cols() && tilemap.rows())
        {
            // The scroll offset is added before dividing, and the remainder wraps round the map's
            // edge: with 8-pixel tiles and 64 columns, pixel 520 is tile 65 and hence column 1.
            // The test above keeps all four divisors from being 0.
            u32 const col = u32(std::max(x + info.xoffs, 0)) / tilemap.tile_width() % tilemap.cols();
            u32 const row = u32(std::max(y + info.yoffs, 0)) / tilemap.tile_height() % tilemap.rows();
            u8 gfxnum = 0;
            u32 code = 0;
            u32 color = 0;
            tilemap.get_info_debug(col, row, gfxnum, code, color);
            title += util::string_format(gfxview_text(" (%1$u %2$u) = GFX%3$u #%4$X:%5$X"), col * tilemap.tile_width(),
                                         row * tilemap.tile_height(), u32(gfxnum), code, color);
            hovered = true;
        }
    }
    if (!hovered)
        title += util::string_format(gfxview_text(" %1$d\u00d7%2$d origin (%3$d %4$d)"), tilemap.width(),
                                     tilemap.height(), info.xoffs, info.yoffs);

    draw_title_box(mui, container, m, title, imageleft - 0.5f * m.cw, imagetop - 2.0f * m.ch,
                   imageleft + imagewfrac + 0.5f * m.cw, imagetop + imagehfrac + 0.5f * m.ch);

    // The visible part in unscaled map pixels: an image 1200 wide at scale 2 needs 600. The sides
    // are exchanged back under a swap, as the bitmap is not rotated.
    s32 bitmapwidth = s32(std::lround(double(imagewidth) / pixelscale));
    s32 bitmapheight = s32(std::lround(double(imageheight) / pixelscale));
    if (swap)
        std::swap(bitmapwidth, bitmapheight);
    // Rounding must not yield an empty bitmap or one larger than the map.
    bitmapwidth = std::clamp<s32>(bitmapwidth, 1, s32(tilemap.width()));
    bitmapheight = std::clamp<s32>(bitmapheight, 1, s32(tilemap.height()));
    prepare_bitmap(bitmapwidth, bitmapheight, TEXFORMAT_RGB32);
    if (m_dirty)
    {
        m_bitmap.fill(0);
        // A machine without a screen still has its tilemaps drawn, through the overload that takes
        // none.
        screen_device *const screen = screen_device_enumerator(m_machine.root_device()).first();
        if (screen)
            tilemap.draw_debug(*screen, m_bitmap, u32(info.xoffs), u32(info.yoffs), info.flags);
        else
            tilemap.draw_debug(m_bitmap, u32(info.xoffs), u32(info.yoffs), info.flags);
        m_texture->set_bitmap(m_bitmap, m_bitmap.cliprect(), TEXFORMAT_RGB32);
        m_dirty = false;
    }
    // The rotation is left to the quad's texture orientation, unlike the set view, whose pixels
    // are written already turned.
    container.add_quad(imageleft, imagetop, imageleft + imagewfrac, imagetop + imagehfrac, rgb_t::white(),
                       m_texture.get(), ALPHA_BLEND | PRIMFLAG_TEXORIENT(info.rotate));

    handle_tilemap_keys(pixelscale);
    return handle_common(uistate);
}

// Applies the tilemap keys and sets m_dirty if the tilemap or one of its settings changed. The
// scale last drawn is passed in so that manual zoom can continue from the automatic one.
void gfx_viewer::handle_tilemap_keys(double pixelscale)
{
    ui_input_manager &input = m_machine.ui_input();
    unsigned const previous = m_tilemap;
    if (input.pressed(IPT_UI_PREV_GROUP) && m_tilemap > 0)
        --m_tilemap;
    if (input.pressed(IPT_UI_NEXT_GROUP) && m_tilemap + 1 < m_tilemaps.size())
        ++m_tilemap;
    // Bound after the tilemap may have changed, so the keys below and the comparison at the end
    // concern the newly chosen one.
    tilemap_view_info &info = m_tilemaps[m_tilemap];
    tilemap_view_info const before = info;

    // Holds info by reference and so reports the zoom as it is when called, after the change.
    auto const popup_zoom = [this, &info]
    {
        m_machine.popup_message(
            util::string_format(gfxview_text(info.zoom_frac ? "Zoom = 1/%1$d" : "Zoom = %1$d"), info.zoom));
    };

    if (input.pressed(IPT_UI_ZOOM_OUT))
    {
        if (info.auto_zoom)
        {
            // Leaving automatic zoom starts from the scale on screen: 3 becomes 2, while 1 becomes
            // one half. After that, manual steps go down to 1 and then through the fractions to
            // 1/8.
            long const scale = std::lround(pixelscale);
            if (scale <= 1)
            {
                info.zoom = 2;
                info.zoom_frac = true;
            }
            else
            {
                info.zoom = unsigned(scale - 1);
                info.zoom_frac = false;
            }
            info.auto_zoom = false;
        }
        else if (info.zoom_frac)
        {
            if (info.zoom < 8)
                ++info.zoom;
        }
        else if (info.zoom == 1)
        {
            info.zoom = 2;
            info.zoom_frac = true;
        }
        else
        {
            --info.zoom;
        }
        popup_zoom();
    }
    if (input.pressed(IPT_UI_ZOOM_IN))
    {
        if (info.auto_zoom)
        {
            // One step above the scale on screen, with 8 as the ceiling for zooming in.
            info.zoom = unsigned(std::min(std::lround(pixelscale) + 1, 8L));
            info.zoom_frac = false;
            info.auto_zoom = false;
        }
        else if (info.zoom_frac)
        {
            // The way back up from the fractions: one half is followed by 1, not by 1/1 as a
            // fraction, so that a zoom of 1 has a single form.
            if (info.zoom <= 2)
            {
                info.zoom = 1;
                info.zoom_frac = false;
            }
            else
            {
                --info.zoom;
            }
        }
        else if (info.zoom < 8)
        {
            ++info.zoom;
        }
        popup_zoom();
    }
    if (input.pressed(IPT_UI_ZOOM_DEFAULT) && !info.auto_zoom)
    {
        info.auto_zoom = true;
        m_machine.popup_message(std::string(gfxview_text("Expand to fit")));
    }
    if (input.pressed(IPT_UI_ROTATE))
        info.rotate ^= (info.rotate & SWAP_XY) ? 6 : 5;
    if (input.pressed(IPT_UI_HOME))
        info.xoffs = info.yoffs = 0;
    // The categories form a line without wrapping: all, then 0 to 15. Page up moves towards "all"
    // and stops there; page down stops at 15.
    if (input.pressed(IPT_UI_PAGE_UP) && info.flags != ALL_CATEGORIES)
    {
        if (info.flags > 0)
        {
            --info.flags;
            m_machine.popup_message(util::string_format(gfxview_text("Category %1$d"), int(info.flags)));
        }
        else
        {
            info.flags = ALL_CATEGORIES;
            m_machine.popup_message(std::string(gfxview_text("All categories")));
        }
    }
    if (input.pressed(IPT_UI_PAGE_DOWN) && (info.flags == ALL_CATEGORIES || info.flags < 15))
    {
        info.flags = (info.flags == ALL_CATEGORIES) ? 0 : (info.flags + 1);
        m_machine.popup_message(util::string_format(gfxview_text("Category %1$d"), int(info.flags)));
    }

    // Pixels per key press; Control takes precedence when Shift is held as well.
    int const step = control_held() ? 64 : shift_held() ? 1 : 8;
    bool const swap = info.rotate & SWAP_XY;
    // Makes the arrows follow the screen and not the map. At rotation 5 the vertical keys move
    // xoffs, and left adds to yoffs, because the map's y axis then runs from right to left.
    int const vertical = (info.rotate & FLIP_Y) ? -step : step;
    int const horizontal = (info.rotate & FLIP_X) ? -step : step;
    int &vertical_offset = swap ? info.xoffs : info.yoffs;
    int &horizontal_offset = swap ? info.yoffs : info.xoffs;
    if (input.pressed_repeat(IPT_UI_UP, 4))
        vertical_offset -= vertical;
    if (input.pressed_repeat(IPT_UI_DOWN, 4))
        vertical_offset += vertical;
    if (input.pressed_repeat(IPT_UI_LEFT, 6))
        horizontal_offset -= horizontal;
    if (input.pressed_repeat(IPT_UI_RIGHT, 6))
        horizontal_offset += horizontal;

    tilemap_t &tilemap = *m_machine.tilemap().find(int(m_tilemap));
    long long const width = tilemap.width();
    long long const height = tilemap.height();
    // Brings the offset into 0 to width - 1 even when negative, as the remainder keeps the sign:
    // -8 in a map 512 wide becomes 504. An empty map is skipped to avoid dividing by 0.
    if (width > 0)
        info.xoffs = int(((info.xoffs % width) + width) % width);
    if (height > 0)
        info.yoffs = int(((info.yoffs % height) + height) % height);

    // Compares the final state with the one on entry, so keys that had no effect, or offsets that
    // wrapped back to the same place, cost no redraw.
    if (m_tilemap != previous || !(info == before))
        m_dirty = true;
}

} // namespace

// Draws a page of elements, starting at the offset, into the bitmap in the given orientation. The
// bitmap must already hold xcells by ycells cells, each one pixel larger than the turned element;
// a null palette leaves it entirely clear.
void ui_gfx_draw_set(bitmap_rgb32 &bitmap, gfx_element &gfx, device_palette_interface const *palette, unsigned color,
                     u8 rotate, int xcells, int ycells, int offset)
{
    bitmap.fill(0);

    // The colours of this colour code for every pixel value; pens past the palette stay clear.
    std::array<u32, 256> colors{};
    u32 const entries = palette ? palette->entries() : 0;
    // Pixels are bytes, so a table of 256 colours covers every value and spares a palette lookup
    // per pixel. Real pens are forced opaque, which sets them apart from the zero of clear ones.
    u32 const base = gfx.first_pen() + gfx.color_stride() * color;
    for (u32 value = 0; value < colors.size(); ++value)
        colors[value] = (base + value < entries) ? (u32(palette->pen_color(base + value)) | 0xff000000u) : 0u;

    int const width = gfx.draw_width();
    int const height = gfx.draw_height();
    bool const flipx = rotate & FLIP_X;
    bool const flipy = rotate & FLIP_Y;
    bool const swap = rotate & SWAP_XY;
    int const cellxpix = 1 + (swap ? height : width);
    int const cellypix = 1 + (swap ? width : height);
    std::ptrdiff_t const stride = std::ptrdiff_t(gfx.row_stride());
    // The source step across and down a cell, and its first pixel, for the orientation.
    std::ptrdiff_t const xstep = swap ? (flipx ? -stride : stride) : (flipx ? -1 : 1);
    // For a clockwise turn (5), drawing starts at the source's bottom left, moves up a row for
    // each pixel across and one to the right for each pixel down. Source pixels are thus read
    // directly in screen order, with no turned copy.
    std::ptrdiff_t const ystep = swap ? (flipy ? -1 : 1) : (flipy ? -stride : stride);
    std::ptrdiff_t const first = (swap ? ((flipx ? height - 1 : 0) * stride + (flipy ? width - 1 : 0))
                                       : ((flipy ? height - 1 : 0) * stride + (flipx ? width - 1 : 0)));
    // Leaves out the gap, which keeps the zero from the fill above.
    int const drawn_x = cellxpix - 1;
    int const drawn_y = cellypix - 1;
    u32 const elements = gfx.element_count();

    for (int y = 0; y < ycells; ++y)
    {
        long long const rowcode = (long long)(offset) + (long long)(y)*xcells;
        // Past the last element the remaining rows stay clear; the inner test does the same for
        // the rest of a partly filled row.
        if (rowcode >= elements)
            break;
        for (int x = 0; x < xcells; ++x)
        {
            long long const code = rowcode + x;
            if (code >= elements)
                break;
            u8 const *const source = gfx.pixel_data(u32(code)) + first;
            for (int py = 0; py < drawn_y; ++py)
            {
                u32 *const dest = &bitmap.pix(y * cellypix + py, x * cellxpix)[0];
                u8 const *src = source + py * ystep;
                for (int px = 0; px < drawn_x; ++px, src += xstep)
                    dest[px] = colors[*src];
            }
        }
    }
}

// Entry point, run for each frame the inspector is open. The viewer comes from the interface's
// session data, so its state outlasts the call and carries over to the next frame.
u32 ui_gfx_ui_handler(render_container &container, zelk_ui_manager &mui, bool uistate)
{
    gfx_viewer &viewer = mui.get_session_data<gfx_viewer, gfx_viewer>(mui.machine());
    return viewer.handle(mui, container, uistate);
}
