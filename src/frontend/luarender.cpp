// The render bindings: bounds and colours, palettes of scripts' own, the render targets, the
// containers scripts draw into, and the render manager.
#include "luaengine.h"
#include "luaview.h"

#include "dipalette.h"
#include "machine.h"
#include "render.h"
#include "renderprim.h"
#include "screen.h"
#include "zelkmgr.h"
#include "zelkui.h"

#include "palette.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// One counted reference on an engine palette.
class lua_engine::palette_wrapper
{
public:
    // Takes over a reference the caller holds.
    explicit palette_wrapper(palette_t &palette) noexcept : m_palette(&palette) {}
    palette_wrapper(palette_wrapper &&that) noexcept : m_palette(std::exchange(that.m_palette, nullptr)) {}
    palette_wrapper(palette_wrapper const &) = delete;
    palette_wrapper &operator=(palette_wrapper const &) = delete;
    ~palette_wrapper()
    {
        if (m_palette)
            m_palette->deref();
    }

    // Another reference on a shared palette.
    static palette_wrapper shared(palette_t &palette) noexcept
    {
        palette.ref();
        return palette_wrapper(palette);
    }

    palette_t &palette() const noexcept { return *m_palette; }

private:
    palette_t *m_palette;
};

namespace
{

// Lua's number conversion without a type check: a non-number reads as 0.
float number_or_zero(lua::object value)
{
    return float(lua_tonumberx(value.L, value.index, nullptr));
}

float clamp_unit(lua::object value)
{
    float const v = number_or_zero(value);
    return (v < 0.0f) ? 0.0f : (v > 1.0f) ? 1.0f : v; // NaN stays NaN
}

// A colour argument counts only when it is a Lua number: integers modulo 2^32, fractions rounded.
std::optional<rgb_t> colour_arg(lua::object value)
{
    if (value.type() != LUA_TNUMBER)
        return std::nullopt;
    return rgb_t(lua::integer_arg<std::uint32_t>(value.L, value.index));
}

zelk_ui_manager &drawing_ui()
{
    zelk_machine_manager *const manager = zelk_machine_manager::instance();
    if (!manager || !manager->ui())
        throw lua::error("no user interface");
    return *manager->ui();
}

constexpr u32 alpha_blend = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);

// The manager's targets by 1-based position; a key that is a numeric text finds its target too.
struct target_view
{
    std::vector<std::unique_ptr<render_target>> const *targets;

    using cursor = std::size_t;
    cursor begin() const { return 0; }
    int size() const { return int(targets->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > targets->size())
            return false;
        lua::push_ref(L, (*targets)[std::size_t(i - 1)].get());
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        int isnum = 0;
        lua_Integer const i = lua_tointegerx(L, key, &isnum);
        return isnum && push_at(L, i);
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        void *const wanted = lua::to_pointer(L, element, lua::record_of<render_target>(L));
        for (std::size_t i = 0; i < targets->size(); ++i)
            if ((*targets)[i].get() == wanted)
                return lua_Integer(i + 1);
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c >= targets->size())
            return false;
        lua_pushinteger(L, lua_Integer(c + 1));
        lua::push_ref(L, (*targets)[c++].get());
        return true;
    }
};

// A target's view names by 1-based position; find gives a name's position.
struct render_target_view_names
{
    render_target *target;

    using cursor = unsigned;
    cursor begin() const { return 0; }
    int size() const { return int(target->view_count()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > target->view_count())
            return false;
        lua_pushstring(L, target->view_name(unsigned(i - 1)));
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        int isnum = 0;
        lua_Integer const i = lua_tointegerx(L, key, &isnum);
        return isnum && push_at(L, i);
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        if (lua_type(L, element) != LUA_TSTRING)
            return std::nullopt;
        std::string_view const wanted = lua_tostring(L, element);
        for (unsigned i = 0; i < target->view_count(); ++i)
            if (wanted == target->view_name(i))
                return lua_Integer(i + 1);
        return std::nullopt;
    }
    // The name itself when the target has a view of that name.
    bool find(lua_State *L, int value)
    {
        if (!index_of(L, value))
            return false;
        lua_pushvalue(L, value);
        return true;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c >= target->view_count())
            return false;
        lua_pushinteger(L, lua_Integer(c + 1));
        lua_pushstring(L, target->view_name(c++));
        return true;
    }
};

// Replaces a container's whole settings with one field changed.
template <typename T> auto setting_property(T render_container::user_settings::*field)
{
    return std::make_pair(
        [field](render_container &c) { return c.get_user_settings().*field; },
        [field](lua_State *L, render_container &c, lua::object value)
        {
            render_container::user_settings settings = c.get_user_settings();
            if constexpr (std::is_integral_v<T>)
                settings.*field = (value.type() == LUA_TNUMBER) ? lua::integer_arg<T>(L, value.index) : T(0);
            else
                settings.*field = number_or_zero(value);
            c.set_user_settings(settings);
        });
}

} // namespace

void lua_engine::initialize_render(int emu)
{
    lua_State *const L = m_lua;

    // Bounds and colours: four numbers exactly, or none; `new` gives zeros.
    lua::usertype<render_bounds> bounds(L, "render_bounds");
    bounds.class_table(emu, [] { return render_bounds{0.0f, 0.0f, 1.0f, 1.0f}; },
                       [](double x0, double y0, double x1, double y1)
                       { return render_bounds{float(x0), float(y0), float(x1), float(y1)}; });
    lua::usertype<render_color> color(L, "render_color");
    color.class_table(emu, [] { return render_color{1.0f, 1.0f, 1.0f, 1.0f}; },
                      [](double a, double r, double g, double b)
                      { return render_color{float(a), float(r), float(g), float(b)}; });
    lua_getfield(L, emu, "render_bounds");
    lua::set_function(L, -1, "new", lua::overload([] { return render_bounds{}; }));
    lua_getfield(L, emu, "render_color");
    lua::set_function(L, -1, "new", lua::overload([] { return render_color{}; }));
    lua_pop(L, 2);

    bounds.method("includes", [](render_bounds &b, lua::object x, lua::object y)
                  { return b.includes(number_or_zero(x), number_or_zero(y)); });
    bounds.method("set_xy",
                  [](lua_State *L, render_bounds &b, lua::object x0, lua::object y0, lua::object x1, lua::object y1)
                  {
                      b.set_xy(number_or_zero(x0), number_or_zero(y0), number_or_zero(x1), number_or_zero(y1));
                      lua_pushvalue(L, 1);
                      return lua::multi{1};
                  });
    bounds.method("set_wh",
                  [](lua_State *L, render_bounds &b, lua::object x, lua::object y, lua::object w, lua::object h)
                  {
                      b.set_wh(number_or_zero(x), number_or_zero(y), number_or_zero(w), number_or_zero(h));
                      lua_pushvalue(L, 1);
                      return lua::multi{1};
                  });
    bounds.property(
        "x0", [](render_bounds &b) { return b.x0; }, [](render_bounds &b, lua::object v) { b.x0 = number_or_zero(v); });
    bounds.property(
        "y0", [](render_bounds &b) { return b.y0; }, [](render_bounds &b, lua::object v) { b.y0 = number_or_zero(v); });
    bounds.property(
        "x1", [](render_bounds &b) { return b.x1; }, [](render_bounds &b, lua::object v) { b.x1 = number_or_zero(v); });
    bounds.property(
        "y1", [](render_bounds &b) { return b.y1; }, [](render_bounds &b, lua::object v) { b.y1 = number_or_zero(v); });
    bounds.property(
        "width", [](render_bounds &b) { return b.width(); },
        [](render_bounds &b, lua::object v) { b.x1 = b.x0 + number_or_zero(v); });
    bounds.property(
        "height", [](render_bounds &b) { return b.height(); },
        [](render_bounds &b, lua::object v) { b.y1 = b.y0 + number_or_zero(v); });
    bounds.property("aspect", [](render_bounds &b) { return b.aspect(); });

    color.method("set",
                 [](lua_State *L, render_color &c, lua::object a, lua::object r, lua::object g, lua::object b)
                 {
                     c.set(number_or_zero(a), number_or_zero(r), number_or_zero(g), number_or_zero(b));
                     lua_pushvalue(L, 1);
                     return lua::multi{1};
                 });
    color.property(
        "a", [](render_color &c) { return c.a; }, [](render_color &c, lua::object v) { c.a = number_or_zero(v); });
    color.property(
        "r", [](render_color &c) { return c.r; }, [](render_color &c, lua::object v) { c.r = number_or_zero(v); });
    color.property(
        "g", [](render_color &c) { return c.g; }, [](render_color &c, lua::object v) { c.g = number_or_zero(v); });
    color.property(
        "b", [](render_color &c) { return c.b; }, [](render_color &c, lua::object v) { c.b = number_or_zero(v); });

    // Palettes: a counted handle on an engine palette.
    auto make_palette = [](u32 colors, u32 groups)
    {
        // The adjusted table holds C x G + 2 colours, counted in 32 bits.
        if (std::uint64_t(colors) * groups + 2 > std::numeric_limits<std::uint32_t>::max())
            throw lua::error("Palette too large");
        return palette_wrapper(*palette_t::alloc(colors, groups));
    };
    auto entry_index = [](palette_wrapper &p, u32 index)
    {
        if (index >= p.palette().num_colors())
            throw lua::error("Color index out of range");
        return index;
    };
    auto group_index = [](palette_wrapper &p, u32 group)
    {
        if (group >= p.palette().num_groups())
            throw lua::error("Group index out of range");
        return group;
    };
    lua::usertype<palette_wrapper> pal(L, "palette");
    pal.class_table(emu, [make_palette](u32 colors) { return make_palette(colors, 1); }, make_palette);
    pal.method("entry_color", [](palette_wrapper &p, u32 index) { return u32(p.palette().entry_color(index)); });
    pal.method("entry_contrast", [](palette_wrapper &p, u32 index) { return p.palette().entry_contrast(index); });
    pal.method("entry_adjusted_color",
               lua::overload(
                   [](palette_wrapper &p, u32 index)
                   {
                       palette_t &t = p.palette();
                       return (std::uint64_t(index) < std::uint64_t(t.num_colors()) * t.num_groups())
                                  ? u32(t.entry_adjusted_color(index))
                                  : 0xff000000u;
                   },
                   [](palette_wrapper &p, u32 index, std::optional<u32> group)
                   {
                       palette_t &t = p.palette();
                       if (!group)
                           return (std::uint64_t(index) < std::uint64_t(t.num_colors()) * t.num_groups())
                                      ? u32(t.entry_adjusted_color(index))
                                      : 0xff000000u;
                       return (index < t.num_colors() && *group < t.num_groups())
                                  ? u32(t.entry_adjusted_color(*group * t.num_colors() + index))
                                  : 0xff000000u;
                   }));
    pal.method("entry_set_color",
               lua::overload([entry_index](palette_wrapper &p, u32 index, u32 colour)
                             { p.palette().entry_set_color(entry_index(p, index), rgb_t(colour)); },
                             [entry_index](palette_wrapper &p, u32 index, u32 r, u32 g, u32 b)
                             { p.palette().entry_set_color(entry_index(p, index), rgb_t(u8(r), u8(g), u8(b))); }));
    pal.method("entry_set_red_level", [entry_index](palette_wrapper &p, u32 index, u32 level)
               { p.palette().entry_set_red_level(entry_index(p, index), u8(level)); });
    pal.method("entry_set_green_level", [entry_index](palette_wrapper &p, u32 index, u32 level)
               { p.palette().entry_set_green_level(entry_index(p, index), u8(level)); });
    pal.method("entry_set_blue_level", [entry_index](palette_wrapper &p, u32 index, u32 level)
               { p.palette().entry_set_blue_level(entry_index(p, index), u8(level)); });
    pal.method("entry_set_contrast", [entry_index](palette_wrapper &p, u32 index, float contrast)
               { p.palette().entry_set_contrast(entry_index(p, index), contrast); });
    pal.method("group_set_brightness", [group_index](palette_wrapper &p, u32 group, float brightness)
               { p.palette().group_set_brightness(group_index(p, group), brightness); });
    pal.method("group_set_contrast", [group_index](palette_wrapper &p, u32 group, float contrast)
               { p.palette().group_set_contrast(group_index(p, group), contrast); });
    pal.property("colors", [](palette_wrapper &p) { return p.palette().num_colors(); });
    pal.property("groups", [](palette_wrapper &p) { return p.palette().num_groups(); });
    pal.property("max_index", [](palette_wrapper &p) { return p.palette().max_index(); });
    pal.property("black_entry", [](palette_wrapper &p) { return p.palette().black_entry(); });
    pal.property("white_entry", [](palette_wrapper &p) { return p.palette().white_entry(); });
    pal.writeonly("brightness", [](palette_wrapper &p, float v) { p.palette().set_brightness(v); });
    pal.writeonly("contrast", [](palette_wrapper &p, float v) { p.palette().set_contrast(v); });
    pal.writeonly("gamma", [](palette_wrapper &p, float v) { p.palette().set_gamma(v); });
    // A device's colour table as a palette object of its own, one more reference on the table.
    lua::usertype<device_palette_interface>(L).property(
        "palette",
        [](device_palette_interface &d) -> std::optional<lua::copy<palette_wrapper>>
        {
            if (!d.palette())
                return std::nullopt;
            return lua::copy<palette_wrapper>{palette_wrapper::shared(*d.palette())};
        });

    lua::view_type<render_target_view_names>::bind(L, "render_target_view_names");
    lua::usertype<render_target_view_names>(L).machine_owned();
    lua::usertype<render_target> target(L, "target");
    target.machine_owned();
    target.property("index", [](render_target &t) { return t.index() + 1; });
    target.property("width", [](render_target &t) { return t.width(); });
    target.property("height", [](render_target &t) { return t.height(); });
    target.property("pixel_aspect", [](render_target &t) { return t.pixel_aspect(); });
    target.property("hidden", [](render_target &t) { return t.hidden(); });
    target.property("is_ui_target", [](render_target &t) { return t.is_ui_target(); });
    target.property(
        "max_update_rate", [](render_target &t) { return t.max_update_rate(); },
        [](render_target &t, lua::object v) { t.set_max_update_rate(number_or_zero(v)); });
    target.property(
        "orientation", [](render_target &t) { return t.orientation(); },
        [](lua_State *L, render_target &t, lua::object v) { t.set_orientation(lua::integer_arg<int>(L, v.index)); });
    target.property("view_names", [](render_target &t) { return lua::copy<render_target_view_names>{{&t}}; });
    target.property(
        "view_index", [](render_target &t) { return t.view() + 1; },
        [](lua_State *L, render_target &t, lua::object v)
        {
            lua_Integer const n = lua::integer_arg<lua_Integer>(L, v.index);
            if (n >= 1 && std::uint64_t(n) <= t.view_count())
                t.set_view(unsigned(n - 1));
        });
    target.property("visibility_mask", [](render_target &t) { return t.visibility_mask(); });
    target.property(
        "screen_overlay", [](render_target &t) { return t.screen_overlay_enabled(); },
        [](render_target &t, bool v) { t.set_screen_overlay_enabled(v); });
    target.property(
        "zoom_to_screen", [](render_target &t) { return t.zoom_to_screen(); },
        [](render_target &t, bool v) { t.set_zoom_to_screen(v); });

    lua::usertype<render_container> container(L, "render_container");
    container.machine_owned();
    container.method("draw_box",
                     [](render_container &c, lua::object x0, lua::object y0, lua::object x1, lua::object y1,
                        std::optional<lua::object> line, std::optional<lua::object> fill)
                     {
                         zelk_ui_manager &ui = drawing_ui();
                         rgb_t const fg = (line ? colour_arg(*line) : std::nullopt).value_or(ui.colors().text_color());
                         rgb_t const bg = (fill ? colour_arg(*fill) : std::nullopt).value_or(ui.colors().background_color());
                         ui.draw_outlined_box(c, clamp_unit(x0), clamp_unit(y0), clamp_unit(x1), clamp_unit(y1), fg, bg);
                     });
    container.method("draw_line",
                     [](render_container &c, lua::object x0, lua::object y0, lua::object x1, lua::object y1,
                        std::optional<lua::object> colour)
                     {
                         zelk_ui_manager &ui = drawing_ui();
                         rgb_t const fg = (colour ? colour_arg(*colour) : std::nullopt).value_or(ui.colors().text_color());
                         c.add_line(clamp_unit(x0), clamp_unit(y0), clamp_unit(x1), clamp_unit(y1), 0.002f, fg, alpha_blend);
                     });
    container.method(
        "draw_text",
        [](render_container &c, lua::object where, lua::object y, lua::object text, std::optional<lua::object> fg_arg,
           std::optional<lua::object> bg_arg)
        {
            using justify = zelk_ui_manager::text_justify;
            float x = 0.0f;
            justify just = justify::LEFT;
            if (where.type() == LUA_TNUMBER)
                x = clamp_unit(where);
            else if (where.type() == LUA_TSTRING)
            {
                std::string_view const word = lua_tostring(where.L, where.index);
                just = (word == "right") ? justify::RIGHT : (word == "center") ? justify::CENTER : justify::LEFT;
            }
            else
                throw lua::error("Error in param 1 to draw_text");
            if (text.type() != LUA_TSTRING && text.type() != LUA_TNUMBER)
                lua::raise_type_error(text.L, text.index, "draw_text", "string");
            std::size_t length = 0;
            char const *const chars = lua_tolstring(text.L, text.index, &length);
            zelk_ui_manager &ui = drawing_ui();
            rgb_t const fg = (fg_arg ? colour_arg(*fg_arg) : std::nullopt).value_or(ui.colors().text_color());
            rgb_t const bg = (bg_arg ? colour_arg(*bg_arg) : std::nullopt).value_or(rgb_t(0u));
            ui.draw_text_full(c, std::string_view(chars, length), x, clamp_unit(y), 1.0f - x, just,
                              zelk_ui_manager::word_wrapping::WORD, zelk_ui_manager::draw_mode::opaque, fg, bg);
        });
    container.property(
        "user_settings", [](render_container &c) { return lua::copy<render_container::user_settings>{c.get_user_settings()}; },
        [](render_container &c, render_container::user_settings &s) { c.set_user_settings(s); });
    auto [orient_get, orient_set] = setting_property(&render_container::user_settings::orientation);
    container.property("orientation", orient_get, orient_set);
    auto [xs_get, xs_set] = setting_property(&render_container::user_settings::xscale);
    container.property("xscale", xs_get, xs_set);
    auto [ys_get, ys_set] = setting_property(&render_container::user_settings::yscale);
    container.property("yscale", ys_get, ys_set);
    auto [xo_get, xo_set] = setting_property(&render_container::user_settings::xoffset);
    container.property("xoffset", xo_get, xo_set);
    auto [yo_get, yo_set] = setting_property(&render_container::user_settings::yoffset);
    container.property("yoffset", yo_get, yo_set);
    container.property("is_empty", [](render_container &c) { return c.is_empty(); });

    using settings_t = render_container::user_settings;
    lua::usertype<settings_t> settings(L, "render_container_settings");
    settings.property(
        "orientation", [](settings_t &s) { return s.orientation; },
        [](lua_State *L, settings_t &s, lua::object v) { s.orientation = lua::integer_arg<int>(L, v.index); });
    settings.property(
        "brightness", [](settings_t &s) { return s.brightness; },
        [](settings_t &s, lua::object v) { s.brightness = number_or_zero(v); });
    settings.property(
        "contrast", [](settings_t &s) { return s.contrast; }, [](settings_t &s, lua::object v) { s.contrast = number_or_zero(v); });
    settings.property(
        "gamma", [](settings_t &s) { return s.gamma; }, [](settings_t &s, lua::object v) { s.gamma = number_or_zero(v); });
    settings.property(
        "xscale", [](settings_t &s) { return s.xscale; }, [](settings_t &s, lua::object v) { s.xscale = number_or_zero(v); });
    settings.property(
        "yscale", [](settings_t &s) { return s.yscale; }, [](settings_t &s, lua::object v) { s.yscale = number_or_zero(v); });
    settings.property(
        "xoffset", [](settings_t &s) { return s.xoffset; }, [](settings_t &s, lua::object v) { s.xoffset = number_or_zero(v); });
    settings.property(
        "yoffset", [](settings_t &s) { return s.yoffset; }, [](settings_t &s, lua::object v) { s.yoffset = number_or_zero(v); });

    lua::view_type<target_view>::bind(L, "target_view");
    lua::usertype<target_view>(L).machine_owned();
    lua::usertype<render_manager> render(L, "render");
    render.machine_owned();
    render.property("max_update_rate", [](render_manager &r) { return r.max_update_rate(); });
    render.property("ui_target", [](render_manager &r) { return r.ui_target(); });
    render.property("ui_container", [](render_manager &r) -> render_container & { return r.ui_container(); });
    render.property("targets", [](render_manager &r) { return lua::copy<target_view>{{&r.targets()}}; });

    lua::usertype<running_machine>(L).property("render", [](running_machine &m) -> render_manager & { return m.render(); });
    lua::usertype<screen_device>(L).property("container", [](screen_device &s) -> render_container & { return s.container(); });
}
