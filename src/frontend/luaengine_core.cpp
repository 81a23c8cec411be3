// The core bound classes: time, system records, the machine, devices, the manager and plug-ins.
#include "luaengine.h"
#include "luaview.h"

#include "pluginopts.h"
#include "zelkmgr.h"
#include "zelkui.h"

#include "attotime.h"
#include "device.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "machine.h"

#include "strformat.h"

#include <cinttypes>

namespace
{

// attotime's text, with the magnitude shown for negative seconds.
std::string attotime_text(attotime const &t)
{
    std::int64_t seconds = t.seconds();
    std::int64_t atto = t.attoseconds();
    char const *sign = "";
    if (seconds < 0)
    {
        sign = "-";
        seconds = -seconds - ((atto > 0) ? 1 : 0);
        atto = (atto > 0) ? ATTOSECONDS_PER_SECOND - atto : -atto;
    }
    std::int64_t const nsec = atto / 1'000'000'000;
    return util::string_format("%s%04d.%03d,%03d,%03d", sign, seconds, nsec / 1'000'000, (nsec / 1'000) % 1'000, nsec % 1'000);
}

attotime attotime_from_double(double d)
{
    if (std::isnan(d))
        return attotime::zero;
    if (d >= double(ATTOTIME_MAX_SECONDS))
        return attotime::never;
    double const whole = std::floor(d);
    if (whole < double(std::numeric_limits<seconds_t>::min()))
        return attotime(std::numeric_limits<seconds_t>::min(), 0);
    return attotime(seconds_t(whole), attoseconds_t((d - whole) * 1e18));
}

// Sums and differences on two's-complement wrapping, so that values built un-normalised from
// the two-number constructor never overflow.
attotime attotime_add(attotime const &a, attotime const &b)
{
    if (a.is_never() || b.is_never())
        return attotime::never;
    std::uint64_t atto = std::uint64_t(a.attoseconds()) + std::uint64_t(b.attoseconds());
    std::int64_t carry = 0;
    if (std::int64_t(atto) >= ATTOSECONDS_PER_SECOND)
    {
        atto -= ATTOSECONDS_PER_SECOND;
        carry = 1;
    }
    std::int64_t const seconds = std::int64_t(a.seconds()) + b.seconds() + carry;
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return attotime::never;
    return attotime(seconds_t(seconds), attoseconds_t(atto));
}

attotime attotime_sub(attotime const &a, attotime const &b)
{
    if (a.is_never())
        return attotime::never;
    std::int64_t atto = std::int64_t(std::uint64_t(a.attoseconds()) - std::uint64_t(b.attoseconds()));
    std::int64_t borrow = 0;
    if (atto < 0)
    {
        atto = std::int64_t(std::uint64_t(atto) + ATTOSECONDS_PER_SECOND);
        borrow = 1;
    }
    std::int64_t const seconds = std::int64_t(a.seconds()) - b.seconds() - borrow;
    return attotime(seconds_t(std::clamp<std::int64_t>(seconds, std::numeric_limits<seconds_t>::min(), std::numeric_limits<seconds_t>::max())),
                    attoseconds_t(atto));
}

void bind_attotime(lua_State *L, int emu)
{
    lua::usertype<attotime> t(L, "attotime");
    t.class_table(
        emu, [] { return lua::copy<attotime>{attotime()}; },
        [](seconds_t s, attoseconds_t a) { return lua::copy<attotime>{attotime(s, a)}; },
        [](attotime const &other) { return lua::copy<attotime>{other}; });
    lua_getfield(L, emu, "attotime");
    int const cls = lua_gettop(L);
    lua::set_function(L, cls, "from_double", [](double d) { return lua::copy<attotime>{attotime_from_double(d)}; });
    lua::set_function(L, cls, "from_ticks",
                      [](std::uint64_t ticks, std::uint32_t hz) { return lua::copy<attotime>{attotime::from_ticks(ticks, hz)}; });
    lua::set_function(L, cls, "from_seconds", [](std::int32_t s) { return lua::copy<attotime>{attotime::from_seconds(s)}; });
    lua::set_function(L, cls, "from_msec", [](std::int64_t v) { return lua::copy<attotime>{attotime::from_msec(v)}; });
    lua::set_function(L, cls, "from_usec", [](std::int64_t v) { return lua::copy<attotime>{attotime::from_usec(v)}; });
    lua::set_function(L, cls, "from_nsec", [](std::int64_t v) { return lua::copy<attotime>{attotime::from_nsec(v)}; });
    lua_pop(L, 1);
    t.method("as_double", [](attotime &a) { return a.as_double(); });
    t.method("as_hz", [](attotime &a) { return a.as_hz(); });
    t.method("as_khz", [](attotime &a) { return a.as_khz(); });
    t.method("as_mhz", [](attotime &a) { return a.as_mhz(); });
    t.method("as_ticks", [](attotime &a, std::uint32_t hz) { return a.as_ticks(hz); });
    t.property("is_zero", [](attotime &a) { return a.seconds() == 0 && a.attoseconds() == 0; });
    t.property("is_never", [](attotime &a) { return a.is_never(); });
    t.property("attoseconds", [](attotime &a) { return a.attoseconds(); });
    t.property("seconds", [](attotime &a) { return a.seconds(); });
    t.property("msec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_MILLISECOND; });
    t.property("usec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_MICROSECOND; });
    t.property("nsec", [](attotime &a) { return a.attoseconds() / ATTOSECONDS_PER_NANOSECOND; });
    t.meta("__tostring", [](attotime &a) { return attotime_text(a); });
    t.meta("__add", [](attotime &a, attotime &b) { return lua::copy<attotime>{attotime_add(a, b)}; });
    t.meta("__sub", [](attotime &a, attotime &b) { return lua::copy<attotime>{attotime_sub(a, b)}; });
    t.meta("__mul", [](attotime &a, std::uint32_t n) {
        attotime r = a;
        r *= n;
        return lua::copy<attotime>{r};
    });
    t.meta("__div", [](attotime &a, std::uint32_t n) {
        attotime r = a;
        r /= n;
        return lua::copy<attotime>{r};
    });
    t.comparisons();
}

void bind_driver(lua_State *L)
{
    lua::usertype<game_driver> t(L, "game_driver");
    t.property("name", [](game_driver &d) -> char const * { return d.name; });
    t.property("description", [](game_driver &d) { return d.type.fullname(); });
    t.readonly_field("year", &game_driver::year);
    t.readonly_field("manufacturer", &game_driver::manufacturer);
    t.readonly_field("parent", &game_driver::parent);
    t.property("compatible_with", [](game_driver &d) { return d.compatible_with; });
    t.property("source_file", [](game_driver &d) { return d.type.source(); });
}

} // namespace

// A view of the devices of a pre-order walk from a root device down to a maximum depth.
struct lua_engine::devenum
{
    device_t *root;
    int maxdepth;
    int count = -1;

    struct cursor
    {
        device_t *device;
        int depth;
    };
    cursor begin() const { return cursor{root, 0}; }
    // The walk's next device after the cursor's.
    void advance(cursor &c) const
    {
        if (c.depth < maxdepth && c.device->subdevices().first())
        {
            c.device = c.device->subdevices().first();
            ++c.depth;
            return;
        }
        while (c.depth > 0)
        {
            if (device_t *const next = c.device->next())
            {
                c.device = next;
                return;
            }
            c.device = c.device->owner();
            --c.depth;
        }
        c.device = nullptr;
    }
    int size()
    {
        if (count < 0)
        {
            count = 0;
            for (cursor c = begin(); c.device; advance(c))
                ++count;
        }
        return count;
    }
    bool push_at(lua_State *L, lua_Integer i)
    {
        lua_Integer n = 0;
        for (cursor c = begin(); c.device; advance(c))
            if (++n == i)
                return lua::push_ref(L, c.device), true;
        return false;
    }
    bool push_get(lua_State *L, int key)
    {
        int const type = lua_type(L, key);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            return false;
        std::string const tag = lua::error_text(L, key);
        device_t *const found = tag.empty() ? root : root->subdevice(tag);
        if (!found)
            return false;
        // Only devices the walk reaches.
        for (cursor c = begin(); c.device; advance(c))
            if (c.device == found)
                return lua::push_ref(L, found), true;
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        void *const wanted = lua::to_pointer(L, element, lua::record_of<device_t>(L));
        lua_Integer n = 0;
        for (cursor c = begin(); c.device; advance(c))
        {
            ++n;
            if (c.device == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (!c.device)
            return false;
        lua_pushstring(L, c.device->tag());
        lua::push_ref(L, c.device);
        advance(c);
        return true;
    }
};

namespace
{

void bind_device(lua_State *L)
{
    lua::usertype<device_t> t(L, "device");
    t.machine_owned();
    t.method("subdevice", [](device_t &d, std::string tag) { return d.subdevice(tag); });
    t.method("siblingdevice", [](device_t &d, std::string tag) { return d.siblingdevice(tag); });
    t.property("tag", [](device_t &d) { return d.tag(); });
    t.property("basetag", [](device_t &d) { return d.basetag(); });
    t.property("name", [](device_t &d) { return d.name(); });
    t.property("shortname", [](device_t &d) { return d.shortname(); });
    t.property("owner", [](device_t &d) { return d.owner(); });
    t.property("configured", [](device_t &d) { return d.configured(); });
    t.property("started", [](device_t &d) { return d.started(); });
    t.property("clock", [](device_t &d) { return d.clock(); });
}

void bind_machine(lua_State *L, lua_engine &engine)
{
    lua::usertype<running_machine> t(L, "machine");
    t.machine_owned();
    t.method("exit", [](running_machine &m) { m.schedule_exit(); });
    t.method("hard_reset", [](running_machine &m) { m.schedule_hard_reset(); });
    t.method("soft_reset", [](running_machine &m) { m.schedule_soft_reset(); });
    t.method("popmessage", [](running_machine &m, std::optional<std::string> text) {
        if (text)
            m.popmessage("%s", *text);
        else
            m.popmessage();
    });
    t.method("logerror", [](running_machine &m, std::string text) { m.logerror("[luaengine] %s\n", text); });
    t.property("time", [](running_machine &m) { return lua::copy<attotime>{m.time()}; });
    t.property("system", [](running_machine &m) -> game_driver const & { return m.system(); });
    t.property("paused", [](running_machine &m) { return m.paused(); });
    t.property("exit_pending", [](running_machine &m) { return m.exit_pending(); });
    t.property("hard_reset_pending", [](running_machine &m) { return m.hard_reset_pending(); });
    t.property("root_device", [](running_machine &m) -> device_t & { return m.root_device(); });
    t.property("devices", [](running_machine &m) { return lua::copy<lua_engine::devenum>{lua_engine::devenum{&m.root_device(), 255}}; });
    (void)engine;
}

// The plug-in list by name: positions and iteration give copies, lookup by name the record.
struct plugin_options_plugins
{
    std::list<plugin_options::plugin> *list;

    using cursor = std::list<plugin_options::plugin>::iterator;
    cursor begin() const { return list->begin(); }
    int size() const { return int(list->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > list->size())
            return false;
        lua::push(L, lua::copy<plugin_options::plugin>{*std::next(list->begin(), i - 1)});
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        int const type = lua_type(L, key);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            return false;
        std::string const name = lua::error_text(L, key);
        for (plugin_options::plugin &plugin : *list)
            if (plugin.name == name)
                return lua::push_ref(L, &plugin), true;
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element)
    {
        void *const wanted = lua::to_pointer(L, element, lua::record_of<plugin_options::plugin>(L));
        lua_Integer n = 0;
        for (plugin_options::plugin &plugin : *list)
        {
            ++n;
            if (&plugin == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c == list->end())
            return false;
        lua_pushstring(L, c->name.c_str());
        lua::push(L, lua::copy<plugin_options::plugin>{*c});
        ++c;
        return true;
    }
};

void bind_manager(lua_State *L, lua_engine &engine)
{
    lua::usertype<plugin_options::plugin> p(L, "plugin");
    p.readonly_field("name", &plugin_options::plugin::name);
    p.readonly_field("description", &plugin_options::plugin::description);
    p.readonly_field("type", &plugin_options::plugin::type);
    p.readonly_field("directory", &plugin_options::plugin::directory);
    p.readonly_field("start", &plugin_options::plugin::start);

    lua::view_type<plugin_options_plugins>::bind(L, "plugin_options_plugins");

    lua::usertype<zelk_machine_manager> m(L, "manager");
    m.property("machine", [](zelk_machine_manager &mgr) { return mgr.machine(); });
    m.property("plugins", [](zelk_machine_manager &mgr) { return lua::copy<plugin_options_plugins>{{&mgr.plugins().plugins()}}; });
    (void)engine;
}

} // namespace

void lua_engine::build_core_types(int emu)
{
    lua_State *const L = m_lua;
    bind_attotime(L, emu);
    bind_driver(L);
    bind_device(L);
    lua::view_type<devenum>::bind(L, "devenum");
    lua::usertype<devenum>(L).machine_owned();
    lua::set_function(L, emu, "device_enumerator",
                      lua::overload([](device_t &d) { return lua::copy<devenum>{devenum{&d, 255}}; },
                                    [](device_t &d, int depth) { return lua::copy<devenum>{devenum{&d, depth}}; }));
    bind_machine(L, *this);
    bind_manager(L, *this);
    if (zelk_machine_manager *const manager = zelk_machine_manager::instance())
        lua::push_ref(L, manager);
    else
        lua_pushnil(L);
    lua_setglobal(L, "manager");
}
