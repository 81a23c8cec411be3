/*
 * Turns emulated screens, artwork and the interface into lists of quads and lines for drawing, and
 * maps pointer positions back to containers and inputs. The manager owns targets, containers and
 * pooled textures. Containers collect items; a target sizes its current view, walks the view's
 * items in get_primitives and asks textures for scaled pixels. Lists refer to bitmaps they do not
 * own, so a texture calls invalidate_all before it lets go of one. A change of view, toggles or
 * zoom must pass through recompute_current before bounds are read. Saved settings find targets and
 * screens by index.
 */
#include "render.h"

#include "rendutil.h"
#include "rendfont.h"

#include "emu/config.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/screen.h"
#include "emu/uimain.h"

#include "lib/util/corestr.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

//**************************************************************************
//  render_texture
//**************************************************************************

render_texture::~render_texture()
{
    // Primitive lists may still point at the bitmaps, so they are told before the scaled copies
    // die with the texture.
    release();
}

void render_texture::reset(render_manager &manager, texture_scaler_func scaler, void *param) noexcept
{
    m_manager = &manager;
    // Without a scaler the fields stay as they are; release has already cleared them on a pooled
    // texture.
    if (scaler)
    {
        m_scaler = scaler;
        m_param = param;
    }
    // The last identity is kept so that the next get_scaled can report it, and the id stays at the
    // unset value until the manager assigns a new one.
    m_old_id = m_id;
    m_id = ~u64(0);
}

void render_texture::invalidate(void const *refptr) const
{
    // A texture that was never handed out has no manager, and no list can know it.
    if (m_manager)
        m_manager->invalidate_all(refptr);
}

void render_texture::drop_scaled() noexcept
{
    for (scaled_texture &scaled : m_scaled)
    {
        if (scaled.bitmap)
        {
            // Invalidated while the bitmap still exists; after reset a list would hold a pointer
            // to freed pixels.
            invalidate(scaled.bitmap.get());
            scaled.bitmap.reset();
        }
        // A cleared entry matches no request, and sequence 0 makes it the first choice when
        // get_scaled needs a slot.
        scaled.width = scaled.height = 0;
        scaled.seqid = 0;
    }
}

void render_texture::release() noexcept
{
    // The serial goes out with the texture information, so a consumer can tell that the content
    // has changed hands.
    ++m_serial;
    drop_scaled();
    if (m_bitmap)
        invalidate(m_bitmap);
    // The source bitmap belongs to the caller and is just forgotten. The empty rectangle that
    // follows has a width of -1 + 1 - 0 = 0.
    m_bitmap = nullptr;
    m_sbounds = rectangle(0, -1, 0, -1);
    m_format = TEXFORMAT_ARGB32;
    m_curseq = 0;
    // A pooled texture comes back unscaled unless its next owner asks for a scaler.
    m_scaler = nullptr;
    m_param = nullptr;
}

void render_texture::set_bitmap(bitmap_t &bitmap, rectangle const &sbounds, texture_format format)
{
    // Scalers work on 32-bit pixels, and get_scaled wraps the source as such without looking at
    // its format.
    assert(!m_scaler || bitmap.bpp() == 32);
    // Setting the same bitmap again leaves the lists alone, since their pointers remain good.
    if (m_bitmap && m_bitmap != &bitmap)
        invalidate(m_bitmap);
    m_bitmap = &bitmap;
    m_sbounds = sbounds;
    m_format = format;
    // Done for the same bitmap too: its pixels may have changed, and scaled copies of the old ones
    // must not be served again.
    ++m_serial;
    drop_scaled();
}

void render_texture::hq_scale(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param)
{
    (void)param;
    // The requested area is limited to the source, so the resampler does not read beyond it. When
    // nothing is left, the destination is filled with 0 so that it does not keep unset pixels.
    rectangle const area = sbounds & source.cliprect();
    if (!source.valid() || area.empty())
    {
        dest.fill(0);
        return;
    }
    render_color const color{1.0f, 1.0f, 1.0f, 1.0f};
    bitmap_argb32 sourcesub(source, area);
    render_resample_argb_bitmap_hq(dest, sourcesub, color);
}

// Fills texinfo in one of three ways: straight from the source, from a cached copy of the wanted
// size, or from a new copy made by the scaler. In each case the bitmap is entered in primlist,
// which is how invalidate_all later finds the lists that use it.
void render_texture::get_scaled(u32 dwidth, u32 dheight, render_texinfo &texinfo, render_primitive_list &primlist,
                                u32 flags)
{
    (void)flags;
    // The bounds are inclusive: 0 to 319 is 320 pixels.
    s32 const swidth = m_sbounds.max_x + 1 - m_sbounds.min_x;
    s32 const sheight = m_sbounds.max_y + 1 - m_sbounds.min_y;

    texinfo.unique_id = m_id;
    texinfo.old_id = m_old_id;
    texinfo.serial = m_serial;
    // The old id is reported once, to the first request after a change of id.
    if (m_old_id != ~u64(0))
        m_old_id = ~u64(0);

    if (m_scaler)
    {
        // A quad may collapse to nothing, but a bitmap without extent cannot be made or matched in
        // the cache.
        dwidth = std::max<u32>(dwidth, 1);
        dheight = std::max<u32>(dheight, 1);
    }

    // The source itself: no scaler, or a scaled texture asked for its exact size.
    if (!m_scaler || (m_bitmap && dwidth == u32(swidth) && dheight == u32(sheight)))
    {
        // Without a bitmap texinfo gets the ids and the serial, and its remaining fields stay as
        // the caller had them.
        if (!m_bitmap)
            return;
        primlist.add_reference(m_bitmap);
        // A byte offset to the first pixel of the bounds. For 320 pixels per row, min_y 2, min_x 8
        // and 16 bits per pixel it is (640 + 8) * 16 / 8 = 1296.
        std::ptrdiff_t const offset =
            (std::ptrdiff_t(m_bitmap->rowpixels()) * m_sbounds.min_y + m_sbounds.min_x) * m_bitmap->bpp() / 8;
        texinfo.base = m_bitmap->valid() ? static_cast<u8 *>(m_bitmap->raw_base()) + offset : nullptr;
        texinfo.rowpixels = u32(m_bitmap->rowpixels());
        texinfo.width = u32(swidth);
        texinfo.height = u32(sheight);
        // The source can be redrawn between frames without notice, so a direct reference gets a
        // new sequence number on every request and does not pass for unchanged.
        texinfo.seqid = ++m_curseq;
        return;
    }

    // A cached copy of that size, unchanged.
    scaled_texture *scaled = nullptr;
    for (scaled_texture &entry : m_scaled)
    {
        if (entry.width == dwidth && entry.height == dheight && entry.bitmap)
        {
            scaled = &entry;
            break;
        }
    }

    if (!scaled)
    {
        // The oldest copy this list does not use; empty entries have seqid 0 and go first.
        for (scaled_texture &entry : m_scaled)
        {
            // A copy that this list already uses must stay, because an earlier quad of the frame
            // points at its pixels. Copies used by other lists may go; those lists are invalidated
            // below.
            if ((!scaled || entry.seqid < scaled->seqid) && !primlist.has_reference(entry.bitmap.get()))
                scaled = &entry;
        }
        if (!scaled)
            throw emu_fatalerror("render_texture::get_scaled: Too many live texture instances!");

        if (scaled->bitmap)
        {
            // The lists that show the old copy are emptied before its pixels are freed.
            invalidate(scaled->bitmap.get());
            scaled->bitmap.reset();
        }
        scaled->width = scaled->height = 0;

        auto copy = std::make_unique<bitmap_argb32>(s32(dwidth), s32(dheight));
        if (!copy->valid())
        {
            // Bitmaps never throw: a copy that cannot be made leaves the quad untextured.
            scaled->seqid = 0;
            return;
        }
        scaled->bitmap = std::move(copy);
        scaled->width = dwidth;
        scaled->height = dheight;
        // Numbered once, when it is made. Later hits report the same number, which tells a
        // consumer that the pixels have not changed.
        scaled->seqid = ++m_curseq;

        // The scaler sees the source as 32-bit pixels; there is none without a bitmap.
        bitmap_argb32 source;
        if (m_bitmap)
            source.wrap(static_cast<u32 *>(m_bitmap->raw_base()), m_bitmap->width(), m_bitmap->height(),
                        m_bitmap->rowpixels());
        // With no bitmap the scaler gets an empty source; hq_scale and overlay_scale both test for
        // that.
        m_scaler(*scaled->bitmap, source, m_sbounds, m_param);
    }

    primlist.add_reference(scaled->bitmap.get());
    texinfo.base = scaled->bitmap->raw_base();
    texinfo.rowpixels = u32(scaled->bitmap->rowpixels());
    texinfo.width = dwidth;
    texinfo.height = dheight;
    texinfo.seqid = scaled->seqid;
}

// A null result means that the pixels need no lookup. Palette textures cannot do without one,
// while direct formats get a table just when brightness, contrast or gamma differ from neutral.
// length is written on the paths that reach bcg_lookup_table.
rgb_t const *render_texture::get_adjusted_palette(render_container &container, u32 &length)
{
    switch (m_format)
    {
    case TEXFORMAT_PALETTE16:
        assert(m_bitmap && m_bitmap->palette());
        if (!m_bitmap || !m_bitmap->palette())
            return nullptr;
        return container.bcg_lookup_table(m_format, length, m_bitmap->palette());

    case TEXFORMAT_RGB32:
    case TEXFORMAT_ARGB32:
    case TEXFORMAT_YUY16:
        if (container.is_bcg_identity())
            return nullptr;
        return container.bcg_lookup_table(m_format, length);

    default:
        return nullptr;
    }
}

//**************************************************************************
//  render_container
//**************************************************************************

render_container::render_container(render_manager &manager, screen_device *screen)
    : m_manager(manager), m_screen(screen)
{
    // A screen's container starts from the orientation of the screen and the global colour
    // options. The interface container has no screen and keeps the member defaults.
    if (screen)
    {
        emu_options &options = manager.machine().options();
        m_user.orientation = int(screen->orientation());
        m_user.brightness = options.float_value("brightness");
        m_user.contrast = options.float_value("contrast");
        m_user.gamma = options.float_value("gamma");
    }
    // Must follow the settings, from which the tables are computed.
    recompute_lookups();
}

render_container::~render_container()
{
    // Items go back to the pool first, then the overlay texture goes back to the manager, which
    // therefore has to outlive its containers.
    empty();
    m_manager.texture_free(m_overlay_texture);
    m_overlay_texture = nullptr;
    // The lookups, the palette client and the pooled items go with the members, in that order.
}

// Takes a recycled item when there is one. Such an item still carries its last use, so each of its
// fields is written here before it joins the list, and the callers below then change the ones they
// need.
render_container::item &render_container::add_generic(u8 type, float x0, float y0, float x1, float y1, rgb_t argb)
{
    item *result = m_free_items.detach_head();
    if (!result)
        result = new item;
    result->m_type = type;
    result->m_bounds = {x0, y0, x1, y1};
    result->m_color = render_color::from_rgb(argb);
    result->m_flags = 0;
    result->m_internal = 0;
    result->m_width = 0.0f;
    result->m_texture = nullptr;
    return m_items.append(*result);
}

render_container::item &render_container::add_line(float x0, float y0, float x1, float y1, float width, rgb_t argb,
                                                   u32 flags)
{
    item &result = add_generic(CONTAINER_ITEM_LINE, x0, y0, x1, y1, argb);
    // The width is in container units; add_container_primitives multiplies it by the smaller of
    // the two axis scales.
    result.m_width = width;
    result.m_flags = flags;
    return result;
}

render_container::item &render_container::add_quad(float x0, float y0, float x1, float y1, rgb_t argb,
                                                   render_texture *texture, u32 flags)
{
    item &result = add_generic(CONTAINER_ITEM_QUAD, x0, y0, x1, y1, argb);
    result.m_texture = texture;
    result.m_flags = flags;
    return result;
}

render_container::item &render_container::add_char(float x0, float y0, float height, float aspect, rgb_t argb,
                                                   render_font &font, char32_t ch)
{
    // The box starts without extent at the pen position, and the font sets it to the place of the
    // glyph.
    render_bounds bounds{x0, y0, x0, y0};
    render_texture *const texture = font.get_char_texture_and_bounds(height, aspect, ch, bounds);
    item &result = add_quad(bounds.x0, bounds.y0, bounds.x1, bounds.y1, argb, texture,
                            PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA) | PRIMFLAG_PACKABLE);
    // Marks the quad so that add_container_primitives rounds its size apart from its position.
    result.m_internal = INTERNAL_FLAG_CHAR;
    return result;
}

void render_container::set_user_settings(user_settings const &settings)
{
    m_user = settings;
    // Both lookups depend on the settings, so they are rebuilt with each change. Callers that
    // change several settings do better to set them in one call.
    recompute_lookups();
}

void render_container::set_overlay(bitmap_argb32 *bitmap)
{
    // The old texture goes first, which invalidates the lists that show it. The container keeps a
    // plain pointer to the new bitmap, so the caller must keep the bitmap alive; null just removes
    // the overlay.
    m_manager.texture_free(m_overlay_texture);
    m_overlay_texture = nullptr;
    m_overlay_bitmap = bitmap;
    if (m_overlay_bitmap)
    {
        m_overlay_texture = m_manager.texture_alloc(&render_container::overlay_scale, nullptr);
        m_overlay_texture->set_bitmap(*bitmap, bitmap->cliprect(), TEXFORMAT_ARGB32);
    }
}

// Repeats the overlay over the destination and does not stretch it: a source 3 pixels wide fills a
// row of 7 as 0 1 2 0 1 2 0.
void render_container::overlay_scale(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param)
{
    (void)sbounds;
    (void)param;
    s32 const swidth = source.width(), sheight = source.height();
    // An empty source would make the modulo below divide by zero.
    if (swidth <= 0 || sheight <= 0)
        return;
    for (s32 y = 0; y < dest.height(); ++y)
    {
        u32 const *const src = source.pix(y % sheight);
        u32 *const dst = dest.pix(y);
        for (s32 x = 0, sx = 0; x < dest.width(); ++x)
        {
            dst[x] = src[sx];
            if (++sx == swidth)
                sx = 0;
        }
    }
}

// Raises the value to 1/gamma, multiplies by contrast and shifts by brightness - 1, so settings of
// 1 change nothing. For 0.25 with gamma 2, contrast 1 and brightness 1.2 the result is 0.5 + 0.2 =
// 0.7.
float render_container::apply_brightness_contrast_gamma_fp(float value) const noexcept
{
    float const invgamma = 1.0f / m_user.gamma;
    float x = float(std::pow(double(value), double(invgamma)));
    x = x * m_user.contrast + m_user.brightness;
    x = x - 1.0f;
    // Limited in float before anything converts it; NaN gives 0.
    if (!(x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

u8 render_container::apply_brightness_contrast_gamma(u8 value) const noexcept
{
    float const x = apply_brightness_contrast_gamma_fp(float(value) * (1.0f / 255.0f));
    // The value is already limited to 0 to 1, so the product fits in a byte; the fraction is cut
    // off.
    return u8(double(x) * 255.0);
}

// Takes the channels from their own sections of the table, where they are stored already shifted
// into place, so joining them is enough. Alpha passes through unadjusted.
rgb_t render_container::adjusted_entry(rgb_t colour) const noexcept
{
    return rgb_t((u32(colour) & 0xff000000u) | u32(m_channel_lookup[0x200 + colour.r()]) |
                 u32(m_channel_lookup[0x100 + colour.g()]) | u32(m_channel_lookup[colour.b()]));
}

void render_container::recompute_lookups()
{
    // Four sections of 256 entries, for blue, green, red and alpha. An adjusted value 0x40 is
    // stored as 0x40, 0x4000, 0x400000 and 0x40000000.
    for (int k = 0; k < 0x100; ++k)
    {
        u32 const adjusted = apply_brightness_contrast_gamma(u8(k));
        m_channel_lookup[0x000 + k] = rgb_t(adjusted);
        m_channel_lookup[0x100 + k] = rgb_t(adjusted << 8);
        m_channel_lookup[0x200 + k] = rgb_t(adjusted << 16);
        m_channel_lookup[0x300 + k] = rgb_t(adjusted << 24);
    }

    // A change of settings touches every palette entry, so the copy is rebuilt whole here;
    // update_palette deals with the entries that change between frames.
    if (m_palette_client)
    {
        palette_t const &palette = m_palette_client->palette();
        u32 const count = palette.max_index();
        m_palette_lookup.resize(count);
        rgb_t const *const colours = palette.adjusted_colors();
        if (is_bcg_identity())
            std::copy(colours, colours + count, m_palette_lookup.begin());
        else
            for (u32 i = 0; i < count; ++i)
                m_palette_lookup[i] = adjusted_entry(colours[i]);
    }
}

void render_container::update_palette()
{
    // There is no client until a palette texture has asked for its lookup.
    if (!m_palette_client)
        return;
    u32 mindirty, maxdirty;
    u32 const *const dirty = m_palette_client->dirty_list(mindirty, maxdirty);
    if (!dirty)
        return;
    rgb_t const *const colours = m_palette_client->palette().adjusted_colors();
    u32 const count = u32(m_palette_lookup.size());
    // Keeps the range inside the lookup, whose size was taken from the palette when it was built.
    maxdirty = std::min(maxdirty, count - 1);
    // Copies the span as a whole: entries in it that did not change are copied onto equal values,
    // which is cheaper than testing bits.
    if (is_bcg_identity())
    {
        if (mindirty <= maxdirty)
            std::copy(colours + mindirty, colours + maxdirty + 1, m_palette_lookup.begin() + mindirty);
        return;
    }
    // One bit per entry, 32 to a word: entry 70 is bit 6 of word 2.
    for (u32 word = mindirty / 32; word <= maxdirty / 32; ++word)
    {
        u32 bits = dirty[word];
        while (bits)
        {
            int const bit = __builtin_ctz(bits);
            // Clears the lowest set bit, so the loop runs once per changed entry.
            bits &= bits - 1;
            u32 const index = word * 32 + u32(bit);
            // The last word can carry bits beyond the end of the lookup.
            if (index < count)
                m_palette_lookup[index] = adjusted_entry(colours[index]);
        }
    }
}

// The palette table is indexed by pixel value and has one entry per colour. The channel table is
// shared by the direct formats and has four sections of 256, hence its length of 0x400. An unknown
// format, or a palette format without a palette, gives null and length 0.
rgb_t const *render_container::bcg_lookup_table(int texformat, u32 &length, palette_t *palette)
{
    switch (texformat)
    {
    case TEXFORMAT_PALETTE16:
        if (!palette)
        {
            length = 0;
            return nullptr;
        }
        // One palette per container; another one re-attaches, so the lookup always fits it.
        if (!m_palette_client || &m_palette_client->palette() != palette)
        {
            // Lets go of the old palette before attaching to the new one. recompute_lookups then
            // fills the resized table from the new client.
            m_palette_client.reset();
            m_palette_client = std::make_unique<palette_client>(*palette);
            m_palette_lookup.resize(palette->max_index());
            recompute_lookups();
        }
        length = palette->max_index();
        return m_palette_lookup.data();

    case TEXFORMAT_RGB32:
    case TEXFORMAT_ARGB32:
    case TEXFORMAT_YUY16:
        length = 0x400;
        return m_channel_lookup.data();

    default:
        length = 0;
        return nullptr;
    }
}

render_target::render_target(render_manager &manager, internal_layout const *layoutfile, u32 flags)
    : m_manager(manager), m_flags(flags)
{
    // Options come first because init_views ends in a recompute that uses the zoom setting. The
    // views in turn need the layout files, so the three steps cannot trade places.
    init_from_options();
    if (manager.machine().has_config())
        load_layout_files(layoutfile, (flags & TARGET_SINGLE_FILE) != 0);
    init_views();
}

render_target::render_target(render_manager &manager, util::xml::data_node const &layout, u32 flags)
    : m_manager(manager), m_flags(flags)
{
    // Takes the layout from a parsed node, with the same order of steps as the other constructor.
    init_from_options();
    if (manager.machine().has_config())
        load_layout_files(layout, (flags & TARGET_SINGLE_FILE) != 0);
    init_views();
}

void render_target::init_from_options()
{
    emu_options &options = m_manager.machine().options();

    // Artwork cropping is the same as zooming to the screens; config_load can still change it for
    // one target.
    if (options.int_value("artwork_crop"))
        m_base_layerconfig |= LAYER_CONFIG_ZOOM_TO_SCREEN;
    else
        m_base_layerconfig &= ~LAYER_CONFIG_ZOOM_TO_SCREEN;

    // A hidden target is drawn at whatever size it is given.
    if (hidden())
    {
        m_scale_mode = SCALE_UNEVEN_STRETCH;
    }
    else
    {
        m_keepaspect = options.int_value(emu_options::OPTION_KEEPASPECT) != 0;
        m_int_overscan = options.int_value("intoverscan") != 0;
        m_int_scale_x = options.int_value("intscalex");
        m_int_scale_y = options.int_value("intscaley");
        // The first option that is set wins, and whole-number scaling is what remains when none
        // is.
        if (options.int_value("autostretchxy"))
            m_scale_mode = SCALE_AUTO_STRETCH_XY;
        else if (options.int_value("unevenstretchx"))
            m_scale_mode = SCALE_UNEVEN_STRETCH_X;
        else if (options.int_value("unevenstretchy"))
            m_scale_mode = SCALE_UNEVEN_STRETCH_Y;
        else if (options.int_value("unevenstretch"))
            m_scale_mode = SCALE_UNEVEN_STRETCH;
        else
            m_scale_mode = SCALE_INTEGER;
    }

    // Without "rotate" the target undoes the system's own rotation.
    int const system_orientation = int(m_manager.machine().system().flags & machine_flags::MASK_ORIENTATION);
    // A vertical system is one whose own orientation swaps the axes; autoror and autorol turn the
    // picture for those alone.
    bool const vertical = (system_orientation & ORIENTATION_SWAP_XY) != 0;
    m_base_orientation = ROT0;
    if (options.int_value("rotate") == 0)
        m_base_orientation = orientation_invert(system_orientation);
    if (options.int_value("ror") || (options.int_value("autoror") && vertical))
        m_base_orientation = orientation_combine(ROT90, m_base_orientation);
    if (options.int_value("rol") || (options.int_value("autorol") && vertical))
        m_base_orientation = orientation_combine(ROT270, m_base_orientation);
    // Flips are toggled, so a flip option undoes a flip that the orientation already contains.
    if (options.int_value("flipx"))
        m_base_orientation ^= ORIENTATION_FLIP_X;
    if (options.int_value("flipy"))
        m_base_orientation ^= ORIENTATION_FLIP_Y;
    // The base values stay as the options gave them. config_save compares the current ones with
    // them to find what the user has changed.
    m_orientation = m_base_orientation;
    m_layerconfig = m_base_layerconfig;
}

void render_target::init_views()
{
    for (layout_file &file : m_filelist)
    {
        for (layout_view &view : file.views())
        {
            // m_views and m_masks grow together, so one index serves both. The file list keeps
            // owning the views; m_views holds pointers into it.
            if (view_usable(view))
            {
                m_views.push_back(&view);
                m_masks.push_back(view.default_mask());
            }
        }
    }
    // No views is legal here; sizing reports it.
    m_curview = 0;
    recompute_current(true);
}

// Applies the mask and zoom of the current view. Other views are left as they were and get their
// turn when set_view selects them.
void render_target::recompute_current(bool preload)
{
    if (m_curview >= m_views.size())
        return;
    layout_view &view = *m_views[m_curview];
    view.recompute(m_masks[m_curview], zoom_to_screen());
    if (preload)
        view.preload();
}

int render_target::index() const noexcept
{
    return m_manager.target_index(*this);
}

bool render_target::is_ui_target() const noexcept
{
    return m_manager.ui_target() == this;
}

void render_target::set_bounds(s32 width, s32 height, float pixel_aspect) noexcept
{
    // A size of at least 1 lets the mapping and aspect code divide by width and height without a
    // test.
    m_width = std::max<s32>(width, 1);
    m_height = std::max<s32>(height, 1);
    m_bounds = {0.0f, 0.0f, float(m_width), float(m_height)};
    // Zero, negative, infinite and NaN aspects become square pixels, so later divisions by the
    // aspect hold.
    m_pixel_aspect = (std::isfinite(pixel_aspect) && pixel_aspect > 0.0f) ? pixel_aspect : 1.0f;
}

void render_target::set_zoom_to_screen(bool enable)
{
    if (enable)
        m_layerconfig |= LAYER_CONFIG_ZOOM_TO_SCREEN;
    else
        m_layerconfig &= ~LAYER_CONFIG_ZOOM_TO_SCREEN;
    update_layer_config();
}

void render_target::set_screen_overlay_enabled(bool enable)
{
    if (enable)
        m_layerconfig |= LAYER_CONFIG_ENABLE_SCREEN_OVERLAY;
    else
        m_layerconfig &= ~LAYER_CONFIG_ENABLE_SCREEN_OVERLAY;
    update_layer_config();
}

void render_target::update_layer_config()
{
    // No preload, since neither zoom nor the overlay switch changes which items are visible.
    recompute_current(false);
}

void render_target::set_visibility_toggle(unsigned index, bool enable)
{
    // A view has at most 32 toggles.
    if (index >= 32 || m_curview >= m_views.size())
        return;
    // The mask belongs to the view and not to the target, so a view gets its toggles back when the
    // user returns to it.
    if (enable)
        m_masks[m_curview] |= u32(1) << index;
    else
        m_masks[m_curview] &= ~(u32(1) << index);
    // Preloads as well, because the toggle may reveal elements that were not loaded so far.
    recompute_current(true);
}

// A view that is not in the list also gives 0, so the result does not tell it from the first view.
unsigned render_target::view_index(layout_view const &view) const noexcept
{
    for (std::size_t i = 0; i < m_views.size(); ++i)
    {
        if (m_views[i] == &view)
            return unsigned(i);
    }
    return 0;
}

// Tries four answers in turn: a view whose name starts with the wanted text, a view with just this
// target's screen when there are enough targets, a view that shows the whole set of screens, and
// the first view.
unsigned render_target::configured_view(char const *viewname, int targetindex, int numtargets) const
{
    (void)targetindex;
    if (viewname && *viewname && std::strcmp(viewname, "auto") != 0)
    {
        // Compares just the length of the wanted text, so "Up" finds "Upright"; the first match in
        // list order wins.
        std::size_t const length = std::strlen(viewname);
        for (std::size_t i = 0; i < m_views.size(); ++i)
        {
            if (!core_strnicmp(m_views[i]->name().c_str(), viewname, length))
                return unsigned(i);
        }
    }

    std::vector<screen_device *> screens;
    for (screen_device &screen : screen_device_enumerator(m_manager.machine().root_device()))
        screens.push_back(&screen);
    if (screens.empty())
        return 0;

    if (numtargets >= 0 && std::size_t(numtargets) >= screens.size())
    {
        // Among the targets of its own kind: a hidden target made earlier (the snapshot's)
        // must not push every window onto the next screen's view.
        std::size_t position = 0;
        for (render_target const *t = m_manager.first_target(); t && t != this; t = t->next())
        {
            if (t->hidden() == hidden())
                ++position;
        }
        // Wraps around when there are more targets than screens: the third target of a two-screen
        // system gets the first screen again.
        screen_device const *const screen = screens[position % screens.size()];
        for (std::size_t i = 0; i < m_views.size(); ++i)
        {
            auto const &shown = m_views[i]->visible_screens();
            auto const only = [screen](screen_device const &s) { return &s == screen; };
            // all_of is true for an empty list, so a view without screens has to be ruled out
            // first.
            if (!shown.empty() && std::all_of(shown.begin(), shown.end(), only))
                return unsigned(i);
        }
    }
    for (std::size_t i = 0; i < m_views.size(); ++i)
    {
        layout_view const &view = *m_views[i];
        auto const shown = [&view](screen_device const *s) { return view.has_visible_screen(*s); };
        // Looks at visible screens, so a screen hidden by the view's toggles does not count.
        if (std::all_of(screens.begin(), screens.end(), shown))
            return unsigned(i);
    }
    return 0;
}

void render_target::config_load(util::xml::data_node const *targetnode)
{
    // Recorded once, before a saved view is applied. config_save writes the view just when it
    // differs from this one, and the manager calls with a null node for this purpose alone.
    if (!m_base_view)
        m_base_view = current_view();
    if (!targetnode)
        return;

    // Exact names, among the first thousand views.
    if (char const *const viewname = targetnode->get_attribute_string("view", nullptr))
    {
        std::size_t const count = std::min<std::size_t>(m_views.size(), 1000);
        for (std::size_t i = 0; i < count; ++i)
        {
            if (m_views[i]->name() == viewname)
            {
                set_view(unsigned(i));
                break;
            }
        }
    }

    // A missing attribute reads as -1, so the setting is left alone; the same goes for values
    // other than 0 and 1.
    long long const zoom = targetnode->get_attribute_int("zoom", -1);
    if (zoom == 0 || zoom == 1)
        set_zoom_to_screen(zoom == 1);

    long long const rotate = targetnode->get_attribute_int("rotate", -1);
    int rotation = -1;
    if (rotate == 90)
        rotation = ROT90;
    else if (rotate == 180)
        rotation = ROT180;
    else if (rotate == 270)
        rotation = ROT270;
    if (rotation >= 0)
    {
        // The saved turn is added to the orientation the options gave, so it means the same thing
        // under other options.
        m_orientation = orientation_combine(rotation, m_orientation);
        // The interface turns back, so that it stays upright.
        if (is_ui_target())
        {
            render_container &ui = m_manager.ui_container();
            // Works on a copy and sets it back, so the container rebuilds its lookups once.
            render_container::user_settings settings = ui.get_user_settings();
            settings.orientation = orientation_combine(orientation_invert(rotation), settings.orientation);
            ui.set_user_settings(settings);
        }
    }

    // Toggles by view and collection name; names that match nothing are skipped.
    for (util::xml::data_node const *viewnode = targetnode->get_child("view"); viewnode;
         viewnode = viewnode->get_next_sibling("view"))
    {
        char const *const viewname = viewnode->get_attribute_string("name", nullptr);
        if (!viewname)
            continue;
        auto const found = std::find_if(m_views.begin(), m_views.end(),
                                        [viewname](layout_view const *view) { return view->name() == viewname; });
        if (found == m_views.end())
            continue;
        std::size_t const viewindex = std::size_t(found - m_views.begin());
        auto const &toggles = (*found)->toggles();
        for (util::xml::data_node const *collection = viewnode->get_child("collection"); collection;
             collection = collection->get_next_sibling("collection"))
        {
            char const *const name = collection->get_attribute_string("name", nullptr);
            long long const visible = collection->get_attribute_int("visible", -1);
            // visible has no default here: a collection without it is skipped and keeps the view's
            // own state.
            if (!name || visible < 0)
                continue;
            for (std::size_t i = 0; i < toggles.size() && i < 32; ++i)
            {
                if (toggles[i].name() == name)
                {
                    // Toggle i of the view is bit i of its mask, as layout_view hands them out.
                    if (visible)
                        m_masks[viewindex] |= u32(1) << i;
                    else
                        m_masks[viewindex] &= ~(u32(1) << i);
                    break;
                }
            }
        }
        // The masks of other views are applied when set_view switches to them.
        if (viewindex == m_curview)
            recompute_current(true);
    }
}

// Writes what differs from the base state and tells whether there was anything. The caller deletes
// the node otherwise, so the index, which is written in any case, does not count as a change.
bool render_target::config_save(util::xml::data_node &targetnode) const
{
    targetnode.set_attribute_int("index", m_manager.visible_index(*this));
    bool changed = false;

    layout_view const *const view = current_view();
    if (view && view != m_base_view)
    {
        targetnode.set_attribute("view", view->name().c_str());
        changed = true;
    }

    if (m_layerconfig != m_base_layerconfig)
    {
        targetnode.set_attribute_int("zoom", zoom_to_screen() ? 1 : 0);
        changed = true;
    }

    if (m_orientation != m_base_orientation)
    {
        int const base = m_base_orientation;
        // An orientation that is none of the three turns from the base is saved as 0, which
        // config_load passes over.
        int rotate = 0;
        if (m_orientation == orientation_combine(ROT90, base))
            rotate = 90;
        else if (m_orientation == (base ^ int(ROT180)))
            rotate = 180;
        else if (m_orientation == orientation_combine(ROT270, base))
            rotate = 270;
        targetnode.set_attribute_int("rotate", rotate);
        changed = true;
    }

    // The toggles that differ from each view's defaults.
    for (std::size_t v = 0; v < m_views.size(); ++v)
    {
        layout_view const &shown = *m_views[v];
        // Set bits mark the toggles the user has moved: current 0b101 against default 0b110 gives
        // 0b011, so toggles 0 and 1 are written.
        u32 const differs = m_masks[v] ^ shown.default_mask();
        if (!differs)
            continue;
        util::xml::data_node *viewnode = nullptr;
        auto const &toggles = shown.toggles();
        for (std::size_t i = 0; i < toggles.size() && i < 32; ++i)
        {
            if (!((differs >> i) & 1))
                continue;
            // The node is made with the first difference that has a toggle, so no empty view nodes
            // are left behind.
            if (!viewnode)
            {
                viewnode = targetnode.add_child("view", nullptr);
                if (!viewnode)
                    break;
                viewnode->set_attribute("name", shown.name().c_str());
            }
            if (util::xml::data_node *const collection = viewnode->add_child("collection", nullptr))
            {
                collection->set_attribute("name", toggles[i].name().c_str());
                collection->set_attribute_int("visible", (m_masks[v] >> i) & 1);
                changed = true;
            }
        }
    }
    return changed;
}

void render_target::set_view(unsigned viewindex)
{
    // An index beyond the list is ignored and the current view stays.
    if (viewindex >= m_views.size())
        return;
    m_curview = viewindex;
    recompute_current(true);
}

namespace
{

// floor(v + 0.5) in float, halves up also below zero; saturated to the int range, NaN as 0.
// The floor is taken on the integer side: without SSE4.1 std::floor is a long branchy sequence,
// and this runs several times per item per frame. Inside the int range a float of magnitude 2^23
// or more is whole, so the truncation is exact there and corrected by one below it.
s32 round_nearest(float v) noexcept
{
    float const r = v + 0.5f;
    if (!(r == r))
        return 0;
    // Converting a float outside the int range is undefined, so both ends are caught before the
    // cast.
    if (r >= 2147483648.0f)
        return std::numeric_limits<s32>::max();
    if (r <= -2147483648.0f)
        return std::numeric_limits<s32>::min();
    // The cast cuts toward zero, which is one too high for negative fractions: -2.7 gives r = -2.2
    // and t = -2, corrected to -3. For -2.5 r is exactly -2, so the result is -2.
    s32 const t = s32(r);
    return (float(t) > r) ? t - 1 : t;
}

// Unit-square bounds through an orientation: the swap first, then the flips.
void orient_bounds(int orientation, float &x0, float &y0, float &x1, float &y1) noexcept
{
    if (orientation & ORIENTATION_SWAP_XY)
    {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // A flip leaves the edges in reverse order: 0.2 to 0.5 becomes 0.8 to 0.5. Callers either swap
    // them back or take the absolute difference.
    if (orientation & ORIENTATION_FLIP_X)
    {
        x0 = 1.0f - x0;
        x1 = 1.0f - x1;
    }
    if (orientation & ORIENTATION_FLIP_Y)
    {
        y0 = 1.0f - y0;
        y1 = 1.0f - y1;
    }
}

} // namespace

// Finds the smallest target at which each screen gets one target pixel per screen pixel. A screen
// 320 pixels wide that covers half the width of the view asks for 320 / 0.5 = 640. The largest
// demand on each axis wins.
void render_target::compute_minimum_size(s32 &minwidth, s32 &minheight) const
{
    // A fixed size is given during exit, before the view or a screen is looked at.
    if (m_manager.machine().phase() == machine_phase::EXIT)
    {
        minwidth = 640;
        minheight = 480;
        return;
    }
    layout_view const *const view = current_view();
    if (!view)
        throw emu_fatalerror("Mandatory artwork is missing");

    float maxx = 1.0f;
    float maxy = 1.0f;
    int screens = 0;
    for (layout_view_item const &item : view->items())
    {
        screen_device const *const screen = item.screen();
        if (!screen)
            continue;
        // Vector screens have no pixel grid, so they count as 640 by 480.
        float vw = 640.0f;
        float vh = 480.0f;
        if (screen->screen_type() != SCREEN_TYPE_VECTOR)
        {
            rectangle const &visarea = screen->visible_area();
            vw = float(visarea.max_x + 1 - visarea.min_x);
            vh = float(visarea.max_y + 1 - visarea.min_y);
        }

        render_bounds const b = item.bounds();
        float x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
        orient_bounds(m_orientation, x0, y0, x1, y1);
        float const xrange = std::fabs(x1 - x0);
        float const yrange = std::fabs(y1 - y0);

        int const container_orientation = screen->has_container() ? screen->container().orientation() : 0;
        // Two quarter turns cancel out, so the axes trade places just when exactly one of the two
        // orientations swaps them.
        bool const swapped = ((m_orientation ^ container_orientation) & ORIENTATION_SWAP_XY) != 0;
        float const xpixels = swapped ? vh : vw;
        float const ypixels = swapped ? vw : vh;
        // An item without extent on an axis says nothing about that axis.
        if (std::isfinite(xrange) && xrange > 0.0f)
            maxx = std::max(maxx, xpixels / xrange);
        if (std::isfinite(yrange) && yrange > 0.0f)
            maxy = std::max(maxy, ypixels / yrange);
        ++screens;
    }

    // A view of artwork alone makes no demand, and the size falls back to 640 by 480.
    if (!screens)
    {
        minwidth = 640;
        minheight = 480;
        return;
    }
    minwidth = round_nearest(maxx);
    minheight = round_nearest(maxy);
}

// Gives the size of the picture inside the target, which the callers then centre. The plain
// stretch is solved directly. The other modes try whole or fractional scales of the minimum size
// and keep the best pair that is allowed.
void render_target::compute_visible_area(s32 target_width, s32 target_height, float target_pixel_aspect,
                                         int target_orientation, s32 &visible_width, s32 &visible_height) const
{
    layout_view const *const view = current_view();
    if (!view)
        throw emu_fatalerror("Mandatory artwork is missing");
    float const tw = float(std::max<s32>(target_width, 1));
    float const th = float(std::max<s32>(target_height, 1));
    float pa = (std::isfinite(target_pixel_aspect) && target_pixel_aspect > 0.0f) ? target_pixel_aspect : 1.0f;
    bool const target_swaps = (target_orientation & ORIENTATION_SWAP_XY) != 0;

    if (m_scale_mode == SCALE_UNEVEN_STRETCH)
    {
        float w = tw;
        float h = th;
        if (m_keepaspect)
        {
            float aspect = view->effective_aspect();
            if (target_swaps)
            {
                // A turned picture has its shape the other way round. Moving the aspect into pa
                // makes the result 1 wide to aspect high: 4:3 in a 1920 by 1080 target with square
                // pixels gives k = 810, so 810 by 1080.
                pa *= aspect;
                aspect = 1.0f;
            }
            // Picks the axis that limits the picture. For 4:3 in 1920 by 1080 with square pixels,
            // 1.33 is not above 1.78, so the height limits it: k is 1080 and the picture is 1440
            // by 1080.
            float const k = (aspect / pa > w / h) ? (w / aspect) : (h / pa);
            w = aspect * k;
            h = k * pa;
        }
        visible_width = round_nearest(w);
        visible_height = round_nearest(h);
        return;
    }

    s32 minwidth, minheight;
    compute_minimum_size(minwidth, minheight);
    float const sw = float(minwidth);
    float const sh = float(minheight);
    float src_aspect = view->effective_aspect();
    if (target_swaps)
        src_aspect = 1.0f / src_aspect;

    // How much wider the target is than the picture: 1.33 for 4:3 in 16:9 with square pixels. It
    // is 1 when the aspect is not kept, so the axes then go their own ways.
    float ratio = m_keepaspect ? ((tw / th) * pa) / src_aspect : 1.0f;
    float a = tw / sw;
    float b = th / sh;

    s32 mode = m_scale_mode;
    if (mode == SCALE_AUTO_STRETCH_XY)
    {
        int const system_orientation = int(m_manager.machine().system().flags & machine_flags::MASK_ORIENTATION);
        // Picks the stretched axis by whether the target is turned relative to the system, so the
        // same side of the picture stretches either way.
        mode = ((target_orientation ^ system_orientation) & ORIENTATION_SWAP_XY) ? SCALE_UNEVEN_STRETCH_Y
                                                                                 : SCALE_UNEVEN_STRETCH_X;
    }
    // Relies on the order of the mode values: those below SCALE_UNEVEN_STRETCH_Y stretch the
    // width. An axis that stretches ignores the user's whole-number scale, and 0 stands for no
    // such scale.
    bool a_fract = mode < SCALE_UNEVEN_STRETCH_Y;
    bool b_fract = mode == SCALE_UNEVEN_STRETCH || mode == SCALE_UNEVEN_STRETCH_Y;
    float a_user = a_fract ? 0.0f : float(m_int_scale_x);
    float b_user = b_fract ? 0.0f : float(m_int_scale_y);
    bool const overscan = m_int_overscan || (m_keepaspect && (a_user != 0.0f || b_user != 0.0f));
    // The limits for the overscan test: what fits in the target, or the user's scale when that is
    // larger.
    float a_max = std::max(a, a_user);
    float b_max = std::max(b, b_user);

    auto const usable = [](bool fract, float scale, float size)
    {
        if (fract)
            return size * scale;
        // On a whole-number axis just full multiples count, and at least one: a scale of 4.5 on
        // 240 lines uses 960.
        float const whole = std::floor(scale);
        return whole > 1.0f ? whole * size : size;
    };
    float const usable_aspect = (usable(a_fract, a, sw) / usable(b_fract, b, sh)) * pa;

    // Fit along the axis that limits the picture, then derive the other.
    bool const swapped = usable_aspect > src_aspect;
    // After this a is the axis that limits the picture, whichever it was, and b follows from it.
    // best_a and best_b are swapped back at the end.
    if (swapped)
    {
        std::swap(a, b);
        std::swap(a_user, b_user);
        std::swap(a_fract, b_fract);
        std::swap(a_max, b_max);
        ratio = 1.0f / ratio;
    }

    auto const candidates = [](bool fract, float v, float &c0, float &c1)
    {
        if (fract)
        {
            c0 = c1 = v;
        }
        else
        {
            // The multiple below and the nearest one: 3.6 gives 3 and 4. The second can be larger
            // than the target and is then left to the overscan test.
            c0 = std::max(1.0f, std::floor(v));
            c1 = std::max(1.0f, std::round(v));
        }
    };
    float a_cand[2];
    candidates(a_fract, (a_user != 0.0f) ? a_user : a, a_cand[0], a_cand[1]);

    float best_a = 1.0f;
    float best_b = 1.0f;
    float diff = 1000.0f;
    for (float const aa : a_cand)
    {
        // The scale of b that keeps the aspect at this scale of a. For a 320 by 240 picture of 4:3
        // in 1920 by 1080, whole scales on both axes, the axes are swapped to a = 4.5, b = 6 and
        // ratio 0.75; aa = 4 gives ba = 4.
        float const ba = m_keepaspect ? ((aa / a) * ratio) * b : b;
        float b_cand[2];
        candidates(b_fract, (b_user != 0.0f) ? b_user : ba, b_cand[0], b_cand[1]);
        for (float const bb : b_cand)
        {
            float ab = aa;
            if (m_keepaspect && a_user == 0.0f)
            {
                // b was rounded to bb, so a is moved by the same proportion to keep the shape. A
                // fractional axis can follow exactly; a whole-number one is rounded, and just when
                // the user has fixed b.
                if (a_fract)
                    ab = aa * (bb / ba);
                else if (b_user != 0.0f)
                    ab = std::max(1.0f, std::round((bb / ba) * aa));
            }
            // Drops a pair that exceeds the target unless its other scale is down to 1. In the
            // example above aa = 5 is over a_max = 4.5 and falls out, which leaves 4 by 4 and a
            // picture of 1280 by 960.
            if (!overscan && ((ab > a_max && bb > 1.0f) || (bb > b_max && ab > 1.0f)))
                continue;
            float const d = std::fabs((a / b) * ratio - ab / bb);
            // On a tie the later candidate wins. If no pair is accepted, both scales stay at 1.
            if (d <= diff)
            {
                best_a = ab;
                best_b = bb;
                diff = d;
            }
        }
    }

    if (swapped)
        std::swap(best_a, best_b);
    visible_width = round_nearest(best_a * sw);
    visible_height = round_nearest(best_b * sh);
}

// A list that refers to the bitmap is emptied whole, since its primitives hold raw pixel pointers.
// The lock keeps this apart from whoever is reading the list.
void render_target::invalidate_all(void const *refptr)
{
    for (render_primitive_list &list : m_primlists)
    {
        list.acquire_lock();
        if (list.has_reference(refptr))
            list.release_all();
        list.release_lock();
    }
}

std::unique_ptr<render_font> render_manager::font_alloc(char const *filename)
{
    return std::make_unique<render_font>(*this, filename);
}

render_manager::render_manager(running_machine &machine)
    : m_machine(machine), m_ui_container(std::make_unique<render_container>(*this, nullptr))
{
    // Registered before the early return, so the callbacks exist even for a machine without a
    // configuration; they then find no screen containers.
    machine.configuration().config_register("video",
                                            configuration_manager::load_delegate(&render_manager::config_load, this),
                                            configuration_manager::save_delegate(&render_manager::config_save, this));
    if (!machine.has_config())
        return;
    // The position in m_screen_containers is the index under which a screen's settings are saved
    // and loaded.
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
    {
        m_screen_containers.push_back(std::make_unique<render_container>(*this, &screen));
        screen.set_container(*m_screen_containers.back());
    }
}

// Containers first (their overlays go back to the pool), then the textures, while the targets
// whose lists they release still exist.
render_manager::~render_manager()
{
    // Targets first, each off the list before it dies, while the textures their layouts free
    // still exist.
    m_ui_target = nullptr;
    while (!m_targets.empty())
    {
        // Held in a local so that the list is already shorter and relinked when the destructor
        // runs at the end of the pass.
        std::unique_ptr<render_target> const doomed = std::move(m_targets.back());
        m_targets.pop_back();
        relink_targets();
    }
    // Containers hand their overlay textures back through texture_free, so they must go before the
    // pool is drained.
    m_ui_container.reset();
    m_screen_containers.clear();
    // The pool just links the textures and m_texture_storage owns them; unlinking first keeps the
    // pool from pointing at freed ones.
    while (m_texture_pool.detach_head())
    {
    }
    m_texture_storage.clear();
}

// Reuses a pooled texture or makes one that the storage owns until the manager dies. Either way
// the texture gets a fresh id, so a consumer does not confuse it with the one it used to be.
render_texture *render_manager::texture_alloc(texture_scaler_func scaler, void *param)
{
    render_texture *texture = m_texture_pool.detach_head();
    if (!texture)
    {
        m_texture_storage.push_back(std::make_unique<render_texture>());
        texture = m_texture_storage.back().get();
    }
    texture->reset(*this, scaler, param);
    texture->set_id(m_texture_id++);
    ++m_live_textures;
    return texture;
}

void render_manager::texture_free(render_texture *texture) noexcept
{
    if (!texture)
        return;
    --m_live_textures;
    // Released before it is pooled: this invalidates the lists and clears the scaler, so the next
    // owner starts from a blank texture.
    texture->release();
    m_texture_pool.append(*texture);
}

void render_manager::invalidate_all(void const *refptr)
{
    if (!refptr)
        return;
    // Hidden targets are included, since their lists refer to bitmaps as well.
    for (auto const &target : m_targets)
        target->invalidate_all(refptr);
}

void render_target::resolve_tags()
{
    if (m_views.empty())
        return;
    for (layout_file &file : m_filelist)
        file.resolve_tags();
    // The lists of the view are built from its items, so they are rebuilt after the items have
    // resolved.
    recompute_current(true);
}

render_target *render_manager::target_alloc(internal_layout const *layoutfile, u32 flags)
{
    // Built whole before it joins the list; a throw frees what was built.
    return add_target(std::make_unique<render_target>(*this, layoutfile, flags));
}

render_target *render_manager::target_alloc(util::xml::data_node const &layout, u32 flags)
{
    return add_target(std::make_unique<render_target>(*this, layout, flags));
}

render_target *render_manager::add_target(std::unique_ptr<render_target> &&target)
{
    // The vector is the owner. The links between targets are rebuilt after each change to it,
    // because they are plain pointers.
    m_targets.push_back(std::move(target));
    relink_targets();
    render_target *const result = m_targets.back().get();
    // The first visible target gets the interface; later ones leave it where it is.
    if (!result->hidden() && !m_ui_target)
        m_ui_target = result;
    // Made after the devices started: its items' callbacks are bound now, as the others' were.
    if (m_tags_resolved)
        result->resolve_tags();
    return result;
}

void render_manager::target_free(render_target *target) noexcept
{
    auto const it =
        std::find_if(m_targets.begin(), m_targets.end(), [target](auto const &owned) { return owned.get() == target; });
    if (it == m_targets.end())
        return;
    // The target dies only once it has left the list: freeing its layouts' textures
    // invalidates the lists of every target still listed.
    std::unique_ptr<render_target> const doomed = std::move(*it);
    m_targets.erase(it);
    relink_targets();
    // The interface moves to the first visible target that remains, or to none. doomed is
    // destroyed after this, at the end of the function, so the manager no longer refers to it by
    // then.
    if (m_ui_target == target)
        m_ui_target = target_by_index(0);
}

render_target *render_manager::target_by_index(int index) const noexcept
{
    if (index < 0)
        return nullptr;
    for (auto const &target : m_targets)
    {
        // Hidden targets are passed over without being counted, as the decrement runs for visible
        // ones alone. With a hidden target followed by A and B, index 1 finds B.
        if (!target->hidden() && index-- == 0)
            return target.get();
    }
    return nullptr;
}

void render_manager::resolve_tags()
{
    // Remembered so that add_target resolves targets that are made later.
    m_tags_resolved = true;
    for (auto const &target : m_targets)
        target->resolve_tags();
}

// Gives height over width, which is the factor that keeps interface shapes undistorted. A null
// container stands for the interface. Its result is returned as it is, while that of a screen
// container is limited to 0.66 to 1.5.
float render_manager::ui_aspect(render_container const *rc) const noexcept
{
    float aspect;
    if (!rc || rc == m_ui_container.get())
    {
        if (!m_ui_target)
            return 1.0f;
        render_target const &target = *m_ui_target;
        // When the interface is turned against the target, its width runs along the target's
        // height, so both the ratio and the pixel aspect are inverted.
        bool const rotated = ((m_ui_container->orientation() ^ target.orientation()) & ORIENTATION_SWAP_XY) != 0;
        float const pixel_aspect = target.pixel_aspect();
        if (!rotated)
        {
            // A target of 1920 by 1080 with square pixels gives 0.5625.
            aspect = float(target.height()) / float(target.width());
            if (pixel_aspect != 0.0f)
                return aspect / pixel_aspect;
        }
        else
        {
            aspect = float(target.width()) / float(target.height());
            if (pixel_aspect != 0.0f)
                return aspect / (1.0f / pixel_aspect);
        }
    }
    else
    {
        screen_device const *const screen = rc->screen();
        if (!screen)
            return 1.0f;
        rectangle const &visarea = screen->visible_area();
        s32 const w = visarea.max_x + 1 - visarea.min_x;
        s32 const h = visarea.max_y + 1 - visarea.min_y;
        // A visible area without extent would divide by zero, so it counts as square.
        if (w <= 0 || h <= 0)
            return 1.0f;
        aspect = (rc->orientation() & ORIENTATION_SWAP_XY) ? float(w) / float(h) : float(h) / float(w);
    }
    return std::clamp(aspect, 0.66f, 1.5f);
}

void render_manager::config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode)
{
    (void)cfg_level;
    // The view before the system's own settings is the base of what is saved; recorded on every
    // pass, so that a run without a default file records it too.
    for (auto const &target : m_targets)
    {
        if (!target->hidden())
            target->config_load(nullptr);
    }
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    // Read before the targets, because a target's saved rotation turns the interface container
    // just when it is the interface target.
    if (util::xml::data_node const *const uinode = parentnode->get_child("interface"))
    {
        long long const index = uinode->get_attribute_int("target", 0);
        // Checked while it is still a long long; the cast to int could otherwise turn a large
        // value into a valid index.
        if (index >= 0 && index <= INT_MAX)
        {
            if (render_target *const target = target_by_index(int(index)))
                m_ui_target = target;
        }
    }

    for (util::xml::data_node const *node = parentnode->get_child("target"); node;
         node = node->get_next_sibling("target"))
    {
        long long const index = node->get_attribute_int("index", -1);
        if (index < 0 || index > INT_MAX)
            continue;
        // The index counts visible targets, as config_save wrote it. Entries for targets that do
        // not exist in this run are skipped.
        if (render_target *const target = target_by_index(int(index)))
            target->config_load(node);
    }

    for (util::xml::data_node const *node = parentnode->get_child("screen"); node;
         node = node->get_next_sibling("screen"))
        load_screen_settings(*node);
}

void render_manager::load_screen_settings(util::xml::data_node const &screennode)
{
    long long const index = screennode.get_attribute_int("index", -1);
    // Settings for a screen that this machine does not have are ignored.
    if (index < 0 || std::size_t(index) >= m_screen_containers.size())
        return;
    render_container &container = *m_screen_containers[std::size_t(index)];
    render_container::user_settings settings = container.get_user_settings();

    // Values that are not finite keep the current one; colour corrections stay within the
    // ranges their options allow.
    auto const read = [&screennode](char const *name, float &value, float low, float high)
    {
        // The current value is the default, so a missing attribute changes nothing.
        float const loaded = screennode.get_attribute_float(name, value);
        if (std::isfinite(loaded))
            value = std::clamp(loaded, low, high);
    };
    // Offsets and stretches have no range of their own; the largest float leaves a finite value as
    // it is.
    float const any = std::numeric_limits<float>::max();
    read("brightness", settings.brightness, 0.1f, 2.0f);
    read("contrast", settings.contrast, 0.1f, 2.0f);
    read("gamma", settings.gamma, 0.1f, 3.0f);
    read("hoffset", settings.xoffset, -any, any);
    read("hstretch", settings.xscale, -any, any);
    read("voffset", settings.yoffset, -any, any);
    read("vstretch", settings.yscale, -any, any);
    // Set in one go, so the colour tables are rebuilt once and not per value.
    container.set_user_settings(settings);
}

void render_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    // Targets are numbered as the load finds them, among those that are not hidden.
    if (m_ui_target && m_ui_target != target_by_index(0))
    {
        if (util::xml::data_node *const uinode = parentnode->add_child("interface", nullptr))
            uinode->set_attribute_int("target", visible_index(*m_ui_target));
    }

    for (auto const &target : m_targets)
    {
        if (target->hidden())
            continue;
        util::xml::data_node *const node = parentnode->add_child("target", nullptr);
        // The target fills the node and then says whether it was worth keeping.
        if (node && !target->config_save(*node))
            node->delete_node();
    }

    // The containers started from these options, so a value equal to its option was not changed
    // and is not saved. Otherwise a later change of the option would have no effect on that
    // screen.
    emu_options &options = m_machine.options();
    float const brightness = options.float_value("brightness");
    float const contrast = options.float_value("contrast");
    float const gamma = options.float_value("gamma");
    for (std::size_t i = 0; i < m_screen_containers.size(); ++i)
    {
        util::xml::data_node *const node = parentnode->add_child("screen", nullptr);
        if (!node)
            continue;
        node->set_attribute_int("index", (long long)i);
        render_container const &container = *m_screen_containers[i];
        bool changed = false;
        auto const write = [node, &changed](char const *name, float value, float unchanged)
        {
            if (value != unchanged)
            {
                node->set_attribute_float(name, value);
                changed = true;
            }
        };
        write("brightness", container.brightness(), brightness);
        write("contrast", container.contrast(), contrast);
        write("gamma", container.gamma(), gamma);
        write("hoffset", container.xoffset(), 0.0f);
        write("hstretch", container.xscale(), 1.0f);
        write("voffset", container.yoffset(), 0.0f);
        write("vstretch", container.yscale(), 1.0f);
        // A screen with nothing but its index is dropped again.
        if (!changed)
            node->delete_node();
    }
}

// m_next is what first_target and next() walk. It has to be rebuilt whenever the vector gains or
// loses a target, or it would point at a freed one.
void render_manager::relink_targets() noexcept
{
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i]->m_next = i + 1 < m_targets.size() ? m_targets[i + 1].get() : nullptr;
}

// The inverse of target_by_index: hidden targets take no number, and a hidden or unlisted target
// gives -1.
int render_manager::visible_index(render_target const &target) const noexcept
{
    int position = 0;
    for (auto const &listed : m_targets)
    {
        if (listed.get() == &target)
            return target.hidden() ? -1 : position;
        if (!listed->hidden())
            ++position;
    }
    return -1;
}

// Counts hidden targets too, so this number differs from visible_index once a hidden target comes
// earlier in the list.
int render_manager::target_index(render_target const &target) const noexcept
{
    for (std::size_t i = 0; i < m_targets.size(); ++i)
    {
        if (m_targets[i].get() == &target)
            return int(i);
    }
    return -1;
}

// True while a visible target shows the screen in its current view with the present toggles.
bool render_manager::is_live(screen_device const &screen) const noexcept
{
    for (auto const &target : m_targets)
    {
        if (target->hidden())
            continue;
        layout_view const *const view = target->current_view();
        if (view && view->has_visible_screen(screen))
            return true;
    }
    return false;
}

float render_manager::max_update_rate() const noexcept
{
    float minimum = 0.0f;
    for (auto const &target : m_targets)
    {
        float const rate = target->max_update_rate();
        // 0 means that a target states no rate, so it must not win the minimum. Rates of 0, 60 and
        // 50 give 50.
        if (rate != 0.0f && (minimum == 0.0f || rate < minimum))
            minimum = rate;
    }
    return minimum;
}

//**************************************************************************
//  render_target: primitive lists and hit testing
//**************************************************************************

namespace
{

// A whole float (already rounded) as an int, saturated; NaN as 0.
s32 saturate_int(float v) noexcept
{
    return round_nearest(v);
}

// A requested texture extent: at least 1, at most the limit.
u32 texture_extent(float v, s32 limit) noexcept
{
    s32 const whole = saturate_int(v);
    // A limit of zero or less counts as 1, so the result can be used as a bitmap size in any case.
    return u32(std::max<s32>(1, std::min<s32>(whole, std::max<s32>(limit, 1))));
}

// Scroll sizes from callbacks: 0.01 to 1.0, NaN as 1.0.
float usable_scroll_size(float size) noexcept
{
    // clamp would pass NaN through, as comparisons with it are false, so it is caught first. The
    // lower bound keeps the later division by the size from blowing the texture up without limit.
    if (size != size)
        return 1.0f;
    return std::clamp(size, 0.01f, 1.0f);
}

float usable_scroll_pos(float pos) noexcept
{
    return std::isfinite(pos) ? pos : 0.0f;
}

render_color operator*(render_color const &a, render_color const &b) noexcept
{
    return {a.a * b.a, a.r * b.r, a.g * b.g, a.b * b.b};
}

// The larger of the left and top edges, the smaller of the right and bottom ones.
render_bounds intersect(render_bounds const &a, render_bounds const &b) noexcept
{
    // Areas that do not meet give reversed edges: 0 to 2 with 3 to 5 gives 3 to 2.
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A view-units point back through an orientation: the flips first, then the swap.
void unorient_point(int orientation, float &x, float &y) noexcept
{
    // Undoes orient_bounds by running its steps backwards. With swap and horizontal flip, (0.2,
    // 0.7) goes out as (0.3, 0.2); here the flip gives (0.7, 0.2) and the swap (0.2, 0.7).
    if (orientation & ORIENTATION_FLIP_X)
        x = 1.0f - x;
    if (orientation & ORIENTATION_FLIP_Y)
        y = 1.0f - y;
    if (orientation & ORIENTATION_SWAP_XY)
        std::swap(x, y);
}

// The position of p in [lo, hi]; 0 when the range has no extent.
float fraction(float p, float lo, float hi) noexcept
{
    float const extent = hi - lo;
    return (extent != 0.0f) ? (p - lo) / extent : 0.0f;
}

} // namespace

// Fills the next list in turn with the picture of this target: view items first, then the
// interface on the interface target, then the clearing quads. The layout is sized anew on every
// call, so a change of size needs no notice.
render_primitive_list &render_target::get_primitives()
{
    render_primitive_list &list = m_primlists[m_listindex];
    // The lists take turns, so the one returned before keeps its content while this one is built.
    m_listindex = (m_listindex + 1) % unsigned(m_primlists.size());
    // Held until the function returns, so invalidate_all from elsewhere cannot empty a half-built
    // list. The list is handed back unlocked.
    render_list_lock const lock(list);
    list.release_all();

    layout_view *const view = current_view();
    if (!view)
        throw emu_fatalerror("Mandatory artwork is missing");
    s32 viswidth, visheight;
    compute_visible_area(m_width, m_height, m_pixel_aspect, m_orientation, viswidth, visheight);

    object_transform root;
    // Centres the picture: 1440 pixels in a target of 1920 leave 240 on either side.
    root.xoffs = float(m_width - viswidth) * 0.5f;
    root.yoffs = float(m_height - visheight) * 0.5f;
    root.xscale = float(viswidth);
    root.yscale = float(visheight);
    root.color = {1.0f, 1.0f, 1.0f, 1.0f};
    root.orientation = m_orientation;
    root.uncentered = false;

    if (m_manager.machine().phase() >= machine_phase::RESET)
    {
        // The layout's own hook may move items, so it runs before the bounds are read.
        view->prepare_items();
        // Numbers the elements among the visible items. The number selects the cached placement in
        // add_element_primitives; when the toggles shift it, the key of the cache no longer
        // matches and the placement is computed again.
        std::size_t elements = 0;
        for (layout_view_item &item : view->visible_items())
        {
            render_bounds const b = item.bounds();
            float x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
            orient_bounds(root.orientation, x0, y0, x1, y1);
            // Flips reverse the edges, and the scales below must not be negative.
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);

            object_transform xform;
            // Item bounds are fractions of the view, so they scale by the picture size and start
            // at its corner.
            xform.xoffs = root.xoffs + x0 * root.xscale;
            xform.yoffs = root.yoffs + y0 * root.yscale;
            xform.xscale = (x1 - x0) * root.xscale;
            xform.yscale = (y1 - y0) * root.yscale;
            xform.color = item.color() * root.color;
            xform.orientation = orientation_combine(item.orientation(), root.orientation);
            xform.uncentered = false;

            screen_device *const screen = item.screen();
            // A screen without a container draws nothing, and it does not fall through to the
            // element branch either.
            if (screen && screen->has_container())
                add_container_primitives(list, root, xform, screen->container(), item.blend_mode());
            else if (!screen)
                add_element_primitives(list, xform, item, elements++);
        }
    }
    else
    {
        // A black picture in a dark grey frame until the machine resets.
        render_primitive *prim = list.alloc(render_primitive::QUAD);
        prim->bounds = {0.0f, 0.0f, float(m_width), float(m_height)};
        prim->full_bounds = prim->bounds;
        prim->color = {1.0f, 0.1f, 0.1f, 0.1f};
        prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
        list.append_or_return(prim, false);
        // The inner quad leaves a frame one pixel wide, which a target of a single row or column
        // has no room for.
        if (m_width > 1 && m_height > 1)
        {
            prim = list.alloc(render_primitive::QUAD);
            prim->bounds = {1.0f, 1.0f, float(m_width - 1), float(m_height - 1)};
            prim->full_bounds = prim->bounds;
            prim->color = {1.0f, 0.0f, 0.0f, 0.0f};
            prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
            list.append_or_return(prim, false);
        }
    }

    // Comes after the items, so it is drawn over them. It covers the whole target and not just the
    // centred picture.
    if (is_ui_target())
    {
        object_transform ui_xform;
        ui_xform.xoffs = 0.0f;
        ui_xform.yoffs = 0.0f;
        ui_xform.xscale = float(m_width);
        ui_xform.yscale = float(m_height);
        ui_xform.color = {1.0f, 1.0f, 1.0f, 1.0f};
        ui_xform.orientation = m_orientation;
        ui_xform.uncentered = false;
        add_container_primitives(list, root, ui_xform, m_manager.ui_container(), BLENDMODE_ALPHA);
    }

    // Works on the finished list from its front, so nothing may be appended after it.
    add_clear_and_optimize_primitive_list(list);
    return list;
}

// Places the items of one container inside xform and clips them to it. blendmode -1 leaves the
// mode to the items. root_xform is needed for vector items, which follow the whole picture when
// container transforms are off.
void render_target::add_container_primitives(render_primitive_list &list, object_transform const &root_xform,
                                             object_transform const &xform, render_container &container, int blendmode)
{
    // Brings the palette copy up to date before the loop hands out pointers to it.
    container.update_palette();

    render_bounds const cliprect =
        intersect(m_bounds, {xform.xoffs, xform.yoffs, xform.xoffs + xform.xscale, xform.yoffs + xform.yscale});
    // A box the size of the whole picture, moved by half the difference between picture and item
    // size.
    float const rx = root_xform.xoffs + std::fabs(root_xform.xscale - xform.xscale) * 0.5f;
    float const ry = root_xform.yoffs + std::fabs(root_xform.yscale - xform.yscale) * 0.5f;
    render_bounds const root_cliprect = intersect(m_bounds, {rx, ry, rx + root_xform.xscale, ry + root_xform.yscale});

    int const orient = orientation_combine(container.orientation(), xform.orientation);

    float xs = container.xscale(), ys = container.yscale();
    float xo = container.xoffset(), yo = container.yoffset();
    // The user's stretch and offset are given along the container's own axes, so they are turned
    // and mirrored with the content before use.
    if (orient & ORIENTATION_SWAP_XY)
    {
        std::swap(xs, ys);
        std::swap(xo, yo);
    }
    if (orient & ORIENTATION_FLIP_X)
        xo = -xo;
    if (orient & ORIENTATION_FLIP_Y)
        yo = -yo;
    if (!m_transform_container)
    {
        xs = ys = 1.0f;
        xo = yo = 0.0f;
    }

    float const sx = xform.xscale * xs;
    float const sy = xform.yscale * ys;
    if (!xform.uncentered)
    {
        // Keeps the middle in place when the picture is stretched: a stretch of 0.8 shifts by 0.5
        // - 0.4 = 0.1, which leaves an equal margin on both sides.
        xo += 0.5f - xs * 0.5f;
        yo += 0.5f - ys * 0.5f;
    }
    float const ox = xform.xscale * xo + xform.xoffs;
    float const oy = yo * xform.yscale + xform.yoffs;
    // The smaller scale keeps lines from growing thick when just one axis is stretched.
    float const line_width = std::min(sx, sy);

    // Vector systems state their own orientation in the low bits of their flags.
    int const system_orientation = int(m_manager.machine().system().flags & machine_flags::MASK_ORIENTATION) & 7;

    for (render_container::item const *curitem = container.items().first(); curitem; curitem = curitem->next())
    {
        render_bounds const ib = curitem->bounds();
        float x0 = ib.x0, y0 = ib.y0, x1 = ib.x1, y1 = ib.y1;
        orient_bounds(orient, x0, y0, x1, y1);

        bool const vector_origin = !m_transform_container && (curitem->flags() & PRIMFLAG_VECTOR);
        float const px = vector_origin ? rx : ox;
        float const py = vector_origin ? ry : oy;

        render_primitive::primitive_type type = render_primitive::INVALID;
        if (curitem->type() == render_container::CONTAINER_ITEM_LINE)
            type = render_primitive::LINE;
        else if (curitem->type() == render_container::CONTAINER_ITEM_QUAD)
            type = render_primitive::QUAD;
        render_primitive *const prim = list.alloc(type);
        prim->container = &container;
        if (type == render_primitive::INVALID)
        {
            // An unknown type is handed back as if clipped away, so it never reaches the
            // optimiser, which throws on such primitives.
            list.append_or_return(prim, true);
            continue;
        }

        // Both edges are rounded as positions, so quads that share an edge still meet after
        // scaling, without a gap or overlap.
        prim->bounds.x0 = float(round_nearest(sx * x0 + px));
        prim->bounds.y0 = float(round_nearest(sy * y0 + py));
        if (curitem->internal() & render_container::INTERNAL_FLAG_CHAR)
        {
            // Every character of a text keeps the same pixel width.
            prim->bounds.x1 = prim->bounds.x0 + float(round_nearest((x1 - x0) * sx));
            prim->bounds.y1 = prim->bounds.y0 + float(round_nearest((y1 - y0) * sy));
        }
        else
        {
            prim->bounds.x1 = float(round_nearest(px + x1 * sx));
            prim->bounds.y1 = float(round_nearest(py + y1 * sy));
        }
        prim->color = xform.color * curitem->color();
        prim->full_bounds = prim->bounds;

        bool clipped = true;
        if (type == render_primitive::LINE)
        {
            // Lines have no texture to carry the colour correction, so it is applied to their
            // colour here, alpha included.
            prim->color.a = container.apply_brightness_contrast_gamma_fp(prim->color.a);
            prim->color.r = container.apply_brightness_contrast_gamma_fp(prim->color.r);
            prim->color.g = container.apply_brightness_contrast_gamma_fp(prim->color.g);
            prim->color.b = container.apply_brightness_contrast_gamma_fp(prim->color.b);
            prim->width = line_width * curitem->width();
            prim->flags = curitem->flags();
            clipped = render_clip_line(prim->bounds, vector_origin ? root_cliprect : cliprect);
        }
        else
        {
            prim->flags = PRIMFLAG_TYPE_QUAD;
            // Flips reverse the edges; the texture coordinates chosen below carry the flip
            // instead.
            if (prim->bounds.x0 > prim->bounds.x1)
                std::swap(prim->bounds.x0, prim->bounds.x1);
            if (prim->bounds.y0 > prim->bounds.y1)
                std::swap(prim->bounds.y0, prim->bounds.y1);
            // Stored before clipping, so the unclipped extent stays known beside the visible one.
            prim->full_bounds = prim->bounds;

            u32 const itemflags = curitem->flags();
            u32 const blend =
                (blendmode == -1) ? (itemflags & PRIMFLAG_BLENDMODE_MASK) : PRIMFLAG_BLENDMODE(u32(blendmode));
            if (render_texture *const texture = curitem->texture())
            {
                // The orientation of the texture and that of the container are joined into one,
                // which picks the corner coordinates.
                int const t = orientation_combine(int(itemflags & PRIMFLAG_TEXORIENT_MASK), orient);
                float reqwidth = prim->bounds.x1 - prim->bounds.x0;
                float reqheight = prim->bounds.y1 - prim->bounds.y0;
                // The texture is scaled before it is turned, so a quarter turn asks for it with
                // width and height exchanged.
                if (t & ORIENTATION_SWAP_XY)
                    std::swap(reqwidth, reqheight);
                texture->get_scaled(texture_extent(reqwidth, m_maxtexwidth), texture_extent(reqheight, m_maxtexheight),
                                    prim->texture, list, itemflags);
                // Colour correction of textured quads comes from this table, so their own colour
                // is not adjusted here.
                prim->texture.palette = texture->get_adjusted_palette(container, prim->texture.palette_length);
                prim->texcoords = oriented_texcoords[t & 7];
                // Cuts the texture coordinates along with the bounds, so a clipped quad shows the
                // matching part of the picture and not a squeezed one.
                clipped = render_clip_quad(prim->bounds, cliprect, &prim->texcoords);
                prim->flags |= u32(t) | PRIMFLAG_TEXFORMAT(texture->format()) | (itemflags & ~0xfffu) | blend;
            }
            else
            {
                // No texture means no lookup table, so the correction goes into the colour; alpha
                // is left as it is.
                prim->color.r = container.apply_brightness_contrast_gamma_fp(prim->color.r);
                prim->color.g = container.apply_brightness_contrast_gamma_fp(prim->color.g);
                prim->color.b = container.apply_brightness_contrast_gamma_fp(prim->color.b);
                prim->texture.base = nullptr;
                if (!(itemflags & PRIMFLAG_VECTORBUF))
                {
                    // Untextured quads always blend.
                    prim->flags = (itemflags & ~PRIMFLAG_BLENDMODE_MASK) | PRIMFLAG_TYPE_QUAD |
                                  PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
                    clipped = render_clip_quad(prim->bounds, cliprect, nullptr);
                }
                else
                {
                    // The quad shows the vector buffer, whose coordinates follow the system's
                    // orientation. Its low two bits are both inverted when the axes are swapped
                    // and the flips are equal.
                    int v = system_orientation & 3;
                    if ((system_orientation & ORIENTATION_SWAP_XY) &&
                        ((system_orientation & ORIENTATION_FLIP_X) != 0) ==
                            ((system_orientation & ORIENTATION_FLIP_Y) != 0))
                        v ^= 3;
                    if (orient & ORIENTATION_SWAP_XY)
                        v = ((v & 1) << 1) | ((v & 2) >> 1);
                    int const t = v ^ orient;
                    prim->texcoords = oriented_texcoords[t & 7];
                    clipped = render_clip_quad(prim->bounds, cliprect, &prim->texcoords);
                    prim->flags = PRIMFLAG_TYPE_QUAD | u32(t) | (itemflags & ~0xfffu) | blend;
                }
            }
        }
        list.append_or_return(prim, clipped);
    }

    // The overlay multiplies over the whole item, unclipped.
    if (render_texture *const overlay = container.overlay_texture(); overlay && screen_overlay_enabled())
    {
        render_primitive *const prim = list.alloc(render_primitive::QUAD);
        prim->bounds = {xform.xoffs, xform.yoffs, xform.xoffs + xform.xscale, xform.yoffs + xform.yscale};
        prim->full_bounds = prim->bounds;
        prim->color = xform.color;
        // Computed in 64 bits, because the distance between two saturated ints can exceed 32. It
        // is then limited to at least 1 and at most the int range.
        s64 const w = s64(round_nearest(prim->bounds.x1)) - round_nearest(prim->bounds.x0);
        s64 const h = s64(round_nearest(prim->bounds.y1)) - round_nearest(prim->bounds.y0);
        u32 const uw = u32(std::clamp<s64>(w, 1, std::numeric_limits<s32>::max()));
        u32 const uh = u32(std::clamp<s64>(h, 1, std::numeric_limits<s32>::max()));
        bool const swap = (orient & ORIENTATION_SWAP_XY) != 0;
        // As with item textures, a quarter turn exchanges the requested width and height.
        overlay->get_scaled(swap ? uh : uw, swap ? uw : uh, prim->texture, list, 0);
        prim->texcoords = oriented_texcoords[orient & 7];
        prim->flags = u32(orient) | PRIMFLAG_TEXFORMAT(overlay->format()) | PRIMFLAG_BLENDMODE(BLENDMODE_RGB_MULTIPLY) |
                      PRIMFLAG_TEXSHADE;
        list.append_or_return(prim, false);
    }
}

// Draws one artwork element as a single textured quad. Where it goes is cached per slot, while the
// texture is asked for on each call, so that this list holds its own reference to the bitmap.
void render_target::add_element_primitives(render_primitive_list &list, object_transform const &xform,
                                           layout_view_item &item, std::size_t slot)
{
    layout_element *const element = item.element();
    if (!element)
        return;
    // Negative states use the image of state 0.
    int const state = std::max(item.element_state(), 0);
    render_texture *const texture = element->state_texture(state);
    if (!texture)
        return;

    bool const wrapx = item.scroll_wrap_x();
    bool const wrapy = item.scroll_wrap_y();
    float const sizex = item.scroll_size_x();
    float const sizey = item.scroll_size_y();
    float const posx = item.scroll_pos_x();
    float const posy = item.scroll_pos_y();
    render_primitive *const prim = list.alloc(render_primitive::QUAD);
    prim->color = xform.color;
    prim->flags = PRIMFLAG_BLENDMODE(u32(item.blend_mode())) | u32(xform.orientation) |
                  PRIMFLAG_TEXFORMAT(texture->format()) | ((wrapx || wrapy) ? PRIMFLAG_TEXWRAP : 0);

    // Grows to the highest slot seen and keeps its storage, so a steady view allocates nothing
    // here.
    if (m_placements.size() <= slot)
        m_placements.resize(slot + 1);
    element_placement &place = m_placements[slot];
    // Holds what the geometry depends on. Colour, state and blend mode are missing because they go
    // straight into the primitive and do not move it.
    element_placement_key const key{xform.xoffs,   xform.yoffs,   xform.xscale, xform.yscale, xform.orientation,
                                    sizex,         sizey,         posx,         posy,         wrapx,
                                    wrapy,         m_bounds.x0,   m_bounds.y0,  m_bounds.x1,  m_bounds.y1,
                                    m_maxtexwidth, m_maxtexheight};
    if (!place.valid || !(place.key == key))
    {
        s32 const pw = round_nearest(xform.xscale);
        s32 const ph = round_nearest(xform.yscale);
        s32 const x0 = round_nearest(xform.xoffs);
        s32 const y0 = round_nearest(xform.yoffs);
        // The size is rounded apart from the position, so an element keeps its pixel size while it
        // moves.
        render_bounds bounds{float(x0), float(y0), float(x0) + float(pw), float(y0) + float(ph)};

        bool const swap = (xform.orientation & ORIENTATION_SWAP_XY) != 0;
        // eu and ev are the pixels shown along the texture's own axes, which a quarter turn
        // exchanges.
        float const eu = float(swap ? ph : pw);
        float const ev = float(swap ? pw : ph);
        // The scroll size is the share of the texture in view: 100 pixels at 0.5 ask for a texture
        // of 200, limited to the target's maximum.
        u32 const texw = texture_extent(float(round_nearest(eu / usable_scroll_size(sizex))), m_maxtexwidth);
        u32 const texh = texture_extent(float(round_nearest(ev / usable_scroll_size(sizey))), m_maxtexheight);

        render_bounds const cliprect = intersect(bounds, m_bounds);

        // The distance position 1 scrolls. Without wrapping it stops when the far edge comes into
        // view: a texture of 200 showing 100 can move by 100, so position 0.5 gives 50 pixels, ul
        // = 0.25 and ur = 0.75. With wrapping it runs the full 200.
        float const ru = wrapx ? float(texw) : float(texw) - eu;
        float const rv = wrapy ? float(texh) : float(texh) - ev;
        float const ul = float(round_nearest(usable_scroll_pos(posx) * ru)) / float(texw);
        float const vt = float(round_nearest(usable_scroll_pos(posy) * rv)) / float(texh);
        float const ur = eu / float(texw) + ul;
        float const vb = ev / float(texh) + vt;

        // Orientations outside the table use the unturned entry.
        unsigned const set = (xform.orientation >= 0 && xform.orientation <= 7) ? unsigned(xform.orientation) : 0u;
        render_quad_texuv coords = oriented_texcoords[set];
        for (render_texuv *uv : {&coords.tl, &coords.tr, &coords.bl, &coords.br})
        {
            // The table marks the near edge with 0, so a corner is moved to the near or the far
            // side of the scrolled window and the orientation is kept.
            uv->u = (uv->u == 0.0f) ? ul : ur;
            uv->v = (uv->v == 0.0f) ? vt : vb;
        }

        place.valid = true;
        place.key = key;
        place.texwidth = texw;
        place.texheight = texh;
        // Taken before render_clip_quad, which changes bounds and coords in place.
        place.full_bounds = bounds;
        place.clipped = render_clip_quad(bounds, cliprect, &coords);
        place.bounds = bounds;
        place.texcoords = coords;
    }

    texture->get_scaled(place.texwidth, place.texheight, prim->texture, list, prim->flags);
    prim->full_bounds = place.full_bounds;
    prim->bounds = place.bounds;
    prim->texcoords = place.texcoords;
    list.append_or_return(prim, place.clipped);
}

// The extents describe the part of the target not yet covered, row by row: a negated height, a
// count, then runs of clear and covered pixels in turn, starting with clear. At first there is one
// row of full height with one clear run of full width.
void render_target::init_clear_extents() noexcept
{
    m_clear_extents[0] = -m_height;
    m_clear_extents[1] = 1;
    m_clear_extents[2] = m_width;
    m_clear_extent_count = 3;
}

// Cuts a rectangle out of the clear area. It must lie within one clear run of each row it meets;
// otherwise the result is false and the caller stops.
bool render_target::remove_clear_extent(render_bounds const &bounds) noexcept
{
    // Only a rectangle that wholly covers some pixel can be taken out; anything else ends the
    // optimisation, which leaves the picture as it is.
    if (!std::isfinite(bounds.x0) || !std::isfinite(bounds.y0) || !std::isfinite(bounds.x1) ||
        !std::isfinite(bounds.y1))
        return false;
    // Rounded inwards, because a partly covered pixel still needs clearing: 1.5 to 4.5 takes out 2
    // to 4.
    s32 const bx0 = saturate_int(std::ceil(bounds.x0));
    s32 const bx1 = saturate_int(std::floor(bounds.x1));
    s32 const by0 = saturate_int(std::ceil(bounds.y0));
    s32 const by1 = saturate_int(std::floor(bounds.y1));
    if (bx0 >= bx1 || by0 >= by1)
        return false;

    s32 *const base = m_clear_extents.data();
    s32 *const max = base + MAX_CLEAR_EXTENTS;
    s32 *last = base + m_clear_extent_count;
    bool result = true;

    // Room for count more integers at the end; running out ends the optimisation.
    auto const insert = [&](s32 *at, int count)
    {
        if (last + count > max)
            return false;
        // Moves the tail up, leaving the old values in the gap. The row splits below rely on that:
        // the gap keeps a copy of the row and only the heights need changing.
        std::memmove(at + count, at, std::size_t(last - at) * sizeof(s32));
        last += count;
        return true;
    };

    s32 *ext = base;
    s32 y = 0;
    while (ext < last && result)
    {
        // Heights are stored negated, so subtracting moves down.
        s32 yend = y - ext[0];
        if (by0 < yend && y < by1)
        {
            int const size = 2 + ext[1];
            if (y < by0)
            {
                if (!insert(ext, size))
                {
                    result = false;
                    break;
                }
                // Splits the row at the top of the rectangle. For a row from 0 to 100 and by0 = 20
                // the parts are 20 and 80 high, and the walk goes on with the lower one.
                ext[0] = -(by0 - y);
                ext[size] = -(yend - by0);
                ext += size;
                y = by0;
            }
            if (yend > by1)
            {
                if (!insert(ext, size))
                {
                    result = false;
                    break;
                }
                // Splits at the bottom and stays on the upper part, the one the rectangle covers.
                // The lower part is visited next and fails the overlap test.
                ext[0] = -(by1 - y);
                ext[size] = -(yend - by1);
                yend = by1;
            }

            s32 x = 0;
            for (int span = 0; span < ext[1]; span += 2)
            {
                s32 *const xext = ext + 2 + span;
                s32 const xend = x + xext[0];
                if (bx0 >= x && bx1 <= xend)
                {
                    if (!insert(xext + 1, 2))
                    {
                        result = false;
                        break;
                    }
                    // One clear run becomes clear, covered, clear: 0 to 10 with 3 to 5 taken out
                    // turns into 3, 2 and 5. Runs of length 0 are allowed and keep the alternation
                    // intact.
                    xext[0] = bx0 - x;
                    xext[1] = bx1 - bx0;
                    xext[2] = xend - bx1;
                    ext[1] += 2;
                    break;
                }
                // Sticks out of this clear run on one side, so it also touches pixels covered
                // before.
                if (bx0 < xend && bx1 > x)
                {
                    result = false;
                    break;
                }
                // A row ends with a clear run, so there is no covered run after the last one to
                // read.
                if (span + 1 >= ext[1])
                    break;
                s32 const covered_end = xend + xext[1];
                if (bx0 < covered_end && bx1 > xend)
                {
                    result = false;
                    break;
                }
                x = covered_end;
            }
        }
        // Uses the count as it is now, since a cut may have just raised it by 2.
        ext += 2 + ext[1];
        y = yend;
    }

    m_clear_extent_count = int(last - base);
    return result;
}

// Makes a black quad for each clear run that has a length and puts them at the head of the list in
// order: a null prev inserts at the front, and each later quad follows the one before it.
void render_target::add_clear_extents(render_primitive_list &list)
{
    render_primitive *prev = nullptr;
    s32 const *ext = m_clear_extents.data();
    s32 const *const last = ext + m_clear_extent_count;
    s32 y = 0;
    while (ext < last)
    {
        s32 const height = -ext[0];
        s32 const spans = ext[1];
        s32 x = 0;
        for (int span = 0; span < spans; span += 2)
        {
            s32 const length = ext[2 + span];
            if (length > 0)
            {
                render_primitive *const prim = list.alloc(render_primitive::QUAD);
                prim->bounds = {float(x), float(y), float(x) + float(length), float(y) + float(height)};
                prim->full_bounds = prim->bounds;
                prim->color = {1.0f, 0.0f, 0.0f, 0.0f};
                prim->flags = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);
                list.insert_after(prim, prev);
                prev = prim;
            }
            x += length;
            // Steps over the covered run, which the primitives of the list paint themselves.
            if (span + 1 < spans)
                x += ext[3 + span];
        }
        y += height;
        ext += 2 + spans;
    }
}

// Goes through the list from its front while the quads neither touch one another nor carry texture
// alpha. Those are drawn without blending and need no clearing beneath; the rest of the target is
// cleared with black quads. The first primitive that breaks the pattern ends the walk, since later
// ones could overlap it.
void render_target::add_clear_and_optimize_primitive_list(render_primitive_list &list)
{
    init_clear_extents();
    for (render_primitive *prim = list.first(); prim; prim = prim->next())
    {
        if (prim->type == render_primitive::LINE)
            break;
        if (prim->type != render_primitive::QUAD)
            throw emu_fatalerror("Unexpected primitive type");
        if (PRIMFLAG_GET_TEXFORMAT(prim->flags) == TEXFORMAT_ARGB32)
            break;
        if (!remove_clear_extent(prim->bounds))
            break;

        // Drawn onto cleared black: blending is the same as the premultiplied colour.
        u32 const blend = PRIMFLAG_GET_BLENDMODE(prim->flags);
        prim->flags = (prim->flags & ~PRIMFLAG_BLENDMODE_MASK) | PRIMFLAG_BLENDMODE(BLENDMODE_NONE);
        if (blend == BLENDMODE_RGB_MULTIPLY)
        {
            // Multiplying onto black gives black, so the texture is dropped and a plain black quad
            // remains.
            prim->texture.base = nullptr;
            prim->color = {1.0f, 0.0f, 0.0f, 0.0f};
        }
        else
        {
            // With alpha 0.5 a red of 0.8 over black is 0.4, so that is stored with alpha 1.
            prim->color.r *= prim->color.a;
            prim->color.g *= prim->color.a;
            prim->color.b *= prim->color.a;
            prim->color.a = 1.0f;
        }
    }
    // Inserted after the walk, so the new quads at the front are not examined by it.
    add_clear_extents(list);
}

// Gives the position as a fraction of the visible picture, so points in the border fall outside 0
// to 1. With 1440 pixels centred in 1920, x = 240 gives 0 and x = 960 gives 0.5. While a menu is
// open the fraction is of the whole target, which the interface covers.
std::pair<float, float> render_target::map_point_internal(s32 target_x, s32 target_y) const
{
    s32 viswidth, visheight;
    compute_visible_area(m_width, m_height, m_pixel_aspect, m_orientation, viswidth, visheight);
    ui_manager *const ui = m_manager.machine().ui();
    if (ui && ui->is_menu_active())
        return {float(target_x) / float(m_width), float(target_y) / float(m_height)};
    return {(float(target_x) - float(m_width - viswidth) * 0.5f) / float(viswidth),
            (float(target_y) - float(m_height - visheight) * 0.5f) / float(visheight)};
}

bool render_target::map_point_container(s32 target_x, s32 target_y, render_container &container, float &container_x,
                                        float &container_y)
{
    // A miss leaves -1 in both results, a value that no hit produces.
    container_x = container_y = -1.0f;
    layout_view *const view = current_view();
    if (!view)
        return false;
    auto [px, py] = map_point_internal(target_x, target_y);

    if (&container == &m_manager.ui_container())
    {
        // The far edge is excluded here, as it already lies one pixel outside.
        if (px >= 0.0f && px < 1.0f && py >= 0.0f && py < 1.0f)
        {
            container_x = float(target_x) / float(m_width);
            container_y = float(target_y) / float(m_height);
            return true;
        }
        return false;
    }

    // Item bounds are stored before the target's orientation is applied, so the point is turned
    // back and not each item turned forward.
    unorient_point(m_orientation, px, py);
    for (layout_view_item const &item : view->visible_screen_items())
    {
        screen_device const *const screen = item.screen();
        if (!screen || !screen->has_container() || &screen->container() != &container)
            continue;
        render_bounds const b = item.bounds();
        if (b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1)
        {
            container_x = fraction(px, b.x0, b.x1);
            container_y = fraction(py, b.y0, b.y1);
            return true;
        }
        // The first item that shows this container decides; a second view of the same screen is
        // not tried.
        return false;
    }
    return false;
}

// Finds the first clickable item under the point by two passes over sorted edges, one per axis,
// which leave a bit for each item whose span holds the point. Items set in both are then checked
// against their present bounds.
bool render_target::map_point_input(s32 target_x, s32 target_y, ioport_port *&input_port, u32 &input_mask,
                                    float &input_x, float &input_y)
{
    input_port = nullptr;
    input_mask = 0;
    input_x = input_y = -1.0f;
    layout_view *const view = current_view();
    if (!view)
        return false;
    auto [px, py] = map_point_internal(target_x, target_y);
    unorient_point(m_orientation, px, py);

    auto const &items = view->clickable_items();
    std::size_t const n = items.size();
    std::size_t const words = (n + 63) / 64;
    // Scratch space in one block, x bits first and y bits after them. assign clears it and reuses
    // its storage from call to call.
    m_hit_test.assign(2 * words, 0);
    u64 *const xbits = m_hit_test.data();
    u64 *const ybits = xbits + words;

    // The walk over the sorted edges stops at the first one right of the pointer, or at it and
    // ending an item (start edges come first at one position, so the pointer on an item's end
    // edge is in it). Each item's start edge sorts before its end edge, so a bit ends up set
    // exactly when one of the item's edges lies before the stop: the bits start from the nearest
    // mark (the toggles of the edges before it; the list's end toggles nothing) and the edges
    // between the mark and the stop are toggled.
    auto const pass =
        [n, words](layout_view::edge_vector const &edges, layout_view::edge_marks const &marks, float p, u64 *bits)
    {
        auto const stop =
            std::partition_point(edges.begin(), edges.end(),
                                 [p](layout_view::edge const &edge)
                                 { return edge.position() < p || (edge.position() == p && !edge.is_end()); });
        std::size_t const before = std::size_t(stop - edges.begin());
        std::size_t from = 0;
        // Uses the marks just when they were built for the same number of words; otherwise the
        // walk starts at the first edge, with bits that are all 0.
        if (marks.words() == words && marks.count())
        {
            std::size_t const stride = marks.stride();
            std::size_t const low = std::min(before / stride, marks.count() - 1);
            std::size_t const high = (low + 1 < marks.count()) ? (low + 1) * stride : edges.size();
            // Takes the nearer side. With a stride of 64 and before = 120, mark 2 at 128 is 8
            // edges away and mark 1 at 64 is 56 away, so it starts from mark 2 and takes back
            // edges 120 to 127.
            if (high - before < before - low * stride)
            {
                from = high;
                if (low + 1 < marks.count())
                    std::copy_n(marks.mark(low + 1), words, bits);
            }
            else
            {
                from = low * stride;
                std::copy_n(marks.mark(low), words, bits);
            }
        }
        // Toggling is its own inverse, so one loop serves for adding edges after the mark and for
        // taking back those before it.
        auto const first = edges.begin() + std::ptrdiff_t(std::min(from, before));
        auto const last = edges.begin() + std::ptrdiff_t(std::max(from, before));
        for (auto edge = first; edge != last; ++edge)
        {
            std::size_t const index = edge->index();
            if (index < n)
                bits[index >> 6] ^= u64(1) << (index & 63);
        }
    };
    pass(view->clickable_edges_x(), view->clickable_marks_x(), px, xbits);
    pass(view->clickable_edges_y(), view->clickable_marks_y(), py, ybits);

    for (std::size_t word = 0; word < words; ++word)
    {
        // Bits are taken from the lowest up, so candidates come in the order of clickable_items.
        for (u64 both = xbits[word] & ybits[word]; both; both &= both - 1)
        {
            std::size_t const i = word * 64 + std::size_t(__builtin_ctzll(both));
            layout_view_item const &item = items[i];
            // The edges span the item's animation steps together, so a candidate may be elsewhere
            // right now.
            render_bounds const b = item.bounds();
            if (b.x0 <= px && px <= b.x1 && b.y0 <= py && py <= b.y1)
            {
                auto const [port, mask] = item.input_port_and_mask();
                // The first item that is hit settles the matter: without a port it blocks the
                // items after it, and the search does not go on.
                if (!port)
                    return false;
                input_port = port;
                input_mask = mask;
                input_x = fraction(px, b.x0, b.x1);
                input_y = fraction(py, b.y0, b.y1);
                return true;
            }
        }
    }
    return false;
}
