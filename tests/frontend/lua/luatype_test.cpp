// The binding layer on a bare Lua state: member kinds, overloads, conversions, bases, the
// error texts scripts match, exceptions and objects of an ended machine.
#include "frontend/luatype.h"

#include "luarun.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace
{

struct named
{
    virtual ~named() = default;
    std::string label = "base";
};
struct counter
{
    virtual ~counter() = default;
    int count = 0;
};
struct opaque
{
};
// Two bases: the counter part sits at an offset, so a reinterpreted pointer would read garbage.
struct widget : named, counter
{
    int hidden = 5;
    double level = 0;
    std::uint64_t big = 0;
};

// A second level of derivation, for members that reach it from its bases' bases.
struct gadget : widget
{
};

class LuaBinding : public ::testing::Test
{
protected:
    LuaBinding() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        lua::type_registry::install(L, m_types);
        lua_newtable(L);
        lua_setglobal(L, "emu");
        lua_getglobal(L, "emu");
        int const emu = lua_gettop(L);

        lua::usertype<named> n(L, "named");
        n.property("label", [](named &self) -> std::string const & { return self.label; });
        lua::usertype<counter> c(L, "counter");
        c.method("bump", [](counter &self, int by) { return self.count += by; });
        c.property("count", [](counter &self) { return self.count; });

        lua::usertype<widget> w(L, "widget");
        w.base<named>().base<counter>().machine_owned();
        w.class_table(
            emu, [] { return lua::copy<widget>{widget()}; },
            [](int count, std::string label)
            {
                widget made;
                made.count = count;
                made.label = std::move(label);
                return lua::copy<widget>{made};
            });
        w.property(
            "level", [](widget &self) { return self.level; }, [](widget &self, double v) { self.level = v; });
        w.writeonly("secret", [](widget &self, int v) { self.hidden = v; });
        w.readonly_field("hidden", &widget::hidden);
        w.method("round", [](widget &, std::int32_t v) { return v; });
        w.method("mod32", [](widget &, std::uint32_t v) { return v; });
        w.method("wide", [](widget &, double v) { return std::uint64_t(v); });
        w.method("fail", [](widget &) -> int { throw std::runtime_error("widget jammed"); });
        w.method("throw_int", [](widget &) -> int { throw 42; });
        w.method("pick",
                 lua::overload([](widget &, int) { return "number"; }, [](widget &, std::string) { return "string"; },
                               [](widget &, widget &) { return "widget"; }));
        w.method("maybe", lua::overload([](widget &, std::optional<int> v) { return v ? *v : -1; }));
        w.method("name_of", [](widget &, named &other) { return other.label; });
        w.method("count_of", [](widget &, counter &other) { return other.count; });
        w.meta("__tostring", [](widget &self) { return "widget " + self.label; });
        lua::usertype<named> opened(L); // a type gains members after registration
        opened.method("shout", [](named &self) { return self.label + "!"; });
        lua::usertype<opaque>(L, "plain").class_table(emu);
        lua_settop(L, 0);
    }
    ~LuaBinding() override { lua_close(L); }

    // Runs a chunk; its first result as text, or "error: " and the message.
    std::string run(std::string const &code)
    {
        if (luaL_loadstring(L, code.c_str()) != LUA_OK)
            return "syntax: " + lua::error_text(L, -1);
        return run_loaded_chunk(L);
    }

    // Runs each chunk and compares its result.
    struct row
    {
        char const *code;
        std::string expected;
    };
    void expect_rows(std::initializer_list<row> rows)
    {
        for (row const &r : rows)
            EXPECT_EQ(run(r.code), r.expected) << r.code;
    }

    lua::type_registry m_types;
    lua_State *L;
};

TEST_F(LuaBinding, MembersOverloadsAndConversions)
{
    expect_rows({
        // constructors by count and type, through __call and new
        {"return emu.widget().count", "0"},
        {"return emu.widget(3, 'x').label", "x"},
        {"return emu.widget.new(4, 'y'):bump(1)", "5"},
        {"return emu.widget(1)",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.plain()", "error: sol: cannot call 'new' on type 'plain': type is not constructible"},
        // properties and fields
        {"local w = emu.widget() w.level = 2.5 return w.level", "2.5"},
        {"local w = emu.widget() w.secret = 9 return w.hidden", "9"},
        {"local w = emu.widget() return w.secret", "error: sol: cannot read from a writeonly property"},
        {"local w = emu.widget() w.label = 'z'", "error: sol: cannot write to a readonly property"},
        {"local w = emu.widget() w.hidden = 1", "error: sol: cannot write to a sol::readonly variable"},
        {"return emu.widget().nothing", "nil"},
        {"emu.widget().nothing = 1", "error: sol: cannot write to unknown member 'nothing' of type 'widget'"},
        {"local w = emu.widget() return w.bump(1)",
         "error: sol: received nil for 'self' argument (use ':' for accessing member functions, make sure member "
         "variables are preceeded by the actual object with '.' syntax)"},
        // base lookup in list order, members added later, pointer adjusted for the second base
        {"return emu.widget(7, 'q'):shout()", "q!"},
        {"local w = emu.widget(7, 'q') return w:count_of(w) .. w:name_of(w)", "7q"},
        {"return emu.widget():name_of(1)", "error: bad argument #2 to 'name_of' (named expected, got number)"},
        // numbers
        {"return emu.widget():round(2.5)", "3"},
        {"return emu.widget():round(-2.5)", "-3"},
        {"return emu.widget():round(1e300)", "2147483647"},
        {"return emu.widget():round(0/0)", "0"},
        {"return emu.widget():round('12')", "12"},
        {"return emu.widget():mod32(2^32 + 5)", "5"},
        {"return emu.widget():mod32(-1)", "4294967295"},
        {"return math.type(emu.widget():wide(2^63 + 2^11))", "float"},
        {"return math.type(emu.widget():wide(2^62))", "integer"},
        // overloads: registration order, exact Lua types, optional passed but nil
        {"return emu.widget():pick(1)", "number"},
        {"return emu.widget():pick('1')", "string"},
        {"local w = emu.widget() return w:pick(w)", "widget"},
        {"return emu.widget():pick(true)",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        {"return emu.widget():maybe(nil)", "-1"},
        {"return emu.widget():maybe(4)", "4"},
        {"return emu.widget():maybe()",
         "error: sol: no matching function call takes this number of arguments and the specified types"},
        // exceptions
        {"return emu.widget():fail()", "error: widget jammed"},
        {"return emu.widget():throw_int()", "error: caught (...) exception"},
        {"return tostring(emu.widget(1, 'w'))", "widget w"},
    });
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBinding, ObjectsOfAnEndedMachineRaiseInsteadOfTouchingIt)
{
    m_types.current_serial = 1;
    ASSERT_EQ(run("kept = emu.widget(2, 'old') return kept.count"), "2");
    m_types.ended_serial = 1;
    m_types.current_serial = 2;
    EXPECT_EQ(run("return kept.count"), "error: widget object belongs to a machine that has ended");
    EXPECT_EQ(run("return emu.widget():count_of(kept)"), "error: widget object belongs to a machine that has ended");
    // Collecting it afterwards touches nothing of the ended machine.
    EXPECT_EQ(run("kept = nil collectgarbage() return emu.widget().count"), "0");
}

TEST_F(LuaBinding, MembersReachDerivedTypesInListOrderWheneverTheyAreAdded)
{
    lua::usertype<gadget> g(L, "gadget");
    g.property("count", [](gadget &) { return 99; }); // its own member before the base is listed
    g.base<widget>();
    gadget made;
    made.label = "g";
    lua::push(L, lua::copy<gadget>{made});
    lua_setglobal(L, "g");
    // Added to bases after the derived types exist: two levels up, and a name an earlier base
    // already answers.
    lua::usertype<named>(L).method("whisper", [](named &self) { return "(" + self.label + ")"; });
    lua::usertype<counter>(L).property("label", [](counter &) { return std::string("counter"); });
    lua::usertype<widget>(L).method("level_of", [](widget &self) { return self.level; });
    expect_rows({
        {"return g:whisper()", "(g)"},
        {"return g.label", "g"},
        {"return emu.widget(1, 'w').label", "w"},
        {"return g.count", "99"},
        {"return g:bump(2)", "2"},
        {"return g:level_of()", "0.0"},
        {"return g:name_of(g)", "g"},
        {"return g.nothing", "nil"},
    });
}

// Scripts reach a type's metamethods through the debug library and can hand them anything:
// values that are not the type's objects get a Lua error, never a read through them.
TEST_F(LuaBinding, ForeignValuesHandedToMembersRaise)
{
    // A light userdata pointing at what looks like one of the layer's blocks: only its Lua type
    // tells it apart, so a check by metatable alone would take it for a widget.
    widget stray;
    lua::ref_holder lookalike;
    lookalike.ptr = &stray;
    lookalike.type = lua::record_of<widget>(L);
    lua_pushlightuserdata(L, &lookalike);
    lua_setglobal(L, "light");
    char const bad_level[] = "error: bad argument #1 to 'level' (widget expected, got userdata)";
    char const bad_level_table[] = "error: bad argument #1 to 'level' (widget expected, got table)";
    std::string const dot_call = std::string("error: ") + lua::nil_self;
    expect_rows({
        {"mt = debug.getmetatable(emu.widget()) return mt.__index(io.stdout, 'level')", bad_level},
        {"return mt.__index(light, 'level')", bad_level},
        {"return setmetatable({}, mt).level", bad_level_table},
        {"return mt.__index(emu.widget(1, 'x'), 'count', 'extra')", "1"},
        {"return mt.__index()", "nil"},
        {"return emu.widget().bump(io.stdout, 1)", dot_call},
        {"return emu.widget().bump(light, 1)", dot_call},
        {"return emu.widget().bump(setmetatable({}, mt), 1)", dot_call},
        // Every light userdata takes the metatable: a light one still is none of ours.
        {"debug.setmetatable(light, mt) return light.level", bad_level},
        {"return light:bump(1)", dot_call},
        {"light.level = 1", dot_call},
        {"debug.setmetatable(light, nil) return emu.widget(3, 'y'):bump(1)", "4"},
    });
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(LuaStatus, WordsAndErrorObjects)
{
    EXPECT_STREQ(lua::status_word(LUA_OK), "ok");
    EXPECT_STREQ(lua::status_word(LUA_YIELD), "yielded");
    EXPECT_STREQ(lua::status_word(LUA_ERRRUN), "runtime");
    EXPECT_STREQ(lua::status_word(LUA_ERRMEM), "memory");
    EXPECT_STREQ(lua::status_word(LUA_ERRERR), "handler");
    EXPECT_STREQ(lua::status_word(LUA_ERRGCMM), "gc");
    EXPECT_STREQ(lua::status_word(LUA_ERRSYNTAX), "syntax");
    EXPECT_STREQ(lua::status_word(LUA_ERRFILE), "file");
    lua_State *const L = luaL_newstate();
    lua_pushinteger(L, 42);
    lua_pushnumber(L, 1.5);
    lua_newtable(L);
    lua_pushboolean(L, 1);
    EXPECT_EQ(lua::error_text(L, 1), "42");
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER); // the slot itself is left a number
    EXPECT_EQ(lua::error_text(L, 2), "1.5");
    EXPECT_EQ(lua::error_text(L, 3), "");
    EXPECT_EQ(lua::error_text(L, 4), "");
    lua_close(L);
}

} // namespace
