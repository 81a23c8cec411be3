// Layout files, their views and the items the views place.
//
// A layout file is one parsed layout document: its named elements and the views built from it.
// A view orders its items for drawing (screens and elements, then the legacy layers), groups
// them under visibility toggles, and after each recompute lists what is visible and where the
// clickable items' edges lie, in target units (0 to 1 on both axes). Items read every dynamic
// quantity (state, bounds, colour, scroll) through a delegate that resolve_tags points at an
// output, an input port or a fixed field, and that a script may replace. Items and views never
// move once built: the delegates are bound to their addresses. Layouts come from downloaded
// archives; construction is bounded in depth, work and what it builds by the root environment.
#ifndef ZELK_EMU_RENDER_LAYOUT_H
#define ZELK_EMU_RENDER_LAYOUT_H

#include "lib/util/coretypes.h"

#include "lib/util/delegate.h"
#include "layoutelem.h"
#include "layoutenv.h"
#include "emu/output.h"
#include "renderprim.h"

#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class device_t;
class ioport_field;
class ioport_port;
class screen_device;

class layout_view_item
{
public:
    using environment = emu::render::detail::view_environment;
    using element_map = std::unordered_map<std::string, layout_element>;
    using transform = layout_group::transform;
    using state_delegate = delegate<int()>;
    using bounds_delegate = delegate<render_bounds()>;
    using color_delegate = delegate<render_color()>;
    using scroll_size_delegate = delegate<float()>;
    using scroll_pos_delegate = delegate<float()>;
    using bounds_vector = std::vector<emu::render::detail::bounds_step>;
    using color_vector = std::vector<emu::render::detail::color_step>;

    layout_view_item(environment &env, util::xml::data_node const &itemnode, element_map &elemmap, int orientation,
                     transform const &trans, render_color const &color);
    layout_view_item(layout_view_item const &) = delete;
    layout_view_item &operator=(layout_view_item const &) = delete;
    ~layout_view_item();

    std::string const &id() const noexcept { return m_id; }
    layout_element *element() const noexcept { return m_element; }
    screen_device *screen() const noexcept { return m_item_screen; }
    int orientation() const noexcept { return m_item_orientation; }
    int blend_mode() const noexcept { return m_blend_mode; }
    u32 visibility_mask() const noexcept { return m_visibility_mask; }
    bool scroll_wrap_x() const noexcept { return m_scroll_wrap_x; }
    bool scroll_wrap_y() const noexcept { return m_scroll_wrap_y; }
    bool clickthrough() const noexcept { return m_clickthrough; }
    bool has_input() const noexcept { return m_input_port != nullptr; }
    std::pair<ioport_port *, u32> input_port_and_mask() const noexcept { return {m_input_port, m_input_mask}; }
    bool bounds_animated() const noexcept { return m_bounds_steps.size() > 1; }
    bool color_animated() const noexcept { return m_color_steps.size() > 1; }
    bounds_vector const &bounds_steps() const noexcept { return m_bounds_steps; }
    bounds_vector const &raw_bounds() const noexcept { return m_raw_bounds; }
    color_vector const &color_steps() const noexcept { return m_color_steps; }

    // The dynamic quantities, through the installed callbacks. The default sources of state, scroll,
    // bounds and colour that need no arithmetic are read in place, without the call.
    render_bounds bounds() const { return m_bounds_fixed ? m_fixed_bounds : m_get_bounds(); }
    render_color color() const { return m_color_fixed ? m_fixed_color : m_get_color(); }
    int element_state() const
    {
        switch (m_state_source)
        {
        case state_source::output:
            return m_state_output->get();
        case state_source::fixed:
            return m_elem_state;
        default:
            return m_get_elem_state();
        }
    }
    int animation_state() const { return m_get_anim_state(); }
    float scroll_size_x() const { return (m_scroll_fixed & 1) ? m_scrollsizex : m_get_scroll_size_x(); }
    float scroll_size_y() const { return (m_scroll_fixed & 2) ? m_scrollsizey : m_get_scroll_size_y(); }
    float scroll_pos_x() const { return (m_scroll_fixed & 4) ? m_scrollposx : m_get_scroll_pos_x(); }
    float scroll_pos_y() const { return (m_scroll_fixed & 8) ? m_scrollposy : m_get_scroll_pos_y(); }

    // Fixed values the default sources return.
    void set_state(int state) noexcept { m_elem_state = state; }
    void set_scroll_size_x(float size) noexcept { m_scrollsizex = clamp_size(size); }
    void set_scroll_size_y(float size) noexcept { m_scrollsizey = clamp_size(size); }
    void set_scroll_pos_x(float pos) noexcept { m_scrollposx = pos; }
    void set_scroll_pos_y(float pos) noexcept { m_scrollposy = pos; }
    void set_blend_mode(int mode) noexcept { m_blend_mode = mode; }
    void set_visibility_mask(u32 mask) noexcept { m_visibility_mask = mask; }

    // An empty delegate installs the default source again.
    void set_element_state_callback(state_delegate &&handler);
    void set_animation_state_callback(state_delegate &&handler);
    void set_bounds_callback(bounds_delegate &&handler);
    void set_color_callback(color_delegate &&handler);
    void set_scroll_size_x_callback(scroll_size_delegate &&handler);
    void set_scroll_size_y_callback(scroll_size_delegate &&handler);
    void set_scroll_pos_x_callback(scroll_pos_delegate &&handler);
    void set_scroll_pos_y_callback(scroll_pos_delegate &&handler);

    // Binds outputs and ports, once the devices have started, and installs the default sources.
    void resolve_tags();

    // The view's normalisation: the layout-unit steps copied back and mapped.
    void normalize(float x0, float y0, float xoffs, float yoffs, float xscale, float yscale);

private:
    struct output_binding
    {
        std::string name;
        output_manager::output_item *item = nullptr;
    };

    // Where element_state() reads: the installed callback, or one of two defaults in place.
    enum class state_source : u8
    {
        callback,
        fixed,
        output
    };

    // NaN gives the minimum.
    static float clamp_size(float size) noexcept { return !(size >= 0.01f) ? 0.01f : (size > 1.0f) ? 1.0f : size; }

    state_delegate default_get_elem_state();
    state_source default_state_source() const noexcept;
    state_delegate default_get_anim_state();
    bounds_delegate default_get_bounds();
    color_delegate default_get_color();
    scroll_size_delegate default_get_scroll_size_x();
    scroll_size_delegate default_get_scroll_size_y();
    scroll_pos_delegate default_get_scroll_pos_x();
    scroll_pos_delegate default_get_scroll_pos_y();

    // Value sources the defaults bind to.
    int get_state() const;
    int get_output() const;
    int get_input_raw() const;
    int get_input_field_cached() const;
    int get_input_field_conditional() const;
    int get_anim_output() const;
    int get_anim_input() const;
    float get_scrollsizex() const;
    float get_scrollsizey() const;
    float get_scrollposx() const;
    float get_scrollposy() const;
    template <bool Wrap> float get_scrollx_output() const;
    template <bool Wrap> float get_scrolly_output() const;
    template <bool Wrap> float get_scrollx_input() const;
    template <bool Wrap> float get_scrolly_input() const;
    render_bounds get_interpolated_bounds() const;
    render_color get_interpolated_color() const;

    static layout_element *find_element(environment &env, util::xml::data_node const &itemnode, element_map &elemmap);
    // From the first "bounds" or "color" child (null without one) and its later siblings.
    static bounds_vector make_bounds(environment &env, util::xml::data_node const &itemnode,
                                     util::xml::data_node const *first, transform const &trans);
    static color_vector make_color(environment &env, util::xml::data_node const &itemnode,
                                   util::xml::data_node const *first, render_color const &color);

    // What the queries read first, together: the in-place defaults.
    output_manager::output_item const *m_state_output = nullptr;
    render_bounds m_fixed_bounds;
    render_color m_fixed_color;
    int m_elem_state;
    state_source m_state_source = state_source::callback;
    bool m_bounds_fixed = false;
    bool m_color_fixed = false;
    u8 m_scroll_fixed = 0; // scroll sizes x, y and positions x, y (bits 0-3) read in place

    layout_element *m_element;
    state_delegate m_get_elem_state;
    state_delegate m_get_anim_state;
    bounds_delegate m_get_bounds;
    color_delegate m_get_color;
    scroll_size_delegate m_get_scroll_size_x;
    scroll_size_delegate m_get_scroll_size_y;
    scroll_pos_delegate m_get_scroll_pos_x;
    scroll_pos_delegate m_get_scroll_pos_y;
    device_t &m_device;
    output_binding m_output;
    output_binding m_anim_output;
    output_binding m_scrollx_output;
    output_binding m_scrolly_output;
    ioport_port *m_anim_input_port = nullptr;
    ioport_port *m_scrollx_input_port = nullptr;
    ioport_port *m_scrolly_input_port = nullptr;
    bool m_scroll_wrap_x;
    bool m_scroll_wrap_y;
    float m_scrollsizex;
    float m_scrollsizey;
    float m_scrollposx = 0.0f;
    float m_scrollposy = 0.0f;
    u32 m_anim_mask;
    u32 m_scrollx_mask;
    u32 m_scrolly_mask;
    u32 m_scrollx_min;
    u32 m_scrolly_min;
    u32 m_scrollx_max;
    u32 m_scrolly_max;
    u8 m_anim_shift;
    u8 m_scrollx_shift;
    u8 m_scrolly_shift;
    ioport_port *m_input_port = nullptr;
    ioport_field const *m_input_field = nullptr;
    u32 m_input_mask;
    u8 m_input_shift;
    bool m_clickthrough;
    screen_device *m_item_screen = nullptr;
    int m_item_orientation;
    bounds_vector m_bounds_steps;
    color_vector m_color_steps;
    int m_blend_mode;
    u32 m_visibility_mask;
    std::string m_id;
    std::string m_input_tag;
    std::string m_anim_input_tag;
    std::string m_scrollx_input_tag;
    std::string m_scrolly_input_tag;
    bounds_vector m_raw_bounds;
    bool m_have_output;
    bool m_input_raw;
    bool m_have_anim_output;
    bool m_have_scrollx_output;
    bool m_have_scrolly_output;
    bool m_has_clickthrough;
};

// One arrangement of a layout file's screens and elements.
class layout_view
{
public:
    using element_map = std::unordered_map<std::string, layout_element>;
    using group_map = std::unordered_map<std::string, layout_group>;
    using item_list = std::list<layout_view_item>;
    using item_ref_vector = std::vector<std::reference_wrapper<layout_view_item>>;
    using screen_ref_vector = std::vector<std::reference_wrapper<screen_device>>;
    using prepare_items_delegate = delegate<void()>;
    using preload_delegate = delegate<void()>;
    using recomputed_delegate = delegate<void()>;

    class visibility_toggle
    {
    public:
        visibility_toggle(std::string &&name, u32 mask) : m_toggle_name(std::move(name)), m_toggle_mask(mask) {}
        std::string const &name() const noexcept { return m_toggle_name; }
        u32 mask() const noexcept { return m_toggle_mask; }

    private:
        std::string m_toggle_name;
        u32 m_toggle_mask;
    };
    using visibility_toggle_vector = std::vector<visibility_toggle>;

    class edge
    {
    public:
        constexpr edge(unsigned index, float position, bool is_end) noexcept
            : m_index(index), m_position(position), m_is_end(is_end)
        {
        }
        constexpr unsigned index() const noexcept { return m_index; }
        constexpr float position() const noexcept { return m_position; }
        constexpr bool is_end() const noexcept { return m_is_end; }
        constexpr bool operator<(edge const &that) const noexcept
        {
            if (m_position != that.m_position)
                return m_position < that.m_position;
            if (m_is_end != that.m_is_end)
                return !m_is_end;
            return m_index < that.m_index;
        }

    private:
        unsigned m_index;
        float m_position;
        bool m_is_end;
    };
    using edge_vector = std::vector<edge>;

    // The item bits toggled by a sorted edge list's first mark * stride() edges, for every mark
    // inside the list: a hit test starts from the nearest mark and walks fewer than stride() edges.
    class edge_marks
    {
    public:
        void build(edge_vector const &edges, std::size_t items);
        std::size_t stride() const noexcept { return m_stride; }
        std::size_t words() const noexcept { return m_words; }
        std::size_t count() const noexcept { return m_words ? m_bits.size() / m_words : 0; }
        u64 const *mark(std::size_t index) const noexcept { return m_bits.data() + index * m_words; }

    private:
        std::size_t m_stride = 64;
        std::size_t m_words = 0;
        std::vector<u64> m_bits;
    };

    // Throws layout_syntax_error or layout_reference_error; nothing of the view is left then.
    layout_view(emu::render::detail::layout_environment &env, util::xml::data_node const &viewnode,
                element_map &elemmap, group_map &groupmap);
    layout_view(layout_view const &) = delete;
    layout_view &operator=(layout_view const &) = delete;
    ~layout_view();

    layout_view_item *get_item(std::string const &id);
    item_list &items() noexcept { return m_item_list; }
    item_list const &items() const noexcept { return m_item_list; }
    bool has_screen(screen_device const &screen) const;
    bool has_visible_screen(screen_device const &screen) const noexcept;
    std::string const &name() const noexcept { return m_view_name; }
    std::string const &unqualified_name() const noexcept { return m_unqualified_name; }
    std::size_t visible_screen_count() const noexcept { return m_visible_screens.size(); }
    float effective_aspect() const noexcept { return m_effective_aspect; }
    render_bounds const &bounds() const noexcept { return m_view_bounds; }
    bool has_art() const noexcept { return m_has_art; }
    u32 default_mask() const noexcept { return m_default_mask; }
    item_ref_vector const &visible_items() const noexcept { return m_visible_items; }
    item_ref_vector const &visible_screen_items() const noexcept { return m_visible_screen_items; }
    item_ref_vector const &clickable_items() const noexcept { return m_clickable_items; }
    edge_vector const &clickable_edges_x() const noexcept { return m_clickable_edges_x; }
    edge_vector const &clickable_edges_y() const noexcept { return m_clickable_edges_y; }
    edge_marks const &clickable_marks_x() const noexcept { return m_clickable_marks_x; }
    edge_marks const &clickable_marks_y() const noexcept { return m_clickable_marks_y; }
    screen_ref_vector const &visible_screens() const noexcept { return m_visible_screens; }
    visibility_toggle_vector const &toggles() const noexcept { return m_toggles; }

    void set_prepare_items_callback(prepare_items_delegate &&handler) { m_prepare_items_cb = std::move(handler); }
    void set_preload_callback(preload_delegate &&handler) { m_preload_cb = std::move(handler); }
    void set_recomputed_callback(recomputed_delegate &&handler) { m_recomputed_cb = std::move(handler); }

    void recompute(u32 visibility_mask, bool zoom_to_screens);
    void preload();
    void resolve_tags();
    void prepare_items();

private:
    struct layer_lists;
    using environment = emu::render::detail::view_environment;
    using transform = layout_group::transform;

    static std::string make_name(emu::render::detail::layout_environment &env, util::xml::data_node const &viewnode);
    void add_items(layer_lists &layers, environment &env, util::xml::data_node const &parentnode, element_map &elemmap,
                   group_map &groupmap, int orientation, transform const &trans, render_color const &color, bool root,
                   bool repeat, bool init);
    void order_layers(layer_lists &layers);

    float m_effective_aspect = 1.0f;
    render_bounds m_view_bounds;
    item_list m_item_list;
    item_ref_vector m_visible_items;
    item_ref_vector m_visible_screen_items;
    item_ref_vector m_clickable_items;
    edge_vector m_clickable_edges_x;
    edge_vector m_clickable_edges_y;
    edge_marks m_clickable_marks_x;
    edge_marks m_clickable_marks_y;
    screen_ref_vector m_visible_screens;
    prepare_items_delegate m_prepare_items_cb;
    preload_delegate m_preload_cb;
    recomputed_delegate m_recomputed_cb;
    std::string m_view_name;
    std::string m_unqualified_name;
    std::unordered_map<std::string, layout_view_item &> m_id_map;
    visibility_toggle_vector m_toggles;
    render_bounds m_explicit_bounds;
    u32 m_default_mask = 0;
    bool m_has_art = false;
};

// One parsed layout document: its elements and the views that could be built.
class layout_file
{
public:
    using element_map = std::unordered_map<std::string, layout_element>;
    using group_map = std::unordered_map<std::string, layout_group>;
    using view_list = std::list<layout_view>;
    using resolve_tags_delegate = delegate<void()>;

    // Throws emu_fatalerror "Error parsing XML layout: ..." for a malformed document.
    layout_file(device_t &device, util::xml::data_node const &rootnode, char const *searchpath, char const *dirname);
    layout_file(layout_file const &) = delete;
    layout_file &operator=(layout_file const &) = delete;
    ~layout_file();

    device_t &device() const noexcept { return m_device; }
    element_map const &elements() const noexcept { return m_element_map; }
    view_list &views() noexcept { return m_view_list; }
    view_list const &views() const noexcept { return m_view_list; }

    void resolve_tags();
    void set_resolve_tags_callback(resolve_tags_delegate &&handler) { m_resolve_tags_callback = std::move(handler); }

private:
    using environment = emu::render::detail::layout_environment;

    void build(util::xml::data_node const &rootnode, char const *searchpath, char const *dirname);
    void add_elements(environment &env, util::xml::data_node const &parentnode, group_map &groupmap, bool repeat,
                      bool init);

    device_t &m_device;
    element_map m_element_map;
    view_list m_view_list;
    resolve_tags_delegate m_resolve_tags_callback;
};

#endif
