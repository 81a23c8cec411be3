// Layout elements: the named drawables of a layout file, and the base of their components.
//
// An element is an ordered list of components (rectangles, disks, text, counters, segment
// displays, pictures, reels), each shown in the states its mask and value select, at bounds and
// in colours that may move with the state. Component bounds are normalised so that their union
// fills the element's unit square. A view item shows the element in an integer state: the
// element folds the state into a texture slot (states with bits above the element's mask share
// the upper half of the slots, told apart by their low bits), and each slot owns one render
// texture whose pixels are drawn on demand, at the size the renderer asks for. Slots are made
// only for states that are shown, at addresses that never move: textures point back at them, so
// an element stays where it was built.
#ifndef ZELK_EMU_RENDER_LAYOUTELEM_H
#define ZELK_EMU_RENDER_LAYOUTELEM_H

#include "lib/util/coretypes.h"

#include "lib/util/bitmap.h"
#include "layoutenv.h"
#include "renderprim.h"

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class render_font;
class render_texture;
class running_machine;

class layout_element
{
public:
    using environment = emu::render::detail::layout_environment;

    class component;
    class image_component;
    class text_component;
    class simplecounter_component;
    class reel_component;
    class segment_component;
    class led7seg_component;
    class led14seg_component;
    class led14segsc_component;
    class led16seg_component;
    class led16segsc_component;
    class rect_component;
    class disk_component;

    using component_ptr = std::unique_ptr<component>;
    using make_component_func = component_ptr (*)(environment &env, util::xml::data_node const &compnode);

    // One texture slot: the render texture that shows the element at one folded state.
    class texture
    {
    public:
        texture() noexcept = default;
        texture(texture &&that) noexcept;
        texture &operator=(texture &&that) noexcept;
        ~texture();

        layout_element *element() const noexcept { return m_element; }
        render_texture *get() const noexcept { return m_texture; }
        int state() const noexcept { return m_state; }

    private:
        friend class layout_element;

        layout_element *m_element = nullptr;
        render_texture *m_texture = nullptr;
        int m_state = 0;
    };

    // Throws layout_syntax_error for a child that names no component kind; the components'
    // own errors pass through.
    layout_element(environment &env, util::xml::data_node const &elemnode);
    virtual ~layout_element();
    layout_element(layout_element const &) = delete;
    layout_element &operator=(layout_element const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    int default_state() const noexcept { return m_defstate; }
    // The OR of what the components need: all ones below some bit, or 0.
    u32 state_mask() const noexcept { return m_statemask; }
    bool fold_high() const noexcept { return m_foldhigh; }
    std::vector<component_ptr> const &components() const noexcept { return m_complist; }

    // The slot index that shows a state.
    u32 fold_state(int state) const noexcept;
    // The texture of the state's slot, made on first use and kept until the element goes.
    render_texture *state_texture(int state);
    // Slots made so far.
    std::size_t texture_count() const noexcept { return m_elemtex.size(); }

    // Loads what the components load ahead of their first draw.
    void preload();

    // Draws the slot index's picture into dest (cleared beforehand) at dest's size.
    void draw_folded(bitmap_argb32 &dest, int index) const;
    // The textures' scaler; param is the slot.
    static void element_scale(bitmap_argb32 &dest, bitmap_argb32 &source, rectangle const &sbounds, void *param);

    // The component kinds by node name, sorted by name; a constant table.
    struct component_maker
    {
        std::string_view name;
        make_component_func make;
    };
    static component_maker const s_make_component[11];
    // The kind registered under a node name, or null.
    static make_component_func find_component_maker(std::string_view name) noexcept;

private:
    running_machine &m_machine;
    std::vector<component_ptr> m_complist;
    int m_defstate = -1;
    u32 m_statemask = 0;
    bool m_foldhigh = false;
    std::map<u32, texture> m_elemtex;       // node-based: slots never move
    std::vector<render_texture *> m_lowtex; // the textures of slots below 4096 by index, for per-frame lookups
};

// What every component kind has: the states it shows in, its bounds and colour steps, and the
// drawing operations the kinds share.
class layout_element::component
{
public:
    using environment = emu::render::detail::layout_environment;
    using bounds_vector = std::vector<emu::render::detail::bounds_step>;
    using color_vector = std::vector<emu::render::detail::color_step>;

    component(environment &env, util::xml::data_node const &compnode);
    virtual ~component();
    component(component const &) = delete;
    component &operator=(component const &) = delete;

    int statemask() const noexcept { return m_statemask; }
    int stateval() const noexcept { return m_stateval; }
    // The element mask this component needs.
    u32 statewrap() const;

    render_bounds overall_bounds() const;
    render_bounds bounds(int state) const;
    render_color color(int state) const;
    bounds_vector const &bounds_steps() const noexcept { return m_bounds; }
    color_vector const &color_steps() const noexcept { return m_color; }
    // Maps every bounds step by (x - xoffs) * xscale, (y - yoffs) * yscale.
    void normalize_bounds(float xoffs, float yoffs, float xscale, float yscale);

    virtual void preload(running_machine &machine);
    // The default: draw_aligned on the whole pixels the state's bounds cover, if any.
    virtual void draw(running_machine &machine, bitmap_argb32 &dest, int state);
    // The states the kind tells apart by itself; -1 for none.
    virtual int maxstate() const;

    // The whole-pixel rectangle of bounds in a bitmap of that size (possibly empty).
    static rectangle pixel_rect(render_bounds const &b, s32 width, s32 height) noexcept;

    // Shared drawing operations. Text squeezed to fit, align 1 left, 2 right, else centred.
    static void draw_text(render_font &font, bitmap_argb32 &dest, rectangle const &bounds, std::string_view str,
                          int align, render_color const &color);
    // Caps: bit 0 bevels the start (left or top) end, bit 1 the finish.
    static void draw_segment_horizontal_caps(bitmap_argb32 &dest, int minx, int maxx, int midy, int width, int caps,
                                             rgb_t color);
    static void draw_segment_horizontal(bitmap_argb32 &dest, int minx, int maxx, int midy, int width, rgb_t color);
    static void draw_segment_vertical_caps(bitmap_argb32 &dest, int miny, int maxy, int midx, int width, int caps,
                                           rgb_t color);
    static void draw_segment_vertical(bitmap_argb32 &dest, int miny, int maxy, int midx, int width, rgb_t color);
    static void draw_segment_diagonal_1(bitmap_argb32 &dest, int minx, int maxx, int miny, int maxy, int width,
                                        rgb_t color);
    static void draw_segment_diagonal_2(bitmap_argb32 &dest, int minx, int maxx, int miny, int maxy, int width,
                                        rgb_t color);
    static void draw_segment_decimal(bitmap_argb32 &dest, int midx, int midy, int width, rgb_t color);
    static void apply_skew(bitmap_argb32 &dest, int skewwidth);

protected:
    // Kinds that draw on whole pixels override this.
    virtual void draw_aligned(running_machine &machine, bitmap_argb32 &dest, rectangle const &bounds, int state);

private:
    int m_statemask = 0;
    int m_stateval = 0;
    bounds_vector m_bounds;
    color_vector m_color;
};

#endif
