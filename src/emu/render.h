// Render textures, containers, targets and the render manager of a running machine.
//
// A screen hands its finished bitmap to a texture and puts one quad with that texture into its
// container; a target shows containers through its current view and builds primitive lists
// from them. Textures hand out their pixels directly or as cached scaled copies; containers
// carry the colour tables of their brightness, contrast and gamma. Until layouts are loaded
// onto targets, each target has one generated view per screen. The render manager owns the
// containers (one per screen, in device order, and the user interface's), every target and the
// pool of textures.
#ifndef ZELK_EMU_RENDER_H
#define ZELK_EMU_RENDER_H

#include "coretypes.h"

#include "bitmap.h"
#include "layout.h"
#include "palette.h"
#include "renderprim.h"
#include "simple_list.h"

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

class running_machine;
class render_font;
class render_manager;
class screen_device;

// A layout compiled into the program: the compressed text of a layout document.
class internal_layout
{
public:
    enum compression : u8
    {
        NONE = 0,
        ZLIB = 1
    };

    std::size_t text_size;   // after inflation, without a terminating zero
    std::size_t stream_size; // of the compressed stream
    u8 stream_kind;          // a compression
    u8 const *stream;
};

// The layouts compiled into the program.
extern internal_layout const layout_noscreens;
extern internal_layout const layout_dualhsxs;
extern internal_layout const layout_dualhovu;
extern internal_layout const layout_dualhuov;
extern internal_layout const layout_triphsxs;
extern internal_layout const layout_quadhsxs;
extern internal_layout const layout_monitors;

// Render target creation flags.
constexpr u32 RENDER_CREATE_NO_ART = 0x02;
constexpr u32 RENDER_CREATE_HIDDEN = 0x04;

// Fills the whole destination from the rectangle of the source.
using texture_scaler_func = void (*)(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds,
                                     void *param);

// An image for the renderers: a source bitmap (not owned), the rectangle of it to show and the
// pixel format. Without a scaler the renderers get the source pixels themselves; with one, a
// cache of scaled copies, one per size asked for. Before a bitmap a primitive list may point into
// is replaced or deleted, every list that refers to it is released under its lock.
class render_texture
{
public:
    static constexpr int MAX_TEXTURE_SCALES = 100;

    render_texture() noexcept = default;
    ~render_texture();
    render_texture(render_texture const &) = delete;
    render_texture &operator=(render_texture const &) = delete;

    // Binds the texture to the manager; a null scaler keeps the one it has.
    void reset(render_manager &manager, texture_scaler_func scaler = nullptr, void *param = nullptr) noexcept;
    // Drops the bitmap and every scaled copy, and the scaler, for the pool.
    void release() noexcept;

    void set_bitmap(bitmap_t &bitmap, rectangle const &sbounds, texture_format format);
    bitmap_t *bitmap() const noexcept { return m_bitmap; }
    rectangle const &sbounds() const noexcept { return m_sbounds; }
    texture_format format() const noexcept { return m_format; }
    texture_scaler_func scaler() const noexcept { return m_scaler; }

    // The renderers' identifier; the previous one is kept until it has been handed out once.
    u64 id() const noexcept { return m_id; }
    u64 old_id() const noexcept { return m_old_id; }
    void set_id(u64 id) noexcept
    {
        m_old_id = m_id;
        m_id = id;
    }

    // Texels for a quad of dwidth by dheight target pixels; the bitmap handed out is recorded in
    // primlist. Throws emu_fatalerror when every copy is in use by that list.
    void get_scaled(u32 dwidth, u32 dheight, render_texinfo &texinfo, render_primitive_list &primlist,
                    u32 flags = 0);
    // The colour lookup for the texture's format in a container, or null; length is written
    // only with a table.
    rgb_t const *get_adjusted_palette(render_container &container, u32 &length);

    // The standard scaler: the resampler over the source rectangle, in white.
    static void hq_scale(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param);

    render_texture *next() const noexcept { return m_next; }
    render_texture *m_next = nullptr; // link in the manager's pool

private:
    struct scaled_texture
    {
        std::unique_ptr<bitmap_argb32> bitmap;
        u32 seqid = 0;
    };

    void invalidate(void const *refptr) const;
    void drop_scaled() noexcept;

    render_manager *m_manager = nullptr;
    bitmap_t *m_bitmap = nullptr;
    rectangle m_sbounds{0, -1, 0, -1};
    texture_format m_format = TEXFORMAT_ARGB32;
    u64 m_id = ~u64(0);
    u64 m_old_id = ~u64(0);
    texture_scaler_func m_scaler = nullptr;
    void *m_param = nullptr;
    u32 m_curseq = 0;
    std::array<scaled_texture, MAX_TEXTURE_SCALES> m_scaled;
};

// A list of things to draw in container units (0 to 1 on both axes), with the user's
// adjustments for what it shows and the colour tables that apply them. Items are pooled and
// never freed while the container lives; a frame's items go back in one splice. A container
// takes no lock: items must not change while a target builds primitives from it.
class render_container
{
public:
    enum item_type : u8
    {
        CONTAINER_ITEM_LINE = 0,
        CONTAINER_ITEM_QUAD = 1
    };

    static constexpr u32 INTERNAL_FLAG_CHAR = 0x00000001;

    struct user_settings
    {
        int orientation = 0;
        float brightness = 1.0f;
        float contrast = 1.0f;
        float gamma = 1.0f;
        float xscale = 1.0f;
        float yscale = 1.0f;
        float xoffset = 0.0f;
        float yoffset = 0.0f;
    };

    class item
    {
    public:
        item *next() const noexcept { return m_next; }
        u8 type() const noexcept { return m_type; }
        render_bounds const &bounds() const noexcept { return m_bounds; }
        render_color const &color() const noexcept { return m_color; }
        u32 flags() const noexcept { return m_flags; }
        u32 internal() const noexcept { return m_internal; }
        float width() const noexcept { return m_width; }
        render_texture *texture() const noexcept { return m_texture; }

    private:
        friend class render_container;
        friend class simple_list<item>;

        item *m_next = nullptr;
        u8 m_type = CONTAINER_ITEM_LINE;
        render_bounds m_bounds;
        render_color m_color;
        u32 m_flags = 0;
        u32 m_internal = 0;
        float m_width = 0.0f;
        render_texture *m_texture = nullptr;
    };

    // A screen container takes the screen's orientation and the options' colour adjustments.
    render_container(render_manager &manager, screen_device *screen = nullptr);
    ~render_container();
    render_container(render_container const &) = delete;
    render_container &operator=(render_container const &) = delete;

    render_manager &manager() const noexcept { return m_manager; }
    screen_device *screen() const noexcept { return m_screen; }

    item &add_generic(u8 type, float x0, float y0, float x1, float y1, rgb_t argb);
    item &add_line(float x0, float y0, float x1, float y1, float width, rgb_t argb, u32 flags);
    item &add_quad(float x0, float y0, float x1, float y1, rgb_t argb, render_texture *texture, u32 flags);
    // The glyph's quad, alpha-blended, placed from the origin at (x0, y0) on a line of the height.
    item &add_char(float x0, float y0, float height, float aspect, rgb_t argb, render_font &font, char32_t ch);
    // The items go back to the free pool in one splice.
    void empty() noexcept { m_free_items.splice_all(m_items); }
    bool is_empty() const noexcept { return m_items.empty(); }
    simple_list<item> const &items() const noexcept { return m_items; }
    int free_item_count() const noexcept { return m_free_items.count(); }

    user_settings const &get_user_settings() const noexcept { return m_user; }
    void set_user_settings(user_settings const &settings);

    int orientation() const noexcept { return m_user.orientation; }
    float brightness() const noexcept { return m_user.brightness; }
    float contrast() const noexcept { return m_user.contrast; }
    float gamma() const noexcept { return m_user.gamma; }
    float xscale() const noexcept { return m_user.xscale; }
    float yscale() const noexcept { return m_user.yscale; }
    float xoffset() const noexcept { return m_user.xoffset; }
    float yoffset() const noexcept { return m_user.yoffset; }

    // The overlay multiplied over a screen: not owned; null removes it.
    void set_overlay(bitmap_argb32 *bitmap);
    bitmap_argb32 *overlay() const noexcept { return m_overlay_bitmap; }
    render_texture *overlay_texture() const noexcept { return m_overlay_texture; }

    // Brightness, contrast and gamma of one value.
    u8 apply_brightness_contrast_gamma(u8 value) const noexcept;
    float apply_brightness_contrast_gamma_fp(float value) const noexcept;
    // Applies the palette's changes since the last call; every frame, before primitives are built.
    void update_palette();
    // The lookup a primitive of that texture format needs, and its entry count.
    rgb_t const *bcg_lookup_table(int texformat, u32 &length, palette_t *palette = nullptr);
    rgb_t const *channel_lookup() const noexcept { return m_channel_lookup.data(); }
    bool is_bcg_identity() const noexcept
    {
        return m_user.brightness == 1.0f && m_user.contrast == 1.0f && m_user.gamma == 1.0f;
    }

private:
    void recompute_lookups();
    rgb_t adjusted_entry(rgb_t colour) const noexcept;
    static void overlay_scale(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param);

    render_manager &m_manager;
    simple_list<item> m_items;
    simple_list<item> m_free_items;
    screen_device *m_screen;
    user_settings m_user;
    bitmap_argb32 *m_overlay_bitmap = nullptr;
    render_texture *m_overlay_texture = nullptr;
    std::unique_ptr<palette_client> m_palette_client;
    std::vector<rgb_t> m_palette_lookup;
    std::array<rgb_t, 0x400> m_channel_lookup{};
};

// A surface the host presents: a list of views, one of which is current.
class render_target
{
public:
    render_target(render_manager &manager, internal_layout const *layoutfile, u32 flags);
    render_target(render_target const &) = delete;
    render_target &operator=(render_target const &) = delete;

    render_manager &manager() const noexcept { return m_manager; }
    render_target *next() const noexcept { return m_next; }
    bool hidden() const noexcept { return (m_flags & RENDER_CREATE_HIDDEN) != 0; }
    float max_update_rate() const noexcept { return m_max_update_rate; }
    void set_max_update_rate(float rate) noexcept { m_max_update_rate = rate; }

    // The target's position among the manager's targets; -1 once it has left the list.
    int index() const noexcept;
    unsigned view() const noexcept { return m_curview; }
    layout_view *current_view() const noexcept
    {
        return m_curview < m_views.size() ? m_views[m_curview] : nullptr;
    }
    // An index past the last view is ignored.
    void set_view(unsigned viewindex) noexcept;

    // The target rotates through its primitive lists, so a renderer can still draw the previous
    // frame while the next is built.
    render_primitive_list &primitive_list(unsigned index) noexcept { return m_primlists[index % m_primlists.size()]; }
    // Releases, each under its lock, every list that refers to the bitmap.
    void invalidate_all(void const *refptr);
    std::size_t view_count() const noexcept { return m_views.size(); }
    layout_view *view_by_index(unsigned index) const noexcept
    {
        return index < m_views.size() ? m_views[index] : nullptr;
    }

private:
    friend class render_manager;

    render_manager &m_manager;
    render_target *m_next = nullptr;
    u32 m_flags;
    float m_max_update_rate = 0.0f;
    unsigned m_curview = 0;
    std::list<layout_file> m_filelist;
    std::vector<layout_view *> m_views; // into the files
    std::array<render_primitive_list, 3> m_primlists;
};

// Render targets, containers and textures of a running machine.
class render_manager
{
public:
    explicit render_manager(running_machine &machine);
    ~render_manager();
    render_manager(render_manager const &) = delete;
    render_manager &operator=(render_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    render_container &ui_container() noexcept { return *m_ui_container; }
    std::vector<std::unique_ptr<render_container>> const &screen_containers() const noexcept
    {
        return m_screen_containers;
    }

    // Binds the layouts' views to the devices, once every device has started.
    void resolve_tags();

    // A texture from the pool, or a new one, with the next id; the caller gives it back with
    // texture_free. Textures are never deleted while the manager lives.
    render_texture *texture_alloc(texture_scaler_func scaler = nullptr, void *param = nullptr);
    // Null is ignored; the texture is released and pooled.
    void texture_free(render_texture *texture) noexcept;
    u32 live_textures() const noexcept { return m_live_textures; }
    int pooled_textures() const noexcept { return m_texture_pool.count(); }

    // Releases every target's lists that refer to the bitmap; null is ignored.
    void invalidate_all(void const *refptr);

    // A new font for the caller: the host's, a BDF file on "fontpath" or the built-in one.
    std::unique_ptr<render_font> font_alloc(char const *filename);

    // Appended to the target list; a hidden target is never the first visible one.
    render_target *target_alloc(internal_layout const *layoutfile = nullptr, u32 flags = 0);
    // Null and targets not in the list are ignored.
    void target_free(render_target *target) noexcept;
    render_target *first_target() const noexcept { return m_targets.empty() ? nullptr : m_targets.front().get(); }
    int target_index(render_target const &target) const noexcept;

    // Whether the current view of a visible target shows the screen.
    bool is_live(screen_device const &screen) const noexcept;
    // The lowest non-zero update rate a target asks for; 0 when none does.
    float max_update_rate() const noexcept;

private:
    void relink_targets() noexcept;

    running_machine &m_machine;
    std::vector<std::unique_ptr<render_target>> m_targets;
    u32 m_live_textures = 0;
    u64 m_texture_id = 0;
    simple_list<render_texture> m_texture_pool; // released textures, linked through m_next
    std::vector<std::unique_ptr<render_texture>> m_texture_storage; // every texture made
    std::unique_ptr<render_container> m_ui_container;
    std::vector<std::unique_ptr<render_container>> m_screen_containers;
};

#endif
