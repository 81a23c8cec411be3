// Render textures, containers, targets and the render manager of a running machine.
//
// A screen hands its finished bitmap to a texture and puts one quad with that texture into its
// container; a target shows containers through its current view and builds primitive lists
// from them. Textures hand out their pixels directly or as cached scaled copies; containers
// carry the colour tables of their brightness, contrast and gamma. Each target loads its layouts
// (the given one, the system's artwork and built-in layouts, views generated for the screens)
// when it is made. The render manager owns the
// containers (one per screen, in device order, and the user interface's), every target and the
// pool of textures.
#ifndef ZELK_EMU_RENDER_RENDER_H
#define ZELK_EMU_RENDER_RENDER_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"
#include "layout.h"
#include "lib/util/palette.h"
#include "renderprim.h"
#include "emu/simple_list.h"

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ioport_port;
class running_machine;
class render_font;
class game_driver;

namespace util::xml
{
class data_node;
class file;
} // namespace util::xml

enum class config_level : int;
enum class config_type : int;
class render_manager;
class screen_device;

namespace zelk::test
{
class render_target_access;
}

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
constexpr u32 TARGET_NO_ART = 0x01;      // only views without artwork
constexpr u32 TARGET_SINGLE_FILE = 0x02; // the given layout alone
constexpr u32 TARGET_HIDDEN = 0x04;      // never shown: no UI, no saved settings, not live
constexpr u32 RENDER_CREATE_NO_ART = TARGET_NO_ART;
constexpr u32 RENDER_CREATE_SINGLE_FILE = TARGET_SINGLE_FILE;
constexpr u32 RENDER_CREATE_HIDDEN = TARGET_HIDDEN;

// How a target scales its picture to the surface.
enum : s32
{
    SCALE_UNEVEN_STRETCH = 0,   // both axes freely
    SCALE_UNEVEN_STRETCH_X = 1, // X freely, Y in whole multiples
    SCALE_UNEVEN_STRETCH_Y = 2, // Y freely, X in whole multiples
    SCALE_AUTO_STRETCH_XY = 3,  // 1 or 2 from the combined rotation
    SCALE_INTEGER = 4           // both axes in whole multiples
};

// Fills the whole destination from the rectangle of the source.
using texture_scaler_func = void (*)(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param);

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
    void get_scaled(u32 dwidth, u32 dheight, render_texinfo &texinfo, render_primitive_list &primlist, u32 flags = 0);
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
        u32 width = 0, height = 0; // the bitmap's, kept here for the look-up; 0 without one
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
    u32 m_serial = 0; // counts set_bitmap and release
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

// A surface the host presents: a list of views, one of which is current, the surface's size and
// pixel aspect, the orientation and the layer configuration (bit 0 zoom to screen, bit 1 screen
// overlay). The scaling choices, orientation and layers come from the options at construction;
// the user's view, zoom and rotation come back from the system's saved settings, and what
// differs from the construction-time values is saved again.
class render_target
{
public:
    static constexpr u8 LAYER_CONFIG_ZOOM_TO_SCREEN = 0x01;
    static constexpr u8 LAYER_CONFIG_ENABLE_SCREEN_OVERLAY = 0x02;
    static constexpr u8 LAYER_CONFIG_DEFAULT = LAYER_CONFIG_ENABLE_SCREEN_OVERLAY;

    // The given layout first (a null record gives none), then, unless the flags hold
    // TARGET_SINGLE_FILE, the artwork and built-in layouts of the system and the generated views.
    // Throws emu_fatalerror when the generated layout does not build.
    render_target(render_manager &manager, internal_layout const *layoutfile, u32 flags);
    render_target(render_manager &manager, util::xml::data_node const &layout, u32 flags);
    render_target(render_target const &) = delete;
    render_target &operator=(render_target const &) = delete;

    render_manager &manager() const noexcept { return m_manager; }
    render_target *next() const noexcept { return m_next; }
    bool hidden() const noexcept { return (m_flags & TARGET_HIDDEN) != 0; }
    u32 flags() const noexcept { return m_flags; }
    float max_update_rate() const noexcept { return m_max_update_rate; }
    void set_max_update_rate(float rate) noexcept { m_max_update_rate = rate; }

    s32 width() const noexcept { return m_width; }
    s32 height() const noexcept { return m_height; }
    float pixel_aspect() const noexcept { return m_pixel_aspect; }
    render_bounds const &bounds() const noexcept { return m_bounds; }
    // At least 1 x 1 (a minimised window is 0 x 0); a pixel aspect that is 0, negative or not
    // finite counts as 1.
    void set_bounds(s32 width, s32 height, float pixel_aspect = 0.0f) noexcept;
    s32 max_texture_width() const noexcept { return m_maxtexwidth; }
    s32 max_texture_height() const noexcept { return m_maxtexheight; }
    void set_max_texture_size(s32 maxwidth, s32 maxheight) noexcept
    {
        m_maxtexwidth = maxwidth;
        m_maxtexheight = maxheight;
    }
    // The size of the current view's picture on a surface of the given size, pixel aspect and
    // orientation, as the scale mode and the aspect options shape it. Sizes below 1 count as 1,
    // a pixel aspect that is 0, negative or not finite as 1. Throws emu_fatalerror without views.
    void compute_visible_area(s32 target_width, s32 target_height, float target_pixel_aspect, int target_orientation,
                              s32 &visible_width, s32 &visible_height) const;
    // The smallest size that shows each screen of the current view at one surface pixel per
    // screen pixel at least (640 x 480 without screens, and once the machine is exiting).
    // Throws emu_fatalerror without views.
    void compute_minimum_size(s32 &minwidth, s32 &minheight) const;

    int orientation() const noexcept { return m_orientation; }
    void set_orientation(int orientation) noexcept { m_orientation = orientation; }
    int base_orientation() const noexcept { return m_base_orientation; }
    u8 layer_config() const noexcept { return m_layerconfig; }
    u8 base_layer_config() const noexcept { return m_base_layerconfig; }
    bool zoom_to_screen() const noexcept { return (m_layerconfig & LAYER_CONFIG_ZOOM_TO_SCREEN) != 0; }
    bool screen_overlay_enabled() const noexcept { return (m_layerconfig & LAYER_CONFIG_ENABLE_SCREEN_OVERLAY) != 0; }
    void set_zoom_to_screen(bool enable);
    void set_screen_overlay_enabled(bool enable);
    // Recomputes the current view for its mask and the zoom bit.
    void update_layer_config();
    s32 scale_mode() const noexcept { return m_scale_mode; }
    void set_scale_mode(s32 mode) noexcept { m_scale_mode = mode; }
    bool keepaspect() const noexcept { return m_keepaspect; }
    // Read by the next frame's sizing; a window follows the target's flag.
    void set_keepaspect(bool keep) noexcept { m_keepaspect = keep; }
    bool int_overscan() const noexcept { return m_int_overscan; }
    s32 int_scale_x() const noexcept { return m_int_scale_x; }
    s32 int_scale_y() const noexcept { return m_int_scale_y; }

    // The target's position among the manager's targets; -1 once it has left the list.
    int index() const noexcept;
    bool is_ui_target() const noexcept;
    // Binds the layout files' items to the machine's devices, then recomputes and preloads the
    // current view.
    void resolve_tags();
    unsigned view() const noexcept { return m_curview; }
    layout_view *current_view() const noexcept { return m_curview < m_views.size() ? m_views[m_curview] : nullptr; }
    // An index past the last view is ignored.
    void set_view(unsigned viewindex);
    // The current view's visibility toggles, a bit each; 0 without views.
    u32 visibility_mask() const noexcept { return m_curview < m_masks.size() ? m_masks[m_curview] : 0; }
    // Bit index of the current view's mask (indexes of 32 and more are ignored), then the view is
    // recomputed and preloaded.
    void set_visibility_toggle(unsigned index, bool enable);

    // The layout files in load order, and whether the system's own, a parent's or the override
    // artwork was found among them.
    std::list<layout_file> const &layout_files() const noexcept { return m_filelist; }
    bool have_external_art() const noexcept { return m_have_external_art; }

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
    // Null past the last view.
    char const *view_name(unsigned index) const noexcept
    {
        return index < m_views.size() ? m_views[index]->name().c_str() : nullptr;
    }
    // 0 for a view the target does not have.
    unsigned view_index(layout_view const &view) const noexcept;
    // The view to start with: the first whose name begins with viewname in any letter case;
    // for "auto", an empty name or no match, the view of this target's own screen alone (when
    // there are targets enough for every screen; the screen follows the target's position among
    // the targets that are, like it, hidden or not), else a view of all screens, else 0.
    unsigned configured_view(char const *viewname, int targetindex, int numtargets) const;
    // The view in force before the system's saved settings applied; null until recorded.
    layout_view *base_view() const noexcept { return m_base_view; }

    // Records the base view once; a node applies the saved view, zoom and rotation. Names and
    // values that match nothing are skipped.
    void config_load(util::xml::data_node const *targetnode);
    // Writes "index", then what differs from the base; false when nothing did.
    bool config_save(util::xml::data_node &targetnode) const;

    // This frame's list, built into the next of the three lists under its lock: the current
    // view's items (or, before the machine resets, a black picture in a dark grey frame), the
    // interface on the UI target, then quads clearing what no opaque quad covers, the covered
    // quads marked for drawing without blending. Throws emu_fatalerror without views; the lock
    // is released on every way out.
    render_primitive_list &get_primitives();
    // The list the next get_primitives builds.
    unsigned list_index() const noexcept { return m_listindex; }
    // Whether the core applies the screen containers' user offsets and scales; a renderer that
    // does so itself clears it.
    bool transform_container() const noexcept { return m_transform_container; }
    void set_transform_container(bool transform) noexcept { m_transform_container = transform; }

    // A surface position in the container's units (the interface's in whole-surface units);
    // false with -1, -1 outside it.
    bool map_point_container(s32 target_x, s32 target_y, render_container &container, float &container_x,
                             float &container_y);
    // The clickable item under a surface position: its port and mask and the position within
    // it. The first item under the position that drives no port ends the search. False with
    // null, 0, -1, -1 when nothing is hit.
    bool map_point_input(s32 target_x, s32 target_y, ioport_port *&input_port, u32 &input_mask, float &input_x,
                         float &input_y);

    static constexpr int MAX_CLEAR_EXTENTS = 1000;

private:
    friend class render_manager;
    friend class zelk::test::render_target_access;

    // Where one object lands on the target, in target pixels.
    struct object_transform
    {
        float xoffs, yoffs;
        float xscale, yscale;
        render_color color;
        int orientation;
        bool uncentered;
    };

    void add_container_primitives(render_primitive_list &list, object_transform const &root_xform,
                                  object_transform const &xform, render_container &container, int blendmode);
    void add_element_primitives(render_primitive_list &list, object_transform const &xform, layout_view_item &item,
                                std::size_t slot);
    // Where an element item's quad went last frame, with everything its place depends on; an item
    // that keeps its place (most of them, frame after frame) reuses it.
    struct element_placement_key
    {
        float xoffs, yoffs, xscale, yscale;
        int orientation;
        float sizex, sizey, posx, posy;
        bool wrapx, wrapy;
        float bounds_x0, bounds_y0, bounds_x1, bounds_y1; // the target's
        s32 maxtexwidth, maxtexheight;
        bool operator==(element_placement_key const &) const = default;
    };
    struct element_placement
    {
        bool valid = false;
        element_placement_key key;
        u32 texwidth, texheight;
        render_bounds full_bounds, bounds;
        render_quad_texuv texcoords;
        bool clipped;
    };
    // The clear pass: bands of spans from the top of the target down, each band its negated
    // height, its span count and the spans, alternately to clear and covered.
    void init_clear_extents() noexcept;
    bool remove_clear_extent(render_bounds const &bounds) noexcept;
    void add_clear_extents(render_primitive_list &list);
    void add_clear_and_optimize_primitive_list(render_primitive_list &list);
    // Surface pixels to view units (whole-surface units while a menu is up).
    std::pair<float, float> map_point_internal(s32 target_x, s32 target_y) const;

    // Construction steps before and after the layouts load.
    void init_from_options();
    void init_views();
    // Whether the target lists the view (TARGET_NO_ART keeps views without art only).
    bool view_usable(layout_view const &view) const noexcept;
    void recompute_current(bool preload);

    // Layout loading: each form appends what it built to the file list and reports whether it
    // built anything. A document, with its search path and directory (either may be null).
    bool load_layout_file(device_t &device, util::xml::data_node const &rootnode, char const *searchpath,
                          char const *dirname);
    // A built-in record, for the device (the root device when null).
    bool load_layout_file(char const *dirname, internal_layout const &layout_data, device_t *device = nullptr);
    // Every match of dirname/filename.lay on the artwork path.
    bool load_layout_file(char const *dirname, char const *filename);
    bool load_named_artwork(char const *name);
    void load_layout_files(internal_layout const *layoutfile, bool singlefile);
    void load_layout_files(util::xml::data_node const &rootnode, bool singlefile);
    void load_additional_layout_files(char const *basename, bool have_artwork);

    render_manager &m_manager;
    render_target *m_next = nullptr;
    u32 m_flags;
    float m_max_update_rate = 0.0f;
    unsigned m_curview = 0;
    std::list<layout_file> m_filelist;
    std::vector<layout_view *> m_views; // into the files
    std::vector<u32> m_masks;           // each view's visibility toggles
    std::array<render_primitive_list, 3> m_primlists;
    s32 m_width = 640;
    s32 m_height = 480;
    render_bounds m_bounds{0.0f, 0.0f, 640.0f, 480.0f};
    bool m_keepaspect = false;
    bool m_int_overscan = false;
    float m_pixel_aspect = 0.0f;
    s32 m_scale_mode = SCALE_UNEVEN_STRETCH;
    s32 m_int_scale_x = 0;
    s32 m_int_scale_y = 0;
    int m_orientation = 0;
    u8 m_layerconfig = LAYER_CONFIG_DEFAULT;
    layout_view *m_base_view = nullptr;
    int m_base_orientation = 0;
    u8 m_base_layerconfig = LAYER_CONFIG_DEFAULT;
    s32 m_maxtexwidth = 65536;
    s32 m_maxtexheight = 65536;
    unsigned m_listindex = 0;
    std::vector<u64> m_hit_test;                 // 2n bits for n clickable items: horizontal, then vertical
    std::vector<element_placement> m_placements; // by position among the drawn element items
    bool m_transform_container = true;
    int m_clear_extent_count = 0;
    std::array<s32, MAX_CLEAR_EXTENTS> m_clear_extents{};
    bool m_have_external_art = false;
};

// The layout generated for the screens, in screen order: each screen alone (and at its pixels'
// aspect where that differs), a cocktail view for one screen, and with `together` the
// arrangements of all screens. Throws emu_fatalerror when the document cannot be made.
std::unique_ptr<util::xml::file> render_generate_screen_layout(std::vector<screen_device *> const &screens,
                                                               bool together);

// The parents of the system in the system list, nearest first; a system not in the list has
// none. At most as many as the list has entries, so that a cycle in a hand-made list ends.
std::vector<game_driver const *> render_parent_chain(char const *system);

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

    // Binds the layouts' views to the devices, once every device has started; targets made
    // later are bound as they are made.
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

    // Appended to the target list; a throw leaves the list as it was. The first target that is
    // not hidden becomes the UI target.
    render_target *target_alloc(internal_layout const *layoutfile = nullptr, u32 flags = 0);
    render_target *target_alloc(util::xml::data_node const &layout, u32 flags = 0);
    // Null and targets not in the list are ignored. Freeing the UI target hands the interface to
    // the first remaining target that is not hidden, or to none.
    void target_free(render_target *target) noexcept;
    std::vector<std::unique_ptr<render_target>> const &targets() const noexcept { return m_targets; }
    render_target *first_target() const noexcept { return m_targets.empty() ? nullptr : m_targets.front().get(); }
    int target_index(render_target const &target) const noexcept;
    // Among the targets that are not hidden, as target_by_index counts; -1 for a hidden one.
    int visible_index(render_target const &target) const noexcept;
    // The index-th target that is not hidden, from 0; null when there is none.
    render_target *target_by_index(int index) const noexcept;
    render_target *ui_target() const noexcept { return m_ui_target; }
    void set_ui_target(render_target &target) noexcept { m_ui_target = &target; }

    // Height over width of what the container is drawn on, for laying out text: the UI target's
    // surface for the interface (1 without a UI target), else the screen's visible area
    // limited to 0.66 ... 1.5.
    float ui_aspect(render_container const *rc = nullptr) const noexcept;

    // Whether the current view of a visible target shows the screen.
    bool is_live(screen_device const &screen) const noexcept;
    // The lowest non-zero update rate a target asks for; 0 when none does.
    float max_update_rate() const noexcept;

private:
    render_target *add_target(std::unique_ptr<render_target> &&target);
    void relink_targets() noexcept;
    // The "video" node: the UI target, each target's view, zoom and rotation, each screen's
    // colour and geometry settings.
    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);
    void load_screen_settings(util::xml::data_node const &screennode);

    running_machine &m_machine;
    std::vector<std::unique_ptr<render_target>> m_targets;
    render_target *m_ui_target = nullptr;
    bool m_tags_resolved = false; // the devices have started
    u32 m_live_textures = 0;
    u64 m_texture_id = 0;
    simple_list<render_texture> m_texture_pool;                     // released textures, linked through m_next
    std::vector<std::unique_ptr<render_texture>> m_texture_storage; // every texture made
    std::unique_ptr<render_container> m_ui_container;
    std::vector<std::unique_ptr<render_container>> m_screen_containers;
};

#endif
