// The render bindings: bounds and colours, palettes of scripts' own, the render targets, the
// containers scripts draw into, and the render manager.
#include "luaengine.h"
#include "luasandbox.h"
#include "luaview.h"

#include "emu/dipalette.h"
#include "emu/render/layout.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/video.h"
#include "emu/render/renderprim.h"
#include "emu/schedule.h"
#include "emu/screen.h"
#include "zelkmgr.h"
#include "zelkui.h"

#include "lib/util/bitmap.h"
#include "lib/util/palette.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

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

// A script bitmap: the engine bitmap with the counts of who depends on its pixels and palette.
template <typename T> class lua_engine::bitmap_helper : public T, public std::enable_shared_from_this<bitmap_helper<T>>
{
public:
    using ptr = std::shared_ptr<bitmap_helper>;

    bitmap_helper(bitmap_helper const &) = delete;
    bitmap_helper &operator=(bitmap_helper const &) = delete;
    ~bitmap_helper() override { release_storage(); }

    // Sized: no memory for a size below 1.
    static ptr sized(palette_t *palette, s32 width, s32 height, s32 xslop, s32 yslop)
    {
        check_size(width, height, xslop, yslop);
        ptr result(new bitmap_helper(width, height, xslop, yslop));
        if (width >= 1 && height >= 1 && !result->valid())
            throw lua::error("Error allocating bitmap storage");
        result->set_palette(palette);
        return result;
    }
    // A window on a rectangle of the source, in coordinates of its own; takes the source's palette.
    static ptr wrapping(bitmap_helper &source, rectangle const &rect)
    {
        check_within(source, rect);
        ptr result(new bitmap_helper(source, rect));
        result->set_palette(source.palette());
        result->own_storage_of(source);
        return result;
    }

    void reset_checked()
    {
        if (storage_lock_count)
            throw lua::error("Cannot reset bitmap while in use");
        keeping_palette([this] { T::reset(); });
        release_storage();
    }
    void allocate_checked(s32 width, s32 height, s32 xslop, s32 yslop)
    {
        if (storage_lock_count)
            throw lua::error("Cannot reallocate bitmap while in use");
        check_size(width, height, xslop, yslop);
        keeping_palette([&] { T::allocate(width, height, xslop, yslop); });
        release_storage();
        if (width >= 1 && height >= 1 && !this->valid())
            throw lua::error("Error allocating bitmap storage");
    }
    void resize_checked(s32 width, s32 height, s32 xslop, s32 yslop)
    {
        if (storage_lock_count)
            throw lua::error("Cannot resize bitmap while in use");
        check_size(width, height, xslop, yslop);
        // A wrapping bitmap owns no block: any non-empty size allocates.
        if (storage_owner && width >= 1 && height >= 1)
            keeping_palette([&] { T::allocate(width, height, xslop, yslop); });
        else
            T::resize(width, height, xslop, yslop);
        release_storage();
        if (width >= 1 && height >= 1 && !this->valid())
            throw lua::error("Error allocating bitmap storage");
    }
    // Keeps this bitmap's own palette, unlike wrapping construction.
    void wrap_checked(bitmap_helper &source, std::optional<rectangle> rect)
    {
        if (&source == this)
            throw lua::error("Bitmap cannot wrap itself");
        if (storage_lock_count)
            throw lua::error("Cannot free bitmap storage while in use");
        rectangle const area = rect.value_or(source.cliprect());
        check_within(source, area);
        ptr const keep = source.shared_from_this(); // the source may be our owner
        keeping_palette([&] { T::wrap(source, area); });
        release_storage();
        own_storage_of(source);
    }
    void set_palette_checked(palette_t &palette)
    {
        if (palette_lock_count)
            throw lua::error("Cannot set palette while in use");
        this->set_palette(&palette);
    }

    // Rectangles within the clip rectangle; one below minus one describes no area at all.
    static void check_within(bitmap_t const &source, rectangle const &rect)
    {
        if (rect.max_x < rect.min_x - 1 || rect.max_y < rect.min_y - 1)
            throw lua::error("Bounds describe a rectangle of negative size");
        rectangle const &clip = source.cliprect();
        if (rect.min_x < clip.min_x || rect.max_x > clip.max_x || rect.min_y < clip.min_y || rect.max_y > clip.max_y)
            throw lua::error("Bounds exceed source clipping rectangle");
    }

    std::atomic<u32> storage_lock_count = 0;
    std::atomic<u32> palette_lock_count = 0;
    ptr storage_owner;

private:
    bitmap_helper(s32 width, s32 height, s32 xslop, s32 yslop) : T(width, height, xslop, yslop) {}
    bitmap_helper(bitmap_helper &source, rectangle const &rect) : T(source, rect) {}

    // Negative slop, and blocks past 2^31 - 1 bytes, are refused before anything changes.
    static void check_size(s32 width, s32 height, s32 xslop, s32 yslop)
    {
        if (xslop < 0 || yslop < 0)
            throw lua::error("Error allocating bitmap storage");
        if (width >= 1 && height >= 1 &&
            (std::int64_t(width) + 2 * std::int64_t(xslop)) * (std::int64_t(height) + 2 * std::int64_t(yslop)) *
                    (T::PIXEL_BITS / 8) >
                std::int64_t(std::numeric_limits<s32>::max()))
            throw lua::error("Error allocating bitmap storage");
    }
    template <typename F> void keeping_palette(F &&change)
    {
        palette_t *const palette = this->palette();
        if (palette)
            palette->ref();
        change();
        this->set_palette(palette);
        if (palette)
            palette->deref();
    }
    void own_storage_of(bitmap_helper &source)
    {
        storage_owner = source.storage_owner ? source.storage_owner : source.shared_from_this();
        ++storage_owner->storage_lock_count;
    }
    void release_storage() noexcept
    {
        if (storage_owner)
        {
            --storage_owner->storage_lock_count;
            storage_owner.reset();
        }
    }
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
    return std::make_pair([field](render_container &c) { return c.get_user_settings().*field; },
                          [field](lua_State *L, render_container &c, lua::object value)
                          {
                              render_container::user_settings settings = c.get_user_settings();
                              if constexpr (std::is_integral_v<T>)
                                  settings.*field =
                                      (value.type() == LUA_TNUMBER) ? lua::integer_arg<T>(L, value.index) : T(0);
                              else
                                  settings.*field = number_or_zero(value);
                              c.set_user_settings(settings);
                          });
}

// A float member of a value type, written by the number rule.
template <typename T> void float_member(lua::usertype<T> &type, char const *name, float T::*member)
{
    type.property(
        name, [member](T &o) { return o.*member; }, [member](T &o, lua::object v) { o.*member = number_or_zero(v); });
}

// Integer coordinates and values by the number rule: a non-number reads as 0.
template <typename I> I int_or_zero(lua::object value)
{
    return (value.type() == LUA_TNUMBER) ? lua::integer_arg<I>(value.L, value.index) : I(0);
}

rectangle rect_of(s32 minx, s32 miny, s32 maxx, s32 maxy)
{
    return rectangle(minx, maxx, miny, maxy);
}

// A render texture a script owns, showing one of its bitmaps.
struct script_texture
{
    render_manager *manager = nullptr;
    render_texture *texture = nullptr;
    std::shared_ptr<bitmap_t> bitmap;
    std::atomic<u32> *storage_lock = nullptr;
    std::atomic<u32> *palette_lock = nullptr;
    lua::type_registry *registry = nullptr;
    std::uint64_t serial = 0;

    script_texture() = default;
    script_texture(script_texture &&that) noexcept
        : manager(that.manager), texture(std::exchange(that.texture, nullptr)), bitmap(std::move(that.bitmap)),
          storage_lock(that.storage_lock), palette_lock(that.palette_lock), registry(that.registry), serial(that.serial)
    {
    }
    script_texture(script_texture const &) = delete;
    script_texture &operator=(script_texture const &) = delete;
    ~script_texture() { free(); }

    // Once the machine has ended only the holds on the bitmap are given back.
    void free() noexcept
    {
        if (texture && !(registry && serial <= registry->ended_serial))
            manager->texture_free(texture);
        texture = nullptr;
        if (bitmap)
        {
            --*storage_lock;
            --*palette_lock;
            bitmap.reset();
        }
    }
    bool valid() const noexcept { return texture && bitmap; }
};

template <typename T>
script_texture make_texture(lua_State *L, render_manager &manager, lua_engine::bitmap_helper<T> &source,
                            texture_format format)
{
    std::shared_ptr<lua_engine::bitmap_helper<T>> const bitmap = source.shared_from_this();
    // An indexed bitmap is drawn through its palette: one without is refused.
    if (format == TEXFORMAT_PALETTE16 && !bitmap->palette())
        throw lua::error("Error allocating texture");
    render_texture *const texture = manager.texture_alloc();
    if (!texture)
        throw lua::error("Error allocating texture");
    script_texture result;
    result.manager = &manager;
    result.texture = texture;
    result.bitmap = bitmap;
    result.storage_lock = &bitmap->storage_lock_count;
    result.palette_lock = &bitmap->palette_lock_count;
    result.registry = &lua::type_registry::get(L);
    result.serial = result.registry->current_serial;
    ++bitmap->storage_lock_count;
    ++bitmap->palette_lock_count;
    texture->set_bitmap(*bitmap, bitmap->cliprect(), format);
    return result;
}

// The members of one pixel width, for every bitmap of that width.
template <typename P> void bind_pixel_width(lua_State *L, char const *name)
{
    using B = bitmap_specific<P>;
    lua::usertype<B> t(L, name);
    t.template base<bitmap_t>();
    t.method("pix",
             [](B &b, lua::object x_arg, lua::object y_arg)
             {
                 s32 const x = int_or_zero<s32>(x_arg), y = int_or_zero<s32>(y_arg);
                 if (!b.valid() || !b.cliprect().contains(x, y))
                     throw lua::error("Coordinates outside bitmap clipping rectangle");
                 return *b.pix(y, x);
             });
    auto pixels = [](lua_State *L, B &b, rectangle const &area)
    {
        lua_engine::bitmap_helper<bitmap_ind8>::check_within(b, area);
        s32 const w = area.max_x - area.min_x + 1, h = area.max_y - area.min_y + 1;
        std::size_t const rowbytes = std::size_t(std::max(w, 0)) * sizeof(P);
        luaL_Buffer buffer;
        char *out = luaL_buffinitsize(L, &buffer, rowbytes * std::size_t(std::max(h, 0)));
        for (s32 y = area.min_y; y <= area.max_y && rowbytes; ++y, out += rowbytes)
            std::memcpy(out, b.pix(y, area.min_x), rowbytes);
        luaL_pushresultsize(&buffer, rowbytes * std::size_t(std::max(h, 0)));
        lua_pushinteger(L, std::max(w, 0));
        lua_pushinteger(L, std::max(h, 0));
        return lua::multi{3};
    };
    t.method("pixels", lua::overload([pixels](lua_State *L, B &b) { return pixels(L, b, b.cliprect()); },
                                     [pixels](lua_State *L, B &b, s32 minx, s32 miny, s32 maxx, s32 maxy)
                                     { return pixels(L, b, rect_of(minx, miny, maxx, maxy)); }));
    t.method("fill",
             lua::overload([](B &b, u64 v) { b.fill(P(v)); }, [](B &b, u64 v, s32 minx, s32 miny, s32 maxx, s32 maxy)
                           { b.fill(P(v), rect_of(minx, miny, maxx, maxy)); }));
    t.method("plot",
             [](B &b, lua::object x_arg, lua::object y_arg, lua::object v)
             {
                 s32 const x = int_or_zero<s32>(x_arg), y = int_or_zero<s32>(y_arg);
                 if (b.valid() && b.cliprect().contains(x, y))
                     *b.pix(y, x) = P(int_or_zero<u64>(v));
             });
    t.method("plot_box",
             [](B &b, lua::object x, lua::object y, lua::object w, lua::object h, lua::object v)
             {
                 b.plot_box(int_or_zero<s32>(x), int_or_zero<s32>(y), int_or_zero<s32>(w), int_or_zero<s32>(h),
                            P(int_or_zero<u64>(v)));
             });
    t.property("bpp", [](B &) { return int(sizeof(P) * 8); });
}

template <typename T, bool Indexed> void bind_bitmap(lua_State *L, int emu, char const *name)
{
    using H = lua_engine::bitmap_helper<T>;
    using P = std::remove_pointer_t<decltype(std::declval<T &>().pix(0))>;
    lua::usertype<H> t(L, name);
    t.template base<bitmap_specific<P>>().template base<bitmap_t>();
    auto wrap_all = [](H &source) { return H::wrapping(source, source.cliprect()); };
    auto wrap_part = [](H &source, s32 minx, s32 miny, s32 maxx, s32 maxy)
    { return H::wrapping(source, rect_of(minx, miny, maxx, maxy)); };
    if constexpr (Indexed)
    {
        using pal = lua_engine::palette_wrapper;
        t.class_table(
            emu, [](pal &p) { return H::sized(&p.palette(), 0, 0, 0, 0); },
            [](pal &p, s32 w, s32 h) { return H::sized(&p.palette(), w, h, 0, 0); },
            [](pal &p, s32 w, s32 h, s32 xs, s32 ys) { return H::sized(&p.palette(), w, h, xs, ys); }, wrap_all,
            wrap_part);
        t.property(
            "palette",
            [](H &b) -> std::optional<lua::copy<pal>>
            {
                if (!b.palette())
                    return std::nullopt;
                return lua::copy<pal>{pal::shared(*b.palette())};
            },
            [](H &b, pal &p) { b.set_palette_checked(p.palette()); });
    }
    else
        t.class_table(
            emu, [] { return H::sized(nullptr, 0, 0, 0, 0); },
            [](s32 w, s32 h) { return H::sized(nullptr, w, h, 0, 0); },
            [](s32 w, s32 h, s32 xs, s32 ys) { return H::sized(nullptr, w, h, xs, ys); }, wrap_all, wrap_part);
    t.method("reset", [](H &b) { b.reset_checked(); });
    t.method("allocate", lua::overload([](H &b, s32 w, s32 h, s32 xs, s32 ys) { b.allocate_checked(w, h, xs, ys); },
                                       [](H &b, s32 w, s32 h) { b.allocate_checked(w, h, 0, 0); }));
    t.method("resize", lua::overload([](H &b, s32 w, s32 h, s32 xs, s32 ys) { b.resize_checked(w, h, xs, ys); },
                                     [](H &b, s32 w, s32 h) { b.resize_checked(w, h, 0, 0); }));
    t.method("wrap", lua::overload([](H &b, H &source) { b.wrap_checked(source, std::nullopt); },
                                   [](H &b, H &source, s32 minx, s32 miny, s32 maxx, s32 maxy)
                                   { b.wrap_checked(source, rect_of(minx, miny, maxx, maxy)); }));
    t.property("locked", [](H &b) { return b.storage_lock_count.load() != 0; });
}

// Layout callbacks running now. A target's view and layout settings written from one are applied
// at the scheduler's next synchronisation, once the build that called it has ended: the view and
// item lists must not change under that build.
int s_layout_callbacks_running = 0;

struct layout_callback_scope
{
    layout_callback_scope() noexcept { ++s_layout_callbacks_running; }
    ~layout_callback_scope() { --s_layout_callbacks_running; }
    layout_callback_scope(layout_callback_scope const &) = delete;
    layout_callback_scope &operator=(layout_callback_scope const &) = delete;
};

template <typename F> void change_target(render_target &target, F change)
{
    if (!s_layout_callbacks_running)
    {
        change(target);
        return;
    }
    render_target *const t = &target;
    render_manager &manager = target.manager();
    manager.machine().scheduler().synchronize(timer_expired_delegate(
        [t, &manager, change](s32)
        {
            // The target may have been freed meanwhile.
            for (auto const &candidate : manager.targets())
                if (candidate.get() == t)
                    change(*t);
        },
        "lua_target"));
}

// A callback's value as its type wants it; nothing for anything else.
template <typename T> std::optional<T> layout_value(lua_State *L, int index)
{
    if constexpr (std::is_same_v<T, int>)
    {
        if (lua_type(L, index) != LUA_TNUMBER)
            return std::nullopt;
        if (lua_isinteger(L, index))
            return int(std::int32_t(lua_tointeger(L, index)));
        return int(std::int32_t(lua::to_integer<std::int64_t>(lua_tonumber(L, index))));
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        if (lua_type(L, index) != LUA_TNUMBER)
            return std::nullopt;
        return float(lua_tonumber(L, index));
    }
    else
    {
        T const *const found = static_cast<T const *>(lua::to_pointer(L, index, lua::record_of<T>(L)));
        if (!found)
            return std::nullopt;
        return *found;
    }
}

// What a callback registered by a layout script keeps beside its function: the script's sandbox,
// whose budget each call runs under, and the last value it gave, which the item keeps once the
// callback has been dropped.
template <typename T> struct budget_slot
{
    std::shared_ptr<lua::reference> function;
    std::shared_ptr<lua::layout_sandbox> sandbox;
    std::optional<T> last;
    bool dropped = false;
    // Gives the item the layout's own source back, for a callback dropped before it gave a value.
    std::function<void()> restore;
};
template <> struct budget_slot<void>
{
    std::shared_ptr<lua::reference> function;
    std::shared_ptr<lua::layout_sandbox> sandbox;
    bool dropped = false;
};

// Calls the function under its sandbox's budget, the value it gave stored: false when the
// callback is dropped. A callback the budget stopped, or one whose script has passed its memory
// share, is dropped: its function is released and never called again.
template <typename T> bool budgeted_call(budget_slot<T> &slot, lua_State *L, void *value)
{
    lua::reference &function = *slot.function;
    if (!slot.dropped && slot.sandbox->dropped())
    {
        slot.dropped = true;
        function.reset();
    }
    if (slot.dropped)
        return false;
    char const *over = nullptr;
    {
        lua::layout_sandbox::scope budget(*slot.sandbox, L, slot.sandbox->callback_instructions());
        function.push();
        lua::protected_result const r = lua::pcall(L, 0);
        if constexpr (!std::is_void_v<T>)
            if (r.valid() && r.count > 0)
                *static_cast<std::optional<T> *>(value) = layout_value<T>(L, r.base + 1);
        over = budget.overrun();
    }
    if (!over)
        return true;
    osd_printf_error("[LUA ERROR] in layout script: %s\n", over);
    slot.dropped = true;
    function.reset();
    return false;
}

// A Lua function as a layout delegate's callable: it keeps the function alive, also for the
// length of its own call, so a callback may replace itself.
template <typename T> struct layout_callback
{
    std::shared_ptr<lua::reference> function;
    char const *what; // the description in messages; null for callbacks without a value
    T (*fallback)();
    std::shared_ptr<budget_slot<T>> budget; // a layout script's callback

    T operator()() const
    {
        if (budget)
            return budgeted();
        std::shared_ptr<lua::reference> const held = function; // this object may go during the call
        char const *const description = what;
        T (*const failed)() = fallback;
        layout_callback_scope const running;
        lua_State *const L = held->state();
        int const top = lua_gettop(L);
        held->push();
        lua::protected_result const r = lua::pcall(L, 0);
        std::optional<T> value;
        if (r.valid() && r.count > 0)
            value = layout_value<T>(L, r.base + 1);
        lua_settop(L, top);
        if (!value)
        {
            osd_printf_error("[LUA ERROR] invalid return from %s callback\n", description);
            return failed();
        }
        return *value;
    }

    T budgeted() const
    {
        std::shared_ptr<budget_slot<T>> const slot = budget; // this object may go during the call
        char const *const description = what;
        T (*const failed)() = fallback;
        layout_callback_scope const running;
        lua_State *const L = slot->function->state();
        int const top = lua_gettop(L);
        std::optional<T> value;
        bool const called = budgeted_call<T>(*slot, L, &value);
        lua_settop(L, top);
        // Dropped, or ended by an outer budget running out: the last value stands, or the
        // layout's own from the next call on.
        if (!called || (!value && lua::layout_sandbox::stopping()))
        {
            if (slot->last)
                return *slot->last;
            if (slot->dropped && slot->restore)
                std::exchange(slot->restore, nullptr)(); // replaces this callback
            return failed();
        }
        if (!value)
        {
            osd_printf_error("[LUA ERROR] invalid return from %s callback\n", description);
            return failed();
        }
        slot->last = value;
        return *value;
    }
};

template <> struct layout_callback<void>
{
    std::shared_ptr<lua::reference> function;
    std::shared_ptr<budget_slot<void>> budget;

    void operator()() const
    {
        if (std::shared_ptr<budget_slot<void>> const slot = budget)
        {
            layout_callback_scope const running;
            lua_State *const L = slot->function->state();
            int const top = lua_gettop(L);
            budgeted_call<void>(*slot, L, nullptr);
            lua_settop(L, top);
            return;
        }
        std::shared_ptr<lua::reference> const held = function;
        layout_callback_scope const running;
        lua_State *const L = held->state();
        int const top = lua_gettop(L);
        held->push();
        lua::pcall(L, 0);
        lua_settop(L, top);
    }
};

// Every callback setter of the layout classes: nil restores the layout's own source (or removes
// the callback), anything not callable is reported and changes nothing.
template <typename Object, typename Delegate, typename R>
auto make_simple_callback_setter(void (Object::*setter)(Delegate &&), R (*fallback)(), char const *name,
                                 char const *what)
{
    return [setter, fallback, name, what](lua_State *L, Object &object, lua::object callback)
    {
        if (callback.type() == LUA_TNONE || callback.type() == LUA_TNIL)
        {
            (object.*setter)(Delegate());
            return;
        }
        if (!lua::is_callable(L, callback.index))
        {
            osd_printf_error("[LUA ERROR] must call %s with function or nil\n", name);
            return;
        }
        // The function lives in the main state, where the render system calls it.
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        lua_State *const main = lua_tothread(L, -1);
        lua_pop(L, 1);
        lua_pushvalue(L, callback.index);
        lua_xmove(L, main, 1);
        auto function = std::make_shared<lua::reference>(main);
        // Registered while a layout script's code runs: its calls run under that script's budget.
        std::shared_ptr<budget_slot<R>> budget;
        if (lua::layout_sandbox *const sandbox = lua::layout_sandbox::active())
        {
            budget = std::make_shared<budget_slot<R>>();
            budget->function = function;
            budget->sandbox = sandbox->shared_from_this();
            if constexpr (!std::is_void_v<R>)
                budget->restore = [&object, setter] { (object.*setter)(Delegate()); };
            sandbox->adopt(function);
        }
        if constexpr (std::is_void_v<R>)
        {
            (void)what; // a callback without a value has no fallback to name
            (void)fallback;
            (object.*setter)(Delegate(layout_callback<void>{std::move(function), std::move(budget)}));
        }
        else
            (object.*setter)(Delegate(layout_callback<R>{std::move(function), what, fallback, std::move(budget)}));
    };
}

void no_value() {}
int zero_state()
{
    return 0;
}
render_bounds unit_bounds()
{
    return render_bounds{0.0f, 0.0f, 1.0f, 1.0f};
}
render_color opaque_white()
{
    return render_color{1.0f, 1.0f, 1.0f, 1.0f};
}
float unit_scroll()
{
    return 1.0f;
}

// The elements of an engine list in list order, looked up by a name each has (an empty name
// finds nothing); Keyed views iterate by that name, the others only by position.
template <typename List, std::string const &(*Name)(typename List::value_type const &), bool Keyed>
struct named_list_view
{
    using element = typename List::value_type;
    List *list;
    static constexpr bool keyed = Keyed;

    using cursor = typename List::iterator;
    cursor begin() const { return list->begin(); }
    int size() const { return int(list->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > list->size())
            return false;
        lua::push_ref(L, &*std::next(list->begin(), i - 1));
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        if (lua_type(L, key) == LUA_TNUMBER)
            return push_at(L, lua::integer_arg<lua_Integer>(L, key));
        if (lua_type(L, key) != LUA_TSTRING)
            return false;
        std::string_view const name = lua_tostring(L, key);
        for (element &e : *list)
            if (!name.empty() && Name(e) == name)
            {
                lua::push_ref(L, &e);
                return true;
            }
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int wanted_index)
    {
        void *const wanted = lua::to_pointer(L, wanted_index, lua::record_of<element>(L));
        lua_Integer n = 0;
        for (element &e : *list)
        {
            ++n;
            if (&e == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c == list->end())
            return false;
        if constexpr (Keyed)
            lua_pushlstring(L, Name(*c).data(), Name(*c).size());
        else
            lua_pushnil(L); // replaced by the position
        lua::push_ref(L, &*c++);
        return true;
    }
};

std::string const &item_id(layout_view_item const &item)
{
    return item.id();
}
std::string const &view_name(layout_view const &view)
{
    return view.unqualified_name();
}

// A view's items by id, not iterable by id; a file's views by unqualified name.
using layout_view_items = named_list_view<layout_view::item_list, &item_id, false>;
using layout_file_views = named_list_view<layout_file::view_list, &view_name, true>;

} // namespace

void lua_engine::initialize_render(int emu)
{
    lua_State *const L = m_lua;

    // Bounds and colours: four numbers exactly, or none; `new` gives zeros.
    lua::usertype<render_bounds> bounds(L, "render_bounds");
    bounds.class_table(
        emu,
        [] {
            return render_bounds{0.0f, 0.0f, 1.0f, 1.0f};
        },
        [](double x0, double y0, double x1, double y1) {
            return render_bounds{float(x0), float(y0), float(x1), float(y1)};
        });
    lua::usertype<render_color> color(L, "render_color");
    color.class_table(
        emu,
        [] {
            return render_color{1.0f, 1.0f, 1.0f, 1.0f};
        },
        [](double a, double r, double g, double b) {
            return render_color{float(a), float(r), float(g), float(b)};
        });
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
    for (auto [name, member] : {std::pair{"x0", &render_bounds::x0}, std::pair{"y0", &render_bounds::y0},
                                std::pair{"x1", &render_bounds::x1}, std::pair{"y1", &render_bounds::y1}})
        float_member(bounds, name, member);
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
    for (auto [name, member] : {std::pair{"a", &render_color::a}, std::pair{"r", &render_color::r},
                                std::pair{"g", &render_color::g}, std::pair{"b", &render_color::b}})
        float_member(color, name, member);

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
    pal.class_table(
        emu, [make_palette](u32 colors) { return make_palette(colors, 1); }, make_palette);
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

    // Bitmaps: the engine base, one base per pixel width, then the seven creatable types.
    lua::usertype<bitmap_t> bitmap(L, "bitmap");
    bitmap.method("cliprect",
                  [](lua_State *L, bitmap_t &b)
                  {
                      rectangle const &c = b.cliprect();
                      for (s32 v : {c.min_x, c.min_y, c.max_x, c.max_y})
                          lua_pushinteger(L, v);
                      return lua::multi{4};
                  });
    bitmap.method("fill", lua::overload([](bitmap_t &b, u64 v) { b.fill(v); },
                                        [](bitmap_t &b, u64 v, s32 minx, s32 miny, s32 maxx, s32 maxy)
                                        { b.fill(v, rect_of(minx, miny, maxx, maxy)); }));
    bitmap.method("plot_box",
                  [](bitmap_t &b, lua::object x, lua::object y, lua::object w, lua::object h, lua::object v)
                  {
                      b.plot_box(int_or_zero<s32>(x), int_or_zero<s32>(y), int_or_zero<s32>(w), int_or_zero<s32>(h),
                                 int_or_zero<u64>(v));
                  });
    bitmap.property("width", [](bitmap_t &b) { return b.width(); });
    bitmap.property("height", [](bitmap_t &b) { return b.height(); });
    bitmap.property("rowpixels", [](bitmap_t &b) { return b.rowpixels(); });
    bitmap.property("rowbytes", [](bitmap_t &b) { return b.rowbytes(); });
    bitmap.property("bpp", [](bitmap_t &b) { return int(b.bpp()); });
    bitmap.property("valid", [](bitmap_t &b) { return b.valid(); });
    bind_pixel_width<u8>(L, "bitmap8");
    bind_pixel_width<u16>(L, "bitmap16");
    bind_pixel_width<u32>(L, "bitmap32");
    bind_pixel_width<u64>(L, "bitmap64");
    bind_bitmap<bitmap_ind8, true>(L, emu, "bitmap_ind8");
    bind_bitmap<bitmap_ind16, true>(L, emu, "bitmap_ind16");
    bind_bitmap<bitmap_ind32, true>(L, emu, "bitmap_ind32");
    bind_bitmap<bitmap_ind64, true>(L, emu, "bitmap_ind64");
    bind_bitmap<bitmap_yuy16, false>(L, emu, "bitmap_yuy16");
    bind_bitmap<bitmap_rgb32, false>(L, emu, "bitmap_rgb32");
    bind_bitmap<bitmap_argb32, false>(L, emu, "bitmap_argb32");

    lua::usertype<script_texture> texture(L, "render_texture");
    texture.class_table(emu);
    // Its `new` refuses as calling the class does: textures come only from texture_alloc.
    lua_getfield(L, emu, "render_texture");
    lua_getmetatable(L, -1);
    lua_getfield(L, -1, "__call");
    lua_setfield(L, -3, "new");
    lua_pop(L, 2);
    texture.method("free", [](script_texture &t) { t.free(); });
    texture.property("valid", [](script_texture &t) { return t.valid(); });

    // Layout views, items and files.
    lua::view_type<layout_view_items>::bind(L, "layout_view_items");
    lua::usertype<layout_view_items>(L).machine_owned();
    lua::view_type<layout_file_views>::bind(L, "layout_file_views");
    lua::usertype<layout_file_views>(L).machine_owned();
    lua::usertype<layout_view> view(L, "layout_view");
    view.machine_owned();
    view.method("has_screen", [](layout_view &v, screen_device &s) { return v.has_screen(s); });
    view.method("set_prepare_items_callback",
                make_simple_callback_setter(&layout_view::set_prepare_items_callback, &no_value,
                                            "set_prepare_items_callback", nullptr));
    view.method("set_preload_callback", make_simple_callback_setter(&layout_view::set_preload_callback, &no_value,
                                                                    "set_preload_callback", nullptr));
    view.method("set_recomputed_callback", make_simple_callback_setter(&layout_view::set_recomputed_callback, &no_value,
                                                                       "set_recomputed_callback", nullptr));
    view.property("items", [](layout_view &v) { return lua::copy<layout_view_items>{{&v.items()}}; });
    view.property("name", [](layout_view &v) { return v.name(); });
    view.property("unqualified_name", [](layout_view &v) { return v.unqualified_name(); });
    view.property("visible_screen_count", [](layout_view &v) { return v.visible_screen_count(); });
    view.property("effective_aspect", [](layout_view &v) { return v.effective_aspect(); });
    view.property("bounds", [](layout_view &v) { return lua::copy<render_bounds>{v.bounds()}; });
    view.property("has_art", [](layout_view &v) { return v.has_art(); });

    using item_t = layout_view_item;
    lua::usertype<item_t> item(L, "layout_item");
    item.machine_owned();
    item.method("set_state",
                [](lua_State *L, item_t &i, lua::object v)
                {
                    i.set_state(int_or_zero<int>(v));
                    (void)L;
                });
    item.method("set_element_state_callback",
                make_simple_callback_setter(&item_t::set_element_state_callback, &zero_state,
                                            "set_element_state_callback", "element state"));
    item.method("set_animation_state_callback",
                make_simple_callback_setter(&item_t::set_animation_state_callback, &zero_state,
                                            "set_animation_state_callback", "animation state"));
    item.method("set_bounds_callback", make_simple_callback_setter(&item_t::set_bounds_callback, &unit_bounds,
                                                                   "set_bounds_callback", "bounds"));
    item.method("set_color_callback",
                make_simple_callback_setter(&item_t::set_color_callback, &opaque_white, "set_color_callback", "color"));
    item.method("set_scroll_size_x_callback",
                make_simple_callback_setter(&item_t::set_scroll_size_x_callback, &unit_scroll,
                                            "set_scroll_size_x_callback", "horizontal scroll window size"));
    item.method("set_scroll_size_y_callback",
                make_simple_callback_setter(&item_t::set_scroll_size_y_callback, &unit_scroll,
                                            "set_scroll_size_y_callback", "vertical scroll window size"));
    item.method("set_scroll_pos_x_callback",
                make_simple_callback_setter(&item_t::set_scroll_pos_x_callback, &unit_scroll,
                                            "set_scroll_pos_x_callback", "horizontal scroll position"));
    item.method("set_scroll_pos_y_callback",
                make_simple_callback_setter(&item_t::set_scroll_pos_y_callback, &unit_scroll,
                                            "set_scroll_pos_y_callback", "vertical scroll position"));
    item.property("id",
                  [](item_t &i) -> std::optional<std::string>
                  {
                      if (i.id().empty())
                          return std::nullopt;
                      return i.id();
                  });
    item.property("bounds_animated", [](item_t &i) { return i.bounds_animated(); });
    item.property("color_animated", [](item_t &i) { return i.color_animated(); });
    item.property("bounds", [](item_t &i) { return lua::copy<render_bounds>{i.bounds()}; });
    item.property("color", [](item_t &i) { return lua::copy<render_color>{i.color()}; });
    item.property("scroll_wrap_x", [](item_t &i) { return i.scroll_wrap_x(); });
    item.property("scroll_wrap_y", [](item_t &i) { return i.scroll_wrap_y(); });
    item.property(
        "scroll_size_x", [](item_t &i) { return i.scroll_size_x(); },
        [](item_t &i, lua::object v) { i.set_scroll_size_x(number_or_zero(v)); });
    item.property(
        "scroll_size_y", [](item_t &i) { return i.scroll_size_y(); },
        [](item_t &i, lua::object v) { i.set_scroll_size_y(number_or_zero(v)); });
    item.property(
        "scroll_pos_x", [](item_t &i) { return i.scroll_pos_x(); },
        [](item_t &i, lua::object v) { i.set_scroll_pos_x(number_or_zero(v)); });
    item.property(
        "scroll_pos_y", [](item_t &i) { return i.scroll_pos_y(); },
        [](item_t &i, lua::object v) { i.set_scroll_pos_y(number_or_zero(v)); });
    item.property("blend_mode", [](item_t &i) { return i.blend_mode(); });
    item.property("orientation", [](item_t &i) { return i.orientation(); });
    item.property("element_state", [](item_t &i) { return i.element_state(); });
    item.property("animation_state", [](item_t &i) { return i.animation_state(); });

    lua::usertype<layout_file> file(L, "layout_file");
    file.machine_owned();
    file.method("set_resolve_tags_callback",
                make_simple_callback_setter(&layout_file::set_resolve_tags_callback, &no_value,
                                            "set_resolve_tags_callback", nullptr));
    file.property("device", [](layout_file &f) { return &f.device(); });
    file.property("views", [](layout_file &f) { return lua::copy<layout_file_views>{{&f.views()}}; });

    // A layout script's budget, for the layout plug-in: `run` calls the script's top level under
    // it, `watch` counts a coroutine the script made against it; callbacks registered meanwhile
    // run under it too.
    lua::usertype<lua::layout_sandbox> sandbox(L, "layout_sandbox");
    sandbox.class_table(emu, [](long long instructions, long long callback_instructions)
                        { return std::make_shared<lua::layout_sandbox>(instructions, callback_instructions); });
    sandbox.method("run",
                   [](lua_State *L, lua::layout_sandbox &s, lua::object function) { return s.run(L, function.index); });
    sandbox.method("watch",
                   [](lua_State *L, lua::layout_sandbox &, lua::object thread)
                   {
                       lua_State *const co = lua_tothread(L, thread.index);
                       if (!co)
                           lua::raise_type_error(L, thread.index, "watch", "thread");
                       lua::layout_sandbox::watch(co);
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
        [](lua_State *L, render_target &t, lua::object v)
        {
            int const orientation = lua::integer_arg<int>(L, v.index);
            change_target(t, [orientation](render_target &target) { target.set_orientation(orientation); });
        });
    target.property("view_names", [](render_target &t) { return lua::copy<render_target_view_names>{{&t}}; });
    target.property("current_view", [](render_target &t) { return t.current_view(); });
    target.property(
        "view_index", [](render_target &t) { return t.view() + 1; },
        [](lua_State *L, render_target &t, lua::object v)
        {
            lua_Integer const n = lua::integer_arg<lua_Integer>(L, v.index);
            if (n >= 1 && std::uint64_t(n) <= t.view_count())
                change_target(t, [index = unsigned(n - 1)](render_target &target) { target.set_view(index); });
        });
    target.property("visibility_mask", [](render_target &t) { return t.visibility_mask(); });
    target.property(
        "screen_overlay", [](render_target &t) { return t.screen_overlay_enabled(); },
        [](render_target &t, bool v)
        { change_target(t, [v](render_target &target) { target.set_screen_overlay_enabled(v); }); });
    target.property(
        "zoom_to_screen", [](render_target &t) { return t.zoom_to_screen(); },
        [](render_target &t, bool v)
        { change_target(t, [v](render_target &target) { target.set_zoom_to_screen(v); }); });

    lua::usertype<render_container> container(L, "render_container");
    container.machine_owned();
    container.method(
        "draw_box",
        [](render_container &c, lua::object x0, lua::object y0, lua::object x1, lua::object y1,
           std::optional<lua::object> line, std::optional<lua::object> fill)
        {
            zelk_ui_manager &ui = drawing_ui();
            rgb_t const fg = (line ? colour_arg(*line) : std::nullopt).value_or(ui.colors().text_color());
            rgb_t const bg = (fill ? colour_arg(*fill) : std::nullopt).value_or(ui.colors().background_color());
            ui.draw_outlined_box(c, clamp_unit(x0), clamp_unit(y0), clamp_unit(x1), clamp_unit(y1), fg, bg);
        });
    container.method("draw_quad",
                     [](render_container &c, script_texture &t, lua::object x0, lua::object y0, lua::object x1,
                        lua::object y1, std::optional<lua::object> colour)
                     {
                         rgb_t const tint = (colour ? colour_arg(*colour) : std::nullopt).value_or(rgb_t(0xffffffffu));
                         c.add_quad(number_or_zero(x0), number_or_zero(y0), number_or_zero(x1), number_or_zero(y1),
                                    tint, t.texture, alpha_blend);
                     });
    container.method(
        "draw_line",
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
        "user_settings",
        [](render_container &c) { return lua::copy<render_container::user_settings>{c.get_user_settings()}; },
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
        "contrast", [](settings_t &s) { return s.contrast; },
        [](settings_t &s, lua::object v) { s.contrast = number_or_zero(v); });
    settings.property(
        "gamma", [](settings_t &s) { return s.gamma; },
        [](settings_t &s, lua::object v) { s.gamma = number_or_zero(v); });
    settings.property(
        "xscale", [](settings_t &s) { return s.xscale; },
        [](settings_t &s, lua::object v) { s.xscale = number_or_zero(v); });
    settings.property(
        "yscale", [](settings_t &s) { return s.yscale; },
        [](settings_t &s, lua::object v) { s.yscale = number_or_zero(v); });
    settings.property(
        "xoffset", [](settings_t &s) { return s.xoffset; },
        [](settings_t &s, lua::object v) { s.xoffset = number_or_zero(v); });
    settings.property(
        "yoffset", [](settings_t &s) { return s.yoffset; },
        [](settings_t &s, lua::object v) { s.yoffset = number_or_zero(v); });

    lua::view_type<target_view>::bind(L, "target_view");
    lua::usertype<target_view>(L).machine_owned();
    lua::usertype<render_manager> render(L, "render");
    render.machine_owned();
    render.method("texture_alloc", lua::overload([](lua_State *L, render_manager &r, bitmap_helper<bitmap_ind16> &b)
                                                 { return make_texture(L, r, b, TEXFORMAT_PALETTE16); },
                                                 [](lua_State *L, render_manager &r, bitmap_helper<bitmap_yuy16> &b)
                                                 { return make_texture(L, r, b, TEXFORMAT_YUY16); },
                                                 [](lua_State *L, render_manager &r, bitmap_helper<bitmap_rgb32> &b)
                                                 { return make_texture(L, r, b, TEXFORMAT_RGB32); },
                                                 [](lua_State *L, render_manager &r, bitmap_helper<bitmap_argb32> &b)
                                                 { return make_texture(L, r, b, TEXFORMAT_ARGB32); }));
    render.property("max_update_rate", [](render_manager &r) { return r.max_update_rate(); });
    render.property("ui_target", [](render_manager &r) { return r.ui_target(); });
    render.property("ui_container", [](render_manager &r) -> render_container & { return r.ui_container(); });
    render.property("targets", [](render_manager &r) { return lua::copy<target_view>{{&r.targets()}}; });

    lua::usertype<running_machine>(L).property("render",
                                               [](running_machine &m) -> render_manager & { return m.render(); });
    // The hidden target snapshots and recordings are drawn through; nil when none is wanted.
    lua::usertype<video_manager>(L).property("snapshot_target", [](video_manager &v) { return v.snapshot_target(); });
    lua::usertype<screen_device>(L).property("container",
                                             [](screen_device &s) -> render_container & { return s.container(); });
}
