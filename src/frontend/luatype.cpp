#include "luatype.h"
#include "luaview.h"

#include "lib/util/strformat.h"
#include "lib/util/corefile.h"

#include <algorithm>
#include <atomic>
#include <cxxabi.h>

namespace lua
{

namespace
{
char const type_key = 0; // its address keys a metatable's type record
} // namespace

char const *status_word(int status) noexcept
{
    switch (status)
    {
    case LUA_OK:
        return "ok";
    case LUA_YIELD:
        return "yielded";
    case LUA_ERRRUN:
        return "runtime";
    case LUA_ERRMEM:
        return "memory";
    case LUA_ERRERR:
        return "handler";
    case LUA_ERRGCMM:
        return "gc";
    case LUA_ERRSYNTAX:
        return "syntax";
    case LUA_ERRFILE:
        return "file";
    default:
        return "runtime";
    }
}

std::string error_text(lua_State *L, int index)
{
    int const type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::string();
    // lua_tolstring turns a number slot into a string; work on a copy.
    lua_pushvalue(L, index);
    std::size_t len = 0;
    char const *const s = lua_tolstring(L, -1, &len);
    std::string text(s, len);
    lua_pop(L, 1);
    return text;
}

int load_file(lua_State *L, std::string const &filename, char const *mode)
{
    std::vector<std::uint8_t> data;
    if (std::error_condition const err = util::core_file::load(filename, data))
    {
        std::string const message = util::string_format("cannot open %s: %s", filename, err.message());
        lua_pushlstring(L, message.data(), message.size());
        return LUA_ERRFILE;
    }
    std::string_view code(reinterpret_cast<char const *>(data.data()), data.size());
    if (code.starts_with("\xEF\xBB\xBF"))
        code.remove_prefix(3);
    // The comment line's break stays, so the line numbers hold.
    if (code.starts_with('#'))
        code.remove_prefix(std::min(code.find('\n'), code.size()));
    std::string const chunkname = "@" + filename;
    return luaL_loadbufferx(L, code.data(), code.size(), chunkname.c_str(), mode);
}

bool is_callable(lua_State *L, int index)
{
    int const type = lua_type(L, index);
    if (type == LUA_TFUNCTION)
        return true;
    if (type != LUA_TTABLE && type != LUA_TUSERDATA)
        return false;
    bool const callable = luaL_getmetafield(L, index, "__call") != LUA_TNIL;
    if (callable)
        lua_pop(L, 1);
    return callable;
}

namespace
{
// Bound code never throws through Lua (every trampoline catches), but a C++ exception that
// reaches here from elsewhere is still turned into a failed result.
int pcall_inner(lua_State *L, int nargs, int msgh) noexcept
{
    return lua_pcall(L, nargs, LUA_MULTRET, msgh);
}
} // namespace

protected_result pcall(lua_State *L, int nargs, int msgh)
{
    protected_result result;
    result.base = lua_gettop(L) - nargs - 1;
    try
    {
        result.status = pcall_inner(L, nargs, msgh);
    }
    catch (std::exception const &e)
    {
        lua_settop(L, result.base);
        lua_pushstring(L, e.what());
        result.status = LUA_ERRRUN;
    }
    catch (...)
    {
        lua_settop(L, result.base);
        lua_pushstring(L, "caught (...) unknown error during protected_function call");
        result.status = LUA_ERRRUN;
    }
    result.count = lua_gettop(L) - result.base;
    if (!result.valid())
        result.error = error_text(L, -1);
    return result;
}

std::uint64_t type_registry::next_serial() noexcept
{
    static std::atomic<std::uint64_t> s_next{1};
    return s_next.fetch_add(1);
}

void type_registry::install(lua_State *L, type_registry &registry)
{
    *static_cast<type_registry **>(lua_getextraspace(L)) = &registry;
}

namespace
{
// Raises the text as it is, without the position luaL_error would put before it.
template <typename... A> int raw_error(lua_State *L, char const *fmt, A... args)
{
    lua_pushfstring(L, fmt, args...);
    return lua_error(L);
}

std::string printable_name(type_record const *rec)
{
    return rec ? rec->name : std::string("?");
}

// Looks the key (at 2) up in the setter tables of the bases, in list order: 1 with the value
// pushed, 0 with nothing pushed.
int find_setter_in_bases(lua_State *L, type_record const &rec)
{
    for (auto const &[base, cast] : rec.bases)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, base->setters);
        lua_pushvalue(L, 2);
        bool const found = lua_rawget(L, -2) != LUA_TNIL;
        lua_remove(L, -2);
        if (found)
            return 1;
        lua_pop(L, 1);
        if (find_setter_in_bases(L, *base))
            return 1;
    }
    return 0;
}

void check_stale(lua_State *L, int index, type_record const *likely)
{
    holder const *const h = to_holder(L, index, likely);
    if (h && h->serial && h->serial <= type_registry::get(L).ended_serial)
        raw_error(L, "%s object belongs to a machine that has ended", h->type->name.c_str());
}

// Pushes table[key] of a registry-held table, the key at `key`.
int raw_field(lua_State *L, int table, int key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, table);
    lua_pushvalue(L, key);
    int const type = lua_rawget(L, -2);
    lua_remove(L, -2);
    return type;
}

// Works out again what __index answers for the key on top of the stack (left there), for the
// type and every type derived from it.
void resolve_member(lua_State *L, type_record const &rec)
{
    int const key = lua_gettop(L);
    bool found = raw_field(L, rec.members, key) != LUA_TNIL;
    for (auto it = rec.bases.begin(); !found && it != rec.bases.end(); ++it)
    {
        lua_pop(L, 1);
        found = raw_field(L, it->first->resolved, key) != LUA_TNIL;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.resolved);
    lua_pushvalue(L, key);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    for (type_record const *const derived : rec.derived)
        resolve_member(L, *derived);
}

// Only C values live in these two: they may raise directly. Upvalues: the type record and its
// resolved members (or own setters).
int index_trampoline(lua_State *L)
{
    // Lua calls a metamethod with the object and the key, the key on top: its answer takes its
    // place. Methods check their object when called; a getter's is checked here.
    if (lua_gettop(L) != 2)
        lua_settop(L, 2);
    int const type = lua_rawget(L, lua_upvalueindex(2));
    if (type == LUA_TUSERDATA)
    {
        // The member table keeps the getter record alive. The object is ours when its
        // metatable is this one (a full userdata: a light one could share any metatable), told
        // by the metatable's address, which costs less than comparing the values.
        auto *const getter = static_cast<detail::direct_getter *>(lua_touserdata(L, 2));
        holder *self = nullptr;
        if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1) &&
            lua_topointer(L, -1) ==
                static_cast<type_record const *>(lua_touserdata(L, lua_upvalueindex(1)))->metatable_identity)
            self = static_cast<holder *>(lua_touserdata(L, 1));
        else
        {
            lua_settop(L, 2);
            self = to_holder(L, 1);
        }
        if (self && self->serial && self->serial <= type_registry::get(L).ended_serial)
            return raw_error(L, "%s object belongs to a machine that has ended", self->type->name.c_str());
        int const n = getter->call(L, *getter, self);
        if (n < 0)
            return detail::raise_pending(L);
        if (n == 0)
            lua_pushnil(L);
        else if (n > 1)
            lua_pop(L, n - 1); // the first result only
        return 1;
    }
    if (type == LUA_TBOOLEAN)
        return raw_error(L, "%s", writeonly_property);
    return 1;
}

int newindex_trampoline(lua_State *L)
{
    auto const *const rec = static_cast<type_record const *>(lua_touserdata(L, lua_upvalueindex(1)));
    check_stale(L, 1, rec);
    lua_pushvalue(L, 2);
    bool found = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL;
    if (!found)
    {
        lua_pop(L, 1);
        found = find_setter_in_bases(L, *rec);
    }
    if (found)
    {
        if (lua_isboolean(L, -1))
            return raw_error(L, "%s", readonly_property);
        if (lua_isinteger(L, -1))
            return raw_error(L, "%s", readonly_variable);
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    char const *const key = lua_tostring(L, 2);
    return raw_error(L, "sol: cannot write to unknown member '%s' of type '%s'", key ? key : "?", rec->name.c_str());
}

int gc_trampoline(lua_State *L)
{
    if (holder *const h = to_holder(L, 1))
        h->~holder();
    return 0;
}

int tostring_default(lua_State *L)
{
    holder const *const h = to_holder(L, 1);
    lua_pushfstring(L, "%s: %p", h ? h->type->name.c_str() : "userdata", h ? h->ptr : nullptr);
    return 1;
}

int no_constructor_trampoline(lua_State *L)
{
    auto const *const rec = static_cast<type_record const *>(lua_touserdata(L, lua_upvalueindex(1)));
    return raw_error(L, "sol: cannot call 'new' on type '%s': type is not constructible", rec->name.c_str());
}

} // namespace

holder *to_holder(lua_State *L, int index, type_record const *likely)
{
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    if (likely && lua_topointer(L, -1) == likely->metatable_identity)
    {
        lua_pop(L, 1);
        return static_cast<holder *>(lua_touserdata(L, index));
    }
    lua_rawgetp(L, -1, &type_key);
    bool const ours = lua_islightuserdata(L, -1);
    lua_pop(L, 2);
    return ours ? static_cast<holder *>(lua_touserdata(L, index)) : nullptr;
}

void *cast_to(type_record const *from, void *p, type_record const *want)
{
    if (from == want)
        return p;
    for (auto const &[base, cast] : from->bases)
        if (void *const q = cast_to(base, cast(p), want))
            return q;
    return nullptr;
}

void *to_pointer(lua_State *L, int index, type_record const *want, bool *stale)
{
    holder *const h = to_holder(L, index, want);
    if (!h || !want)
        return nullptr;
    if (stale)
        *stale = h->serial && h->serial <= type_registry::get(L).ended_serial;
    return cast_to(h->type, h->ptr, want);
}

char const *type_name(lua_State *L, int index)
{
    if (holder const *const h = to_holder(L, index))
        return h->type->name.c_str();
    return luaL_typename(L, index);
}

void raise_type_error(lua_State *L, int index, char const *func, char const *expected)
{
    throw error(util::string_format("bad argument #%d to '%s' (%s expected, got %s)", index, func, expected,
                                    lua_isnone(L, index) ? "no value" : luaL_typename(L, index)));
}

void raise_class_error(lua_State *L, int index, char const *func, type_record const *want, bool stale)
{
    if (stale)
        throw error(util::string_format("%s object belongs to a machine that has ended", type_name(L, index)));
    throw error(util::string_format("bad argument #%d to '%s' (%s expected, got %s)", index, func, printable_name(want),
                                    lua_isnone(L, index) ? "no value" : type_name(L, index)));
}

type_record &type_registry::add(lua_State *L, std::type_index type, std::string const &name)
{
    auto rec = std::make_unique<type_record>();
    rec->name = name;
    rec->cpp = type;
    type_record &r = *rec;
    m_types.emplace(type, std::move(rec));

    lua_newtable(L);
    r.members = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, -2);
    r.resolved = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, -1);
    r.setters = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    r.metatable_identity = lua_topointer(L, -1);
    lua_pushlightuserdata(L, &r);
    lua_rawsetp(L, -2, &type_key);
    lua_pushlightuserdata(L, &r);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &index_trampoline, 2);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, &r);
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, &newindex_trampoline, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &tostring_default);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name.c_str());
    r.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2); // the two member tables
    return r;
}

void enable_finaliser(lua_State *L, type_record &rec)
{
    if (rec.finalised)
        return;
    lua_pushcfunction(L, &gc_trampoline);
    lua_setfield(L, -2, "__gc");
    rec.finalised = true;
}

type_record &open_type(lua_State *L, std::type_index cpp, std::string const &name)
{
    type_registry &registry = type_registry::get(L);
    if (type_record *const found = registry.find(cpp))
        return *found;
    return registry.add(L, cpp, name);
}

void add_base(lua_State *L, type_record &rec, type_record &base, void *(*cast)(void *))
{
    rec.bases.emplace_back(&base, cast);
    base.derived.push_back(&rec);
    // The base's members reach the type where it has none of its own or of an earlier base.
    lua_rawgeti(L, LUA_REGISTRYINDEX, base.resolved);
    lua_pushnil(L);
    while (lua_next(L, -2))
    {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        resolve_member(L, rec);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void make_class_table(lua_State *L, type_record &rec, int table)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, &rec);
    lua_pushcclosure(L, &no_constructor_trampoline, 1);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec.metatable);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "__class");
    lua_pop(L, 1);
    lua_setfield(L, table, rec.name.c_str());
}

void usertype_base::set_member(int which, char const *name)
{
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, (which == 2) ? m_rec.setters : m_rec.members);
    if (which == 0)
    {
        // A property of the same name keeps its place.
        int const held = lua_getfield(m_L, -1, name);
        lua_pop(m_L, 1);
        if (held == LUA_TUSERDATA || held == LUA_TBOOLEAN)
        {
            lua_pop(m_L, 2);
            return;
        }
    }
    lua_insert(m_L, -2);
    lua_setfield(m_L, -2, name);
    lua_pop(m_L, 1);
    if (which != 2)
    {
        lua_pushstring(m_L, name);
        resolve_member(m_L, m_rec);
        lua_pop(m_L, 1);
    }
}

void usertype_base::set_meta(char const *name)
{
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_rec.metatable);
    lua_insert(m_L, -2);
    lua_setfield(m_L, -2, name);
    lua_pop(m_L, 1);
}

void usertype_base::set_constructor(int)
{
    // The constructor set is on top; the class table sits in the table make_class_table used,
    // found again through the metatable's back reference below.
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_rec.metatable);
    lua_getfield(m_L, -1, "__class");
    lua_remove(m_L, -2);
    if (!lua_istable(m_L, -1))
    {
        lua_pop(m_L, 2);
        throw std::logic_error("constructor without a class table");
    }
    lua_pushvalue(m_L, -2);
    lua_setfield(m_L, -2, "new");
    // The class table's __call runs the same set with a marker that drops the class table.
    lua_getmetatable(m_L, -1);
    lua_CFunction const set = lua_tocfunction(m_L, -3);
    lua_getupvalue(m_L, -3, 1);
    lua_pushboolean(m_L, 1);
    lua_pushcclosure(m_L, set, 2);
    lua_setfield(m_L, -2, "__call");
    lua_pop(m_L, 3);
}

std::string demangled(std::type_info const &type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return (status == 0 && name) ? std::string(name.get()) : std::string(type.name());
}

namespace detail
{
std::string &pending_error() noexcept
{
    static thread_local std::string text;
    return text;
}

int raise_pending(lua_State *L)
{
    std::string &text = pending_error();
    lua_pushlstring(L, text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
    return lua_error(L);
}

void check_owner(lua_State *L, type_record const *owner)
{
    holder const *const h = to_holder(L, 1, owner);
    if (h && h->serial && h->serial <= type_registry::get(L).ended_serial)
        throw error(h->type->name + " object belongs to a machine that has ended");
}

holder *checked_self(lua_State *L)
{
    holder *const h = to_holder(L, 1);
    if (!h)
        throw error(nil_self);
    if (h->serial && h->serial <= type_registry::get(L).ended_serial)
        throw error(h->type->name + " object belongs to a machine that has ended");
    return h;
}
} // namespace detail

} // namespace lua
