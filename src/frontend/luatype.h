// The project's thin binding layer over the Lua 5.3 C API: registry references, protected
// calls, usertypes with bases, properties, overload sets and the conversions of arguments and
// results. Every bound call is a C trampoline around a C++ body: the body converts its
// arguments, catches every exception and returns; only then does the trampoline raise, so no
// Lua error ever unwinds across a live C++ object.
#ifndef ZELK_FRONTEND_LUATYPE_H
#define ZELK_FRONTEND_LUATYPE_H

#include <lua5.3/lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lua
{

// The status words of loads and protected calls.
char const *status_word(int status) noexcept;
// An error object as text: a string as is, a number as its decimal text, anything else empty.
std::string error_text(lua_State *L, int index);
// Loads a file as a chunk named "@filename", as luaL_loadfilex does (a leading byte-order mark
// and a first line starting with '#' are skipped), but through the host's files: a FIFO or a
// device is refused ("cannot open NAME: not a regular file") instead of stalling the program.
// Returns the load's status with the chunk or the error message pushed.
int load_file(lua_State *L, std::string const &filename, char const *mode);
// A value is callable when it is a function or its metatable has __call.
bool is_callable(lua_State *L, int index);

// The texts the layer raises.
inline constexpr char no_match[] =
    "sol: no matching function call takes this number of arguments and the specified types";
inline constexpr char readonly_property[] = "sol: cannot write to a readonly property";
inline constexpr char writeonly_property[] = "sol: cannot read from a writeonly property";
inline constexpr char readonly_variable[] = "sol: cannot write to a sol::readonly variable";
inline constexpr char nil_self[] =
    "sol: received nil for 'self' argument (use ':' for accessing member functions, make sure "
    "member variables are preceeded by the actual object with '.' syntax)";

// Raised by bodies; the trampoline turns the text into a Lua error after the body has ended.
class error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A registry reference that C++ owns.
class reference
{
public:
    reference() noexcept = default;
    // Takes the value on top of the stack (popping it).
    explicit reference(lua_State *L) : m_L(L), m_ref(luaL_ref(L, LUA_REGISTRYINDEX)) {}
    reference(lua_State *L, int index) : m_L(L)
    {
        lua_pushvalue(L, index);
        m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~reference() { reset(); }
    reference(reference &&that) noexcept : m_L(that.m_L), m_ref(std::exchange(that.m_ref, LUA_NOREF)) {}
    reference &operator=(reference &&that) noexcept
    {
        if (this != &that)
        {
            reset();
            m_L = that.m_L;
            m_ref = std::exchange(that.m_ref, LUA_NOREF);
        }
        return *this;
    }
    reference(reference const &) = delete;
    reference &operator=(reference const &) = delete;

    void reset() noexcept
    {
        if (m_L && m_ref != LUA_NOREF && m_ref != LUA_REFNIL)
            luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
        m_ref = LUA_NOREF;
    }
    bool valid() const noexcept { return m_L && m_ref != LUA_NOREF; }
    void push() const { lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_ref); }
    lua_State *state() const noexcept { return m_L; }
    int ref() const noexcept { return m_ref; }

private:
    lua_State *m_L = nullptr;
    int m_ref = LUA_NOREF;
};

// A Lua value passed straight through: an argument's stack slot, or a value to push.
struct object
{
    lua_State *L = nullptr;
    int index = 0;
    int type() const noexcept { return L ? lua_type(L, index) : LUA_TNONE; }
};

// The outcome of a protected call: its results sit on the stack from base + 1 on.
struct protected_result
{
    int status = LUA_OK;
    int base = 0;
    int count = 0;
    std::string error;
    bool valid() const noexcept { return status == LUA_OK || status == LUA_YIELD; }
};

// Calls the function at stack position -(nargs + 1) with its arguments, all results kept; an
// exception escaping bound code becomes a "runtime" failure.
protected_result pcall(lua_State *L, int nargs, int msgh = 0);

// The state view: registry and global table.
class state_view
{
public:
    explicit state_view(lua_State *L) noexcept : m_L(L) {}
    lua_State *state() const noexcept { return m_L; }
    void push_registry() const { lua_pushvalue(m_L, LUA_REGISTRYINDEX); }
    void push_globals() const { lua_pushglobaltable(m_L); }

private:
    lua_State *m_L;
};

// ---------------------------------------------------------------------------------------------
// Usertypes

struct type_record;

// The block behind every userdata of a bound class.
struct holder
{
    virtual ~holder() = default;
    void *ptr = nullptr;
    type_record const *type = nullptr;
    std::uint64_t serial = 0; // the machine that owns the object, 0 when none
};

template <typename T> struct value_holder final : holder
{
    template <typename... A> explicit value_holder(A &&...args) : value(std::forward<A>(args)...) { ptr = &value; }
    T value;
};
template <typename T> struct shared_holder final : holder
{
    explicit shared_holder(std::shared_ptr<T> p) : value(std::move(p)) { ptr = value.get(); }
    std::shared_ptr<T> value;
};
template <typename T> struct unique_holder final : holder
{
    explicit unique_holder(std::unique_ptr<T> p) : value(std::move(p)) { ptr = value.get(); }
    std::unique_ptr<T> value;
};
struct ref_holder final : holder
{
};

struct type_record
{
    std::string name;
    std::type_index cpp = typeid(void);
    std::vector<std::pair<type_record const *, void *(*)(void *)>> bases;
    bool machine_owned = false;
    // The metatable gains __gc with the first object that needs destroying: objects made while
    // it has none are never finalised, which saves the collector that work for plain values.
    bool finalised = false;
    int metatable = LUA_NOREF; // registry references
    // The type's own members: a method's function, a getter record (a userdata) or false for a
    // write-only property.
    int members = LUA_NOREF;
    int setters = LUA_NOREF;
    // What __index answers for a key: the type's own member, else the first of its bases' in
    // list order, kept up to date as members and bases are added. __index holds it as an
    // upvalue, so a look-up is one raw get.
    int resolved = LUA_NOREF;
    // The types that list this one as a base, whose resolved members follow its own.
    std::vector<type_record *> derived;
    // The metatable's identity: an object whose metatable is this one is of this very type.
    void const *metatable_identity = nullptr;
};

// The usertypes of one Lua state, and the machine serials objects are checked against.
class type_registry
{
public:
    static type_registry &get(lua_State *L)
    {
        // Kept in the state's extra space, which new coroutines copy from the main state.
        auto *const registry = *static_cast<type_registry **>(lua_getextraspace(L));
        if (!registry)
            throw std::logic_error("no type registry in this Lua state");
        return *registry;
    }
    static void install(lua_State *L, type_registry &registry);

    type_record *find(std::type_index type) const
    {
        auto const found = m_types.find(type);
        return (found == m_types.end()) ? nullptr : found->second.get();
    }
    type_record &add(lua_State *L, std::type_index type, std::string const &name);

    std::uint64_t current_serial = 0;
    std::uint64_t ended_serial = 0;
    // Unique for the process's lifetime.
    std::uint64_t serial() const noexcept { return m_serial; }

private:
    static std::uint64_t next_serial() noexcept;
    std::uint64_t m_serial = next_serial();
    std::unordered_map<std::type_index, std::unique_ptr<type_record>> m_types;
};

// The object of a userdata as the pointer of the wanted type, adjusted along the base
// lists; null when it is not one. `stale` is set for an object of an ended machine.
void *to_pointer(lua_State *L, int index, type_record const *want, bool *stale = nullptr);
// The pointer of the wanted type in an object of type `from`, adjusted along the base lists.
void *cast_to(type_record const *from, void *p, type_record const *want);
// The block of one of our userdata, else null; `likely` is the type tried first, by its
// metatable's identity alone.
holder *to_holder(lua_State *L, int index, type_record const *likely = nullptr);
// Lua names for messages: the class name of a userdata, else the Lua type name.
char const *type_name(lua_State *L, int index);

template <typename T> type_record const *record_of(lua_State *L)
{
    // One look-up per type and registry, then a comparison of serials: a new registry may
    // sit at the address of one that has gone.
    static thread_local std::uint64_t cached_serial = 0;
    static thread_local type_record const *cached = nullptr;
    type_registry &registry = type_registry::get(L);
    if (cached_serial != registry.serial() || !cached)
    {
        cached = registry.find(typeid(std::remove_cv_t<T>));
        cached_serial = registry.serial();
    }
    return cached;
}

// Gives the metatable on top of the stack its __gc, once.
void enable_finaliser(lua_State *L, type_record &rec);

// Makes a userdata of holder H with the type's metatable.
template <typename T, typename H, typename... A> void push_holder(lua_State *L, A &&...args)
{
    type_record const *const rec = record_of<T>(L);
    if (!rec)
        throw std::logic_error(std::string("unbound type ") + typeid(T).name());
    void *const block = lua_newuserdata(L, sizeof(H));
    H *const h = new (block) H(std::forward<A>(args)...);
    h->type = rec;
    if (rec->machine_owned)
        h->serial = type_registry::get(L).current_serial;
    lua_rawgeti(L, LUA_REGISTRYINDEX, rec->metatable);
    if constexpr (!std::is_same_v<H, ref_holder> && !std::is_same_v<H, value_holder<T>>)
        enable_finaliser(L, *const_cast<type_record *>(rec));
    else if constexpr (std::is_same_v<H, value_holder<T>> && !std::is_trivially_destructible_v<T>)
        enable_finaliser(L, *const_cast<type_record *>(rec));
    lua_setmetatable(L, -2);
}

template <typename T> void push_ref(lua_State *L, T *object)
{
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    push_holder<T, ref_holder>(L);
    static_cast<holder *>(lua_touserdata(L, -1))->ptr = const_cast<std::remove_cv_t<T> *>(object);
}

// ---------------------------------------------------------------------------------------------
// Conversions

// Nearest integer, halves away from zero, saturated; NaN gives 0.
template <typename I> I to_integer(lua_Number n) noexcept
{
    if (std::isnan(n))
        return 0;
    n = std::round(n);
    if (n <= lua_Number(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    if (n >= lua_Number(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return I(n);
}

template <typename I> I integer_arg(lua_State *L, int index) noexcept
{
    // An integer, a float with an integral value or a string holding either converts exactly.
    int exact = 0;
    if (lua_Integer const v = lua_tointegerx(L, index, &exact); exact)
    {
        if constexpr (std::is_same_v<I, std::uint32_t>)
            return std::uint32_t(v); // modulo 2^32
        else if constexpr (std::is_unsigned_v<I>)
            // A negative integer wraps into 64 bits; a negative float saturates at 0.
            return (v < 0) ? ((sizeof(I) >= 8 && lua_isinteger(L, index)) ? I(v) : 0)
                           : (std::uint64_t(v) > std::numeric_limits<I>::max() ? std::numeric_limits<I>::max() : I(v));
        else
            return (v < std::numeric_limits<I>::min())   ? std::numeric_limits<I>::min()
                   : (v > std::numeric_limits<I>::max()) ? std::numeric_limits<I>::max()
                                                         : I(v);
    }
    int isnum = 0;
    lua_Number const n = lua_tonumberx(L, index, &isnum);
    if (!isnum)
        return 0;
    if constexpr (std::is_same_v<I, std::uint32_t>)
    {
        if (std::isnan(n) || std::isinf(n))
            return to_integer<std::uint32_t>(n);
        lua_Number const r = std::fmod(std::round(n), 4294967296.0);
        return std::uint32_t(std::int64_t(r < 0 ? r + 4294967296.0 : r));
    }
    else
        return to_integer<I>(n);
}

struct call_info
{
    char const *name;
    // Argument 1 already converted to the class of the first parameter (checked, not stale).
    void *self = nullptr;
};

[[noreturn]] void raise_type_error(lua_State *L, int index, char const *func, char const *expected);

template <typename T, typename = void> struct arg;

template <typename T> struct arg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State *L, int i, call_info const &) { return integer_arg<T>(L, i); }
};
template <typename T> struct arg<T, std::enable_if_t<std::is_enum_v<T>>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State *L, int i, call_info const &) { return T(integer_arg<std::underlying_type_t<T>>(L, i)); }
};
template <typename T> struct arg<T, std::enable_if_t<std::is_floating_point_v<T>>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T get(lua_State *L, int i, call_info const &) { return T(lua_tonumberx(L, i, nullptr)); }
};
template <> struct arg<bool>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool get(lua_State *L, int i, call_info const &) { return lua_toboolean(L, i); }
};
template <> struct arg<std::string_view>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string_view get(lua_State *L, int i, call_info const &c)
    {
        int const t = lua_type(L, i);
        if (t != LUA_TSTRING && t != LUA_TNUMBER)
            raise_type_error(L, i, c.name, "string");
        std::size_t len = 0;
        char const *const s = lua_tolstring(L, i, &len);
        return std::string_view(s, len);
    }
};
template <> struct arg<std::string> : arg<std::string_view>
{
    static std::string get(lua_State *L, int i, call_info const &c)
    {
        return std::string(arg<std::string_view>::get(L, i, c));
    }
};
template <> struct arg<char const *> : arg<std::string_view>
{
    static char const *get(lua_State *L, int i, call_info const &c)
    {
        return arg<std::string_view>::get(L, i, c).data();
    }
};
template <> struct arg<object>
{
    static constexpr int width = 1;
    static bool fits(lua_State *, int) { return true; }
    static object get(lua_State *L, int i, call_info const &) { return object{L, i}; }
};
template <> struct arg<lua_State *>
{
    static constexpr int width = 0;
    static bool fits(lua_State *, int) { return true; }
    static lua_State *get(lua_State *L, int, call_info const &) { return L; }
};
template <typename T> struct arg<std::optional<T>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_isnil(L, i) || arg<T>::fits(L, i); }
    static std::optional<T> get(lua_State *L, int i, call_info const &c)
    {
        if (lua_isnoneornil(L, i))
            return std::nullopt;
        return arg<T>::get(L, i, c);
    }
};

[[noreturn]] void raise_class_error(lua_State *L, int index, char const *func, type_record const *want, bool stale);

template <typename T> T *class_arg(lua_State *L, int i, call_info const &c, bool allow_nil)
{
    if (i == 1 && c.self)
        return static_cast<T *>(c.self);
    type_record const *const rec = record_of<T>(L);
    if (allow_nil && lua_isnoneornil(L, i))
        return nullptr;
    bool stale = false;
    void *const p = rec ? to_pointer(L, i, rec, &stale) : nullptr;
    if (!p || stale)
        raise_class_error(L, i, c.name, rec, stale);
    return static_cast<T *>(p);
}

template <typename T> bool class_fits(lua_State *L, int i)
{
    type_record const *const rec = record_of<T>(L);
    return rec && to_pointer(L, i, rec);
}

template <typename T> struct arg<T &, std::enable_if_t<std::is_class_v<std::remove_cv_t<T>>>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return class_fits<std::remove_cv_t<T>>(L, i); }
    static T &get(lua_State *L, int i, call_info const &c)
    {
        if (i == 1 && c.self)
            return *static_cast<std::remove_cv_t<T> *>(c.self);
        return *class_arg<std::remove_cv_t<T>>(L, i, c, false);
    }
};
template <typename T> struct arg<T *, std::enable_if_t<std::is_class_v<std::remove_cv_t<T>>>>
{
    static constexpr int width = 1;
    static bool fits(lua_State *L, int i) { return lua_isnil(L, i) || class_fits<std::remove_cv_t<T>>(L, i); }
    static T *get(lua_State *L, int i, call_info const &c) { return class_arg<std::remove_cv_t<T>>(L, i, c, true); }
};

// Results
template <typename T> void push(lua_State *L, T &&value);

// An engine type's own conversion to one Lua value: specialise with `custom = true` and a static
// `push(lua_State *, T const &)`, declared before the first bound member that returns a T.
template <typename T> struct pusher
{
    static constexpr bool custom = false;
};

// A result pushed as a Lua-owned copy.
template <typename T> struct copy
{
    T value;
};
template <typename T> struct is_copy : std::false_type
{
};
template <typename T> struct is_copy<copy<T>> : std::true_type
{
};

inline void push_value(lua_State *L, bool v)
{
    lua_pushboolean(L, v);
}
inline void push_value(lua_State *L, char const *s)
{
    if (s)
        lua_pushstring(L, s);
    else
        lua_pushnil(L);
}
inline void push_value(lua_State *L, std::string const &s)
{
    lua_pushlstring(L, s.data(), s.size());
}
inline void push_value(lua_State *L, std::string_view s)
{
    lua_pushlstring(L, s.data(), s.size());
}
inline void push_value(lua_State *L, object const &o)
{
    lua_pushvalue(L, o.index);
}
inline void push_value(lua_State *L, reference const &r)
{
    if (r.valid())
        r.push();
    else
        lua_pushnil(L);
}

template <typename T> void push(lua_State *L, T &&value)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (pusher<U>::custom)
        pusher<U>::push(L, value);
    else if constexpr (std::is_same_v<U, bool>)
        lua_pushboolean(L, value);
    else if constexpr (std::is_integral_v<U>)
    {
        if constexpr (std::is_unsigned_v<U> && sizeof(U) >= 8)
        {
            if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                lua_pushnumber(L, lua_Number(value));
            else
                lua_pushinteger(L, lua_Integer(value));
        }
        else
            lua_pushinteger(L, lua_Integer(value));
    }
    else if constexpr (std::is_enum_v<U>)
        lua_pushinteger(L, lua_Integer(value));
    else if constexpr (std::is_floating_point_v<U>)
        lua_pushnumber(L, lua_Number(value));
    else if constexpr (std::is_same_v<U, char *> || std::is_same_v<U, char const *> || std::is_same_v<U, std::string> ||
                       std::is_same_v<U, std::string_view> || std::is_same_v<U, object> || std::is_same_v<U, reference>)
        push_value(L, value);
    else if constexpr (is_copy<U>::value)
        push_holder<decltype(value.value), value_holder<decltype(value.value)>>(L, std::move(value.value));
    else if constexpr (std::is_array_v<std::remove_reference_t<T>>)
        lua_pushstring(L, value);
    else if constexpr (std::is_pointer_v<U>)
        push_ref(L, value);
    else if constexpr (
        requires {
            value.has_value();
            *value;
        } &&
        !requires { value.get(); })
    {
        if (value)
            push(L, *value);
        else
            lua_pushnil(L);
    }
    else if constexpr (requires {
                           typename U::element_type;
                           value.use_count();
                       })
    {
        if (value)
            push_holder<typename U::element_type, shared_holder<typename U::element_type>>(L, std::move(value));
        else
            lua_pushnil(L);
    }
    else if constexpr (requires {
                           typename U::element_type;
                           value.release();
                       })
    {
        if (value)
            push_holder<typename U::element_type, unique_holder<typename U::element_type>>(L, std::move(value));
        else
            lua_pushnil(L);
    }
    else if constexpr (requires { lua_push(L, value); })
        lua_push(L, value); // an engine type's own conversion, found by argument lookup
    else if constexpr (std::is_lvalue_reference_v<T>)
        push_ref(L, &value);
    else
        push_holder<U, value_holder<U>>(L, std::forward<T>(value));
}

// A result that pushes its values itself.
struct multi
{
    int count;
};

// ---------------------------------------------------------------------------------------------
// Function trampolines

namespace detail
{
template <typename F> struct signature : signature<decltype(&F::operator())>
{
};
template <typename C, typename R, typename... A> struct signature<R (C::*)(A...) const>
{
    using result = R;
    using args = std::tuple<A...>;
};
template <typename C, typename R, typename... A> struct signature<R (C::*)(A...)>
{
    using result = R;
    using args = std::tuple<A...>;
};
template <typename R, typename... A> struct signature<R (*)(A...)>
{
    using result = R;
    using args = std::tuple<A...>;
};

template <typename A>
using arg_of = arg<std::conditional_t<std::is_lvalue_reference_v<A>, A, std::remove_cv_t<std::remove_reference_t<A>>>>;

template <typename Tuple> struct arity;
template <typename... A> struct arity<std::tuple<A...>>
{
    static constexpr int value = (0 + ... + arg_of<A>::width);
};

template <typename... A, std::size_t... I>
bool fits_all([[maybe_unused]] lua_State *L, std::tuple<A...> *, std::index_sequence<I...>)
{
    constexpr int widths[] = {0, arg_of<A>::width...};
    int pos[sizeof...(A) + 1] = {1};
    for (std::size_t k = 0; k < sizeof...(A); ++k)
        pos[k + 1] = pos[k] + widths[k + 1];
    return (true && ... && arg_of<A>::fits(L, pos[I]));
}

template <typename F, typename... A, std::size_t... I>
decltype(auto) call_with([[maybe_unused]] lua_State *L, F &f, [[maybe_unused]] call_info const &c, std::tuple<A...> *,
                         std::index_sequence<I...>)
{
    constexpr int widths[] = {0, arg_of<A>::width...};
    int pos[sizeof...(A) + 1] = {1};
    for (std::size_t k = 0; k < sizeof...(A); ++k)
        pos[k + 1] = pos[k] + widths[k + 1];
    // Arguments are converted left to right (braced initialisation), then the body is called.
    std::tuple<decltype(arg_of<A>::get(L, 0, c))...> values{arg_of<A>::get(L, pos[I], c)...};
    return f(std::forward<decltype(std::get<I>(values))>(std::get<I>(values))...);
}

template <typename F> int invoke_body(lua_State *L, F &f, call_info const &c)
{
    using sig = signature<F>;
    using args = typename sig::args;
    using R = typename sig::result;
    auto const seq = std::make_index_sequence<std::tuple_size_v<args>>();
    if constexpr (std::is_void_v<R>)
    {
        call_with(L, f, c, static_cast<args *>(nullptr), seq);
        return 0;
    }
    else if constexpr (std::is_same_v<R, multi>)
        return call_with(L, f, c, static_cast<args *>(nullptr), seq).count;
    else if constexpr (std::is_arithmetic_v<std::remove_cvref_t<R>> || std::is_enum_v<std::remove_cvref_t<R>>)
    {
        push<R>(L, call_with(L, f, c, static_cast<args *>(nullptr), seq));
        return 1;
    }
    else
    {
        int const top = lua_gettop(L);
        push<R>(L, call_with(L, f, c, static_cast<args *>(nullptr), seq));
        return lua_gettop(L) - top;
    }
}

// The class of the parameter that takes Lua argument 1, or void when that is no class object.
template <typename Tuple> struct first_class
{
    using type = void;
};
template <typename A, typename... R> struct first_class<std::tuple<A, R...>>
{
    using U = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<A>>>;
    static constexpr bool object = std::is_class_v<U> && (std::is_lvalue_reference_v<A> || std::is_pointer_v<A>);
    using type = std::conditional_t<std::is_same_v<A, lua_State *>, typename first_class<std::tuple<R...>>::type,
                                    std::conditional_t<object, U, void>>;
};
template <typename F> type_record const *first_class_record(lua_State *L)
{
    using C = typename first_class<typename signature<F>::args>::type;
    if constexpr (std::is_void_v<C>)
        return nullptr;
    else
        return record_of<C>(L);
}
// The object as the first parameter's class: null when it is not one.
inline void *self_as(holder const *h, type_record const *want) noexcept
{
    if (!h || !want)
        return nullptr;
    return (h->type == want) ? h->ptr : cast_to(h->type, h->ptr, want);
}

template <typename F> bool fits(lua_State *L, int nargs)
{
    using args = typename signature<F>::args;
    return arity<args>::value == nargs &&
           fits_all(L, static_cast<args *>(nullptr), std::make_index_sequence<std::tuple_size_v<args>>());
}

// The message of a failed body waits here until the trampoline raises it.
std::string &pending_error() noexcept;
// Runs a body: its result count, or -1 with the message pending.
template <typename Body> int guarded(Body &&body) noexcept
{
    try
    {
        return body();
    }
    catch (std::exception const &e)
    {
        pending_error() = e.what();
    }
    catch (...)
    {
        pending_error() = "caught (...) exception";
    }
    return -1;
}
int raise_pending(lua_State *L);

template <typename... F> struct overload_set
{
    std::string name;
    std::tuple<F...> variants;
    type_record const *owner = nullptr; // the class whose methods these are
};
void check_owner(lua_State *L, type_record const *owner);

template <typename F> struct single
{
    std::string name;
    F f;
    bool method = false;
    type_record const *owner = nullptr;     // the class of a method's object, tried first
    type_record const *self_type = nullptr; // the class the first parameter wants
};

// The object of a method call: raises the dot-call text when it is none of ours, and the
// ended-machine text for an object of an ended machine.
holder *checked_self(lua_State *L);
inline holder *method_self(lua_State *L, type_record const *likely)
{
    // An object of the method's own class is known by its metatable alone; any other value
    // takes the general check.
    if (likely && lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1))
    {
        bool const same = lua_topointer(L, -1) == likely->metatable_identity;
        lua_settop(L, -2);
        if (same)
        {
            auto *const h = static_cast<holder *>(lua_touserdata(L, 1));
            if (!h->serial || h->serial > type_registry::get(L).ended_serial)
                return h;
        }
    }
    return checked_self(L);
}

template <typename F> int single_trampoline(lua_State *L)
{
    auto &rec = *static_cast<single<F> *>(lua_touserdata(L, lua_upvalueindex(1)));
    int const n = guarded(
        [&]() -> int
        {
            void *const self = rec.method ? self_as(method_self(L, rec.owner), rec.self_type) : nullptr;
            return invoke_body(L, rec.f, call_info{rec.name.c_str(), self});
        });
    return (n < 0) ? raise_pending(L) : n;
}

template <std::size_t I, typename Set> int try_variants(lua_State *L, Set &set, int nargs)
{
    if constexpr (I == std::tuple_size_v<decltype(set.variants)>)
        throw error(no_match);
    else
    {
        auto &f = std::get<I>(set.variants);
        if (fits<std::remove_reference_t<decltype(f)>>(L, nargs))
            return invoke_body(L, f, call_info{set.name.c_str()});
        return try_variants<I + 1>(L, set, nargs);
    }
}

// A second upvalue marks the copy a class table's __call runs: the class table itself, the first
// argument, is dropped.
template <typename... F> int overload_trampoline(lua_State *L)
{
    auto &set = *static_cast<overload_set<F...> *>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_type(L, lua_upvalueindex(2)) != LUA_TNONE)
        lua_remove(L, 1);
    int const n = guarded(
        [&]() -> int
        {
            if (set.owner && set.owner->machine_owned)
                check_owner(L, set.owner);
            return try_variants<0>(L, set, lua_gettop(L));
        });
    return (n < 0) ? raise_pending(L) : n;
}

template <typename R> int gc_record(lua_State *L)
{
    static_cast<R *>(lua_touserdata(L, 1))->~R();
    return 0;
}

// Puts a C++ record in a userdata with a finaliser.
template <typename R> R *new_record(lua_State *L, R &&record)
{
    R *const r = new (lua_newuserdata(L, sizeof(R))) R(std::move(record));
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &gc_record<R>);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    return r;
}
// A property getter, run straight from __index rather than through a Lua call of its own:
// the record sits in the getters table as a userdata.
struct direct_getter
{
    int (*call)(lua_State *, direct_getter &, holder *self);
};
template <typename F> struct getter_record : direct_getter
{
    std::string name;
    F f;
    type_record const *self_type;
};
template <typename F> int call_getter(lua_State *L, direct_getter &base, holder *self)
{
    auto &rec = static_cast<getter_record<F> &>(base);
    return guarded(
        [&]() -> int {
            return invoke_body(L, rec.f, call_info{rec.name.c_str(), self_as(self, rec.self_type)});
        });
}
template <typename F> void push_getter(lua_State *L, std::string name, F f)
{
    type_record const *const self_type = first_class_record<F>(L);
    getter_record<F> *const rec =
        new_record(L, getter_record<F>{{&call_getter<F>}, std::move(name), std::move(f), self_type});
    // __index finds the record from the userdata's address.
    if (static_cast<void *>(static_cast<direct_getter *>(rec)) != static_cast<void *>(rec))
        throw std::logic_error("getter record layout");
}
} // namespace detail

// Pushes a C++ callable as a Lua function.
template <typename F>
void push_function(lua_State *L, std::string name, F f, bool method = false, type_record const *owner = nullptr)
{
    type_record const *const self_type = method ? detail::first_class_record<F>(L) : nullptr;
    detail::new_record(L, detail::single<F>{std::move(name), std::move(f), method, owner, self_type});
    lua_pushcclosure(L, &detail::single_trampoline<F>, 1);
}

// Pushes an overload set: variants tried in order, matched by count and Lua types.
template <typename... F> void push_overloads(lua_State *L, std::string name, type_record const *owner, F... f)
{
    detail::new_record(L, detail::overload_set<F...>{std::move(name), std::tuple<F...>(std::move(f)...), owner});
    lua_pushcclosure(L, &detail::overload_trampoline<F...>, 1);
}

template <typename... F> struct overloads
{
    std::tuple<F...> f;
};
template <typename... F> overloads<F...> overload(F... f)
{
    return overloads<F...>{std::tuple<F...>(std::move(f)...)};
}

// Sets table[key] = function, the table at `table`.
template <typename F> void set_function(lua_State *L, int table, char const *key, F f)
{
    table = lua_absindex(L, table);
    if constexpr (requires {
                      f.f;
                      std::tuple_size_v<decltype(f.f)>;
                  })
        std::apply([&](auto &&...v) { push_overloads(L, key, nullptr, std::move(v)...); }, std::move(f.f));
    else
        push_function(L, key, std::move(f));
    lua_setfield(L, table, key);
}

// No constructor: calling the class table raises.
struct no_constructor
{
};

// ---------------------------------------------------------------------------------------------
// Usertype builder

class usertype_base
{
public:
    usertype_base(lua_State *L, type_record &rec) : m_L(L), m_rec(rec) {}
    type_record &record() const noexcept { return m_rec; }

protected:
    void set_member(int which, char const *name); // pops the function
    void set_meta(char const *name);              // pops the function
    void set_constructor(int table_index);        // pops the function
    lua_State *m_L;
    type_record &m_rec;
};

// Creates the class T (named `name`) or reopens it when it exists; `table` >= 1 (absolute stack
// index) also makes a class table there.
type_record &open_type(lua_State *L, std::type_index cpp, std::string const &name);
void add_base(lua_State *L, type_record &rec, type_record &base, void *(*cast)(void *));
void make_class_table(lua_State *L, type_record &rec, int table);

template <typename T> class usertype : public usertype_base
{
public:
    usertype(lua_State *L, std::string const &name) : usertype_base(L, open_type(L, typeid(T), name)) {}
    // Reopens an existing usertype to add members.
    explicit usertype(lua_State *L) : usertype_base(L, *type_registry::get(L).find(typeid(T))) {}

    usertype &machine_owned()
    {
        m_rec.machine_owned = true;
        return *this;
    }

    template <typename B> usertype &base()
    {
        type_record *const b = type_registry::get(m_L).find(typeid(B));
        if (!b)
            throw std::logic_error("base bound after derived");
        add_base(m_L, m_rec, *b, [](void *p) -> void * { return static_cast<B *>(static_cast<T *>(p)); });
        return *this;
    }

    // A class table in the table at `table`; constructors are called through it.
    template <typename... F> usertype &class_table(int table, F... ctors)
    {
        make_class_table(m_L, m_rec, lua_absindex(m_L, table));
        if constexpr (sizeof...(F) > 0)
        {
            push_overloads(m_L, m_rec.name, nullptr, std::move(ctors)...);
            set_constructor(-1);
        }
        return *this;
    }

    // Colon call: the first parameter is the object.
    template <typename F> usertype &method(char const *name, F f)
    {
        if constexpr (requires {
                          f.f;
                          std::tuple_size_v<decltype(f.f)>;
                      })
            std::apply([&](auto &&...v) { push_overloads(m_L, name, &m_rec, std::move(v)...); }, std::move(f.f));
        else
            push_function(m_L, name, std::move(f), true, &m_rec);
        set_member(0, name);
        return *this;
    }
    // Dot call on the class's objects.
    template <typename F> usertype &function(char const *name, F f)
    {
        push_function(m_L, name, std::move(f));
        set_member(0, name);
        return *this;
    }
    template <typename G> usertype &property(char const *name, G get)
    {
        detail::push_getter(m_L, name, std::move(get));
        set_member(1, name);
        lua_pushboolean(m_L, 0);
        set_member(2, name); // false: read-only
        return *this;
    }
    template <typename G, typename S> usertype &property(char const *name, G get, S set)
    {
        detail::push_getter(m_L, name, std::move(get));
        set_member(1, name);
        push_function(m_L, name, std::move(set), true, &m_rec);
        set_member(2, name);
        return *this;
    }
    template <typename S> usertype &writeonly(char const *name, S set)
    {
        push_function(m_L, name, std::move(set), true, &m_rec);
        set_member(2, name);
        lua_pushboolean(m_L, 0);
        set_member(1, name);
        return *this;
    }
    // A data member read as a value; writing it raises the read-only variable text.
    template <typename M> usertype &readonly_field(char const *name, M T::*field)
    {
        return readonly_value(name, [field](T &self) -> M const & { return self.*field; });
    }
    // A computed value that refuses writes like a data field.
    template <typename G> usertype &readonly_value(char const *name, G get)
    {
        detail::push_getter(m_L, name, std::move(get));
        set_member(1, name);
        lua_pushinteger(m_L, 0);
        set_member(2, name); // 0: a data field
        return *this;
    }
    template <typename F> usertype &meta(char const *name, F f)
    {
        if constexpr (requires {
                          f.f;
                          std::tuple_size_v<decltype(f.f)>;
                      })
            std::apply([&](auto &&...v) { push_overloads(m_L, name, nullptr, std::move(v)...); }, std::move(f.f));
        else
            push_function(m_L, name, std::move(f));
        set_meta(name);
        return *this;
    }
    // __eq, __lt and __le from T's operators; a value of another type compares false.
    usertype &comparisons()
    {
        auto cmp = [](auto op)
        {
            return [op](object a, object b) -> bool
            {
                type_record const *const rec = record_of<T>(a.L);
                T *const x = static_cast<T *>(to_pointer(a.L, a.index, rec));
                T *const y = static_cast<T *>(to_pointer(b.L, b.index, rec));
                return x && y && op(*x, *y);
            };
        };
        if constexpr (requires(T const &a) { a == a; })
            meta("__eq", cmp([](T const &a, T const &b) { return a == b; }));
        if constexpr (requires(T const &a) { a < a; })
            meta("__lt", cmp([](T const &a, T const &b) { return a < b; }));
        if constexpr (requires(T const &a) { a <= a; })
            meta("__le", cmp([](T const &a, T const &b) { return a <= b; }));
        return *this;
    }
};

} // namespace lua

#endif
