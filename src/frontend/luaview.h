// Read-only container views: a small object over a live engine container, answering
// indexing, #, pairs, ipairs and the fixed container methods; every change is refused.
#ifndef ZELK_FRONTEND_LUAVIEW_H
#define ZELK_FRONTEND_LUAVIEW_H

#include "luatype.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lua
{

// The printed name of a view type in messages: its demangled C++ name.
std::string demangled(std::type_info const &type);

// A view type V supplies:
//   int size();                       the element count
//   bool push_at(lua_State *, lua_Integer position);   the element at a 1-based position
//   bool push_get(lua_State *, int key);               the element for a key
//   std::optional<lua_Integer> index_of(lua_State *, int element);
//   optionally bool find(lua_State *, int value);       pushes the value's element (else find refuses)
//   struct cursor; cursor begin();
//   bool step(lua_State *, cursor &); pushes key and element and advances; false at the end
// A key as text: a number becomes its decimal text; other values have none.
inline std::optional<std::string> key_text(lua_State *L, int key)
{
    int const type = lua_type(L, key);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::nullopt;
    return error_text(L, key);
}

// A map from tags to owned objects, looked up by exact tag; positions follow the map's order.
template <typename Map> struct tag_object_ptr_map
{
    using element = typename Map::mapped_type::element_type;
    Map const *map;

    using cursor = typename Map::const_iterator;
    cursor begin() const { return map->begin(); }
    int size() const { return int(map->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > map->size())
            return false;
        push_ref(L, std::next(map->begin(), i - 1)->second.get());
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        std::optional<std::string> const tag = key_text(L, key);
        auto const found = tag ? map->find(*tag) : map->end();
        if (found == map->end())
            return false;
        push_ref(L, found->second.get());
        return true;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element_index)
    {
        void *const wanted = to_pointer(L, element_index, record_of<element>(L));
        lua_Integer n = 0;
        for (auto const &[tag, object] : *map)
        {
            ++n;
            if (object.get() == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c == map->end())
            return false;
        lua_pushlstring(L, c->first.data(), c->first.size());
        push_ref(L, c->second.get());
        ++c;
        return true;
    }
};

// A linked list that keeps its count: keys are positions (a numeric text counts as its number,
// rounded); both iterations give (position, element).
template <typename List> struct simple_list_wrapper
{
    using element = std::remove_pointer_t<decltype(std::declval<List const &>().first())>;
    List const *list;

    struct cursor
    {
        element *at;
        lua_Integer position;
    };
    cursor begin() const { return cursor{list->first(), 1}; }
    int size() const { return list->count(); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || i > size())
            return false;
        element *e = list->first();
        while (--i)
            e = e->next();
        push_ref(L, e);
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        int isnum = 0;
        lua_Number const n = lua_tonumberx(L, key, &isnum);
        return push_at(L, isnum ? to_integer<lua_Integer>(n) : 0);
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element_index)
    {
        void *const wanted = to_pointer(L, element_index, record_of<element>(L));
        lua_Integer n = 0;
        for (element *e = list->first(); e; e = e->next())
        {
            ++n;
            if (e == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (!c.at)
            return false;
        lua_pushinteger(L, c.position++);
        push_ref(L, c.at);
        c.at = c.at->next();
        return true;
    }
};

// Named records in list order: positions and iteration give copies, a name the record itself
// (so only elements found by name have a position for index_of).
template <typename Container, typename Element> struct named_sequence
{
    Container const *items;

    static Element &element(typename Container::value_type const &v)
    {
        if constexpr (std::is_same_v<std::remove_cv_t<typename Container::value_type>, Element>)
            return const_cast<Element &>(v);
        else
            return *v;
    }
    static std::string_view name_of(Element const &e)
    {
        if constexpr (requires { e.name(); })
            return e.name();
        else
            return e.name;
    }

    using cursor = typename Container::const_iterator;
    cursor begin() const { return items->begin(); }
    int size() const { return int(items->size()); }
    bool push_at(lua_State *L, lua_Integer i)
    {
        if (i < 1 || std::uint64_t(i) > items->size())
            return false;
        push(L, copy<Element>{element(*std::next(items->begin(), i - 1))});
        return true;
    }
    bool push_get(lua_State *L, int key)
    {
        std::optional<std::string> const name = key_text(L, key);
        if (name)
            for (auto const &v : *items)
                if (name_of(element(v)) == *name)
                    return push_ref(L, &element(v)), true;
        return false;
    }
    std::optional<lua_Integer> index_of(lua_State *L, int element_index)
    {
        void *const wanted = to_pointer(L, element_index, record_of<Element>(L));
        lua_Integer n = 0;
        for (auto const &v : *items)
        {
            ++n;
            if (&element(v) == wanted)
                return n;
        }
        return std::nullopt;
    }
    bool step(lua_State *L, cursor &c)
    {
        if (c == items->end())
            return false;
        push_value(L, name_of(element(*c)));
        push(L, copy<Element>{element(*c)});
        ++c;
        return true;
    }
};

template <typename V> class view_type
{
public:
    static void bind(lua_State *L, char const *name)
    {
        usertype<V> t(L, name);
        t.meta("__index", [](lua_State *L) -> multi { return dispatch(L); });
        t.meta("__newindex",
               [](lua_State *L) -> multi
               {
                   self(L);
                   throw error("sol: cannot call 'container[key] = value' on type '" + printed() +
                               "': container is not modifiable");
               });
        t.meta("__len", [](lua_State *L) { return self(L).size(); });
        t.meta("__pairs", [](lua_State *L) -> multi { return start_pairs(L); });
        // A view whose elements have no keys of their own (V::keyed false) refuses pairs.
        t.meta("__ipairs", [](lua_State *L) -> multi { return start_ipairs(L); });
    }

private:
    static std::string const &printed()
    {
        static std::string const name = demangled(typeid(V));
        return name;
    }

    static V &self(lua_State *L)
    {
        if (lua_isnil(L, 1))
            throw error("sol: 'self' argument is nil (pass 'self' as first argument with ':' or call on a '" +
                        printed() + "' type");
        bool stale = false;
        V *const v = static_cast<V *>(to_pointer(L, 1, record_of<V>(L), &stale));
        if (v && stale)
            throw error(std::string(type_name(L, 1)) + " object belongs to a machine that has ended");
        if (!v)
            throw error("sol: 'self' is not of type '" + printed() +
                        "' (pass 'self' as first argument with ':' or call on proper type)");
        return *v;
    }

    static multi dispatch(lua_State *L)
    {
        V &v = self(L);
        if (lua_type(L, 2) == LUA_TSTRING)
        {
            std::string_view const key = lua_tostring(L, 2);
            for (auto const &[name, fn] : methods())
                if (key == name)
                {
                    lua_pushcfunction(L, fn);
                    return multi{1};
                }
        }
        if (!v.push_get(L, 2))
            lua_pushnil(L);
        return multi{1};
    }

    template <typename Body> static int guard(lua_State *L, Body body)
    {
        int const n = detail::guarded([&]() -> int { return body(L); });
        return (n < 0) ? detail::raise_pending(L) : n;
    }

    static int refuse(lua_State *L, char const *what)
    {
        return guard(L,
                     [what](lua_State *L) -> int
                     {
                         self(L);
                         throw error(std::string("sol: cannot call '") + what + "' on type '" + printed() +
                                     "': container is not modifiable");
                     });
    }

    static std::vector<std::pair<char const *, lua_CFunction>> const &methods()
    {
        static std::vector<std::pair<char const *, lua_CFunction>> const list = {
            {"at", [](lua_State *L) {
                 return guard(L, [](lua_State *L) {
                     V &v = self(L);
                     lua_Integer const i = integer_arg<lua_Integer>(L, 2);
                     if (!v.push_at(L, i))
                         lua_pushnil(L);
                     return 1;
                 });
             }},
            {"get", [](lua_State *L) {
                 return guard(L, [](lua_State *L) {
                     if (!self(L).push_get(L, 2))
                         lua_pushnil(L);
                     return 1;
                 });
             }},
            {"set", [](lua_State *L) { return refuse(L, "set(key, value)"); }},
            {"size", [](lua_State *L) { return guard(L, [](lua_State *L) { return lua_pushinteger(L, self(L).size()), 1; }); }},
            {"add", [](lua_State *L) { return refuse(L, "add"); }},
            {"empty", [](lua_State *L) { return guard(L, [](lua_State *L) { return lua_pushboolean(L, self(L).size() == 0), 1; }); }},
            {"insert", [](lua_State *L) { return refuse(L, "insert"); }},
            {"clear", [](lua_State *L) { return refuse(L, "clear"); }},
            {"find", [](lua_State *L) {
                 return guard(L, [](lua_State *L) -> int {
                     V &v = self(L);
                     // Views of comparable values find an element's position; the rest refuse.
                     if constexpr (requires { v.find(L, 2); })
                     {
                         if (!v.find(L, 2))
                             lua_pushnil(L);
                         return 1;
                     }
                     else
                         throw error("sol: cannot call 'find' on type '" + printed() + "': no supported comparison operator for the value type");
                 });
             }},
            {"index_of", [](lua_State *L) {
                 return guard(L, [](lua_State *L) {
                     std::optional<lua_Integer> const i = self(L).index_of(L, 2);
                     if (i)
                         lua_pushinteger(L, *i);
                     else
                         lua_pushnil(L);
                     return 1;
                 });
             }},
            {"erase", [](lua_State *L) { return refuse(L, "erase"); }},
            {"pairs", [](lua_State *L) { return guard(L, [](lua_State *L) { return start_pairs(L).count; }); }},
            {"next", [](lua_State *L) {
                 return guard(L, [](lua_State *L) {
                     self(L);
                     lua_pushcfunction(L, &pairs_step);
                     return 1;
                 });
             }},
        };
        return list;
    }

    // The loop state: the view (kept alive by the loop), a cursor and the position reached.
    struct loop
    {
        V *view;
        typename V::cursor cursor;
        lua_Integer index = 0;
    };

    static multi start(lua_State *L, lua_CFunction step)
    {
        V &v = self(L);
        lua_pushcfunction(L, step);
        detail::new_record(L, loop{&v, v.begin(), 0});
        lua_pushvalue(L, 1); // the view stays alive as the loop's control value
        lua_setuservalue(L, -2);
        lua_pushnil(L);
        return multi{3};
    }
    static multi start_pairs(lua_State *L)
    {
        if constexpr (requires { V::keyed; })
            if (!V::keyed)
            {
                self(L);
                throw error("sol: cannot call 'pairs' on type '" + printed() + "': not iterable by ID");
            }
        return start(L, &pairs_step);
    }
    static multi start_ipairs(lua_State *L) { return start(L, &ipairs_step); }

    // One loop step: (key, element) for pairs, (position, element) for ipairs.
    template <bool Indexed> static int loop_step(lua_State *L)
    {
        auto *const state = static_cast<loop *>(lua_touserdata(L, 1));
        if (!state)
            return 0;
        return guard(L,
                     [state](lua_State *L)
                     {
                         if (!state->view->step(L, state->cursor))
                             return 0;
                         ++state->index;
                         if (Indexed)
                         {
                             lua_pushinteger(L, state->index);
                             lua_replace(L, -3); // position in place of the key
                         }
                         return 2;
                     });
    }
    static int pairs_step(lua_State *L) { return loop_step<false>(L); }
    static int ipairs_step(lua_State *L) { return loop_step<true>(L); }
};

// Objects owned by a hash map under their names or tags; positions follow the iteration order.
template <typename T> using tagged_view = tag_object_ptr_map<std::unordered_map<std::string, std::unique_ptr<T>>>;

} // namespace lua

#endif
