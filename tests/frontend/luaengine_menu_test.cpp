// The engine's side of plug-in menus: registration, the populate and event calls and the
// conversion of what they return.
#include "frontend/luaengine.h"

#include "frontend/ui/menu.h"
#include "frontend/ui/pluginmenu.h"
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "tests/support/outputcapture.h"
#include "tests/support/runsystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <lua5.3/lua.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using zelk::test::output_capture;

namespace
{

using rows = std::vector<std::tuple<std::string, std::string, std::string>>;

// Defines `cb` and `pop` with the engine's own loader and registers them under a name.
void register_script(lua_engine &engine, std::string const &name, std::string const &script)
{
    // Both globals are cleared first, so a script that defines just one of them can't pick up the
    // other from an earlier registration in the same engine. A failed load ends this helper alone;
    // the calling test carries on.
    ASSERT_TRUE(engine.run_string("cb, pop = nil, nil\n" + script, "=fixture"));
    lua_State *const L = engine.state();
    int const top = lua_gettop(L);
    lua_getglobal(L, "cb");
    lua_getglobal(L, "pop");
    // The indices count from the top of the stack: `cb` was pushed first and sits at -2, `pop` at
    // -1. Setting the top back afterwards restores the stack without relying on what the call
    // leaves there.
    engine.register_menu(-2, -1, name);
    lua_settop(L, top);
}

// Each body becomes the whole of `pop`, whose three results are the rows, the selection and the
// flags. The table fixes how each is converted on its own, so a bad value in one place doesn't
// spoil the others.
TEST(LuaMenu, PopulateResultsBecomeRowsSelectionAndFlags)
{
    struct populate_case
    {
        char const *body;
        rows expected;
        // Empty when the second result isn't a number that fits an int: the string "2", NaN, 1e300
        // and math.maxinteger all end up here.
        std::optional<int> selection;
        char const *flags;
    };
    // Halves round away from zero, so 2.5 selects 3 and -2.5 selects -3, while 1.4 gives 1. In the
    // first case the elements 5 and "x" are dropped, and {1, 2.5, true} becomes "1", "2.5" and an
    // empty text, because numbers turn into text and booleans don't. A flags result that isn't a
    // string, such as 7, gives empty flags.
    populate_case const cases[] = {
        {R"(return {{"a", "b", "l"}, {"c"}, 5, "x", {1, 2.5, true}}, 2.5, "idle")",
         {{"a", "b", "l"}, {"c", "", ""}, {"1", "2.5", ""}},
         3,
         "idle"},
        {R"(return {}, 1.4, 7)", {}, 1, ""},
        {R"(return {}, -2.5, "nokeys lr")", {}, -3, "nokeys lr"},
        {R"(return {}, 4, nil)", {}, 4, ""},
        {R"(return {}, "2")", {}, std::nullopt, ""},
        {R"(return {}, 0/0)", {}, std::nullopt, ""},
        {R"(return {}, 1e300)", {}, std::nullopt, ""},
        {R"(return {}, math.maxinteger)", {}, std::nullopt, ""},
        // Not a table: no rows, the other results still count.
        {R"(return 7, 2, "customnav")", {}, 2, "customnav"},
        {R"(return)", {}, std::nullopt, ""},
        // Elements are read with metamethods; an indexable userdata is a row too.
        {R"(return {setmetatable({}, {__index = function(t, k) return "m" .. k end})})",
         {{"m1", "m2", "m3"}},
         std::nullopt,
         ""},
        {R"(return {io.stdout, print, true})", {{"", "", ""}}, std::nullopt, ""},
        // The list part in order first, then the other keys.
        {R"(local t = {{"1"}, {"2"}, {"3"}} t.x = {"x"} return t)",
         {{"1", "", ""}, {"2", "", ""}, {"3", "", ""}, {"x", "", ""}},
         std::nullopt,
         ""},
    };
    for (populate_case const &c : cases)
    {
        lua_engine engine;
        register_script(engine, "m", std::string("function pop() ") + c.body + " end");
        rows items;
        // Starts with a value no case expects, so an expected "" proves that the call overwrites
        // the flags instead of leaving them alone.
        std::string flags = "stale";
        output_capture capture;
        EXPECT_EQ(engine.menu_populate("m", items, flags), c.selection) << c.body;
        EXPECT_EQ(items, c.expected) << c.body;
        EXPECT_EQ(flags, c.flags) << c.body;
        // Dropped elements and unusable selections are not errors: nothing may be printed for
        // them.
        EXPECT_EQ(capture.errors(), "") << c.body;
    }
}

TEST(LuaMenu, PopulateFailuresLeaveNoFlagsAndNoSelection)
{
    struct failure_case
    {
        char const *script;
        char const *error;
    };
    // Level 0 keeps Lua from putting the chunk name and line before the message, so the printed
    // text can be compared exactly.
    failure_case const cases[] = {
        {"function pop() error('broken', 0) end", "[LUA ERROR] in menu_populate: broken\n"},
        {"function pop() error({}) end", "[LUA ERROR] in menu_populate: (error object is not a string)\n"},
        // A failing metamethod met while reading the rows counts as a failure too.
        {"function pop() return {setmetatable({}, {__index = function() error('row', 0) end})}, 1, 'idle' end",
         "[LUA ERROR] in menu_populate: row\n"},
        // Nothing callable under the name: silently nothing.
        {"pop = 5", ""},
        {"pop = {}", ""},
    };
    for (failure_case const &c : cases)
    {
        lua_engine engine;
        register_script(engine, "m", c.script);
        // A row already in the list shows that a failure leaves the caller's rows as they were.
        // The metamethod case matters most here: `pop` itself succeeds and returns 1 and 'idle',
        // yet the error while reading its row discards those as well.
        rows items{{"kept", "", ""}};
        std::string flags = "stale";
        output_capture capture;
        EXPECT_EQ(engine.menu_populate("m", items, flags), std::nullopt) << c.script;
        EXPECT_EQ(items, (rows{{"kept", "", ""}})) << c.script;
        EXPECT_EQ(flags, "") << c.script;
        EXPECT_EQ(capture.errors(), c.error) << c.script;
        // The engine's stack is left as it was found.
        EXPECT_EQ(lua_gettop(engine.state()), 0) << c.script;
    }

    // A name that was never registered gives the same answer as a failure: no selection, and the
    // flags are cleared.
    lua_engine engine;
    std::string flags = "stale";
    rows items;
    EXPECT_EQ(engine.menu_populate("nobody", items, flags), std::nullopt);
    EXPECT_EQ(flags, "");
}

// The selection follows the same rounding as in populate, 2.5 to 3 and -1.5 to -2, and the string
// '3' gives none. Redraw needs the boolean true itself: 'true' and 1 count as true in a Lua
// condition but still answer false.
TEST(LuaMenu, CallbackGetsIndexAndEventAndAnswersRedrawOnlyForTrue)
{
    struct callback_case
    {
        char const *body;
        bool redraw;
        std::optional<int> selection;
    };
    callback_case const cases[] = {
        {"return true, 2.5", true, 3},     {"return 'true', 2", false, 2},  {"return 1", false, std::nullopt},
        {"return false, -1.5", false, -2}, {"return", false, std::nullopt}, {"return true, '3'", true, std::nullopt},
    };
    for (callback_case const &c : cases)
    {
        lua_engine engine;
        // Records the arguments in the global `seen` before the case's own return runs. Checking
        // math.type pins the index as a Lua integer; a float would read "float:7.0:select".
        register_script(
            engine, "m",
            std::string("function cb(index, event) seen = math.type(index) .. ':' .. index .. ':' .. event ") + c.body +
                " end");
        output_capture capture;
        EXPECT_EQ(engine.menu_callback("m", 7, "select"), std::make_pair(c.redraw, c.selection)) << c.body;
        // The text belongs to Lua, so it is compared while the value is still on the stack and
        // popped only afterwards.
        lua_getglobal(engine.state(), "seen");
        EXPECT_STREQ(lua_tostring(engine.state(), -1), "integer:7:select") << c.body;
        lua_pop(engine.state(), 1);
        EXPECT_EQ(capture.errors(), "");
    }

    // An error in the callback is printed and answers no redraw and no selection. An unknown name
    // answers the same, and neither call leaves anything on the stack.
    lua_engine engine;
    register_script(engine, "m", "function cb() error('nope', 0) end");
    output_capture capture;
    EXPECT_EQ(engine.menu_callback("m", 1, "cancel"), std::make_pair(false, std::optional<int>()));
    EXPECT_EQ(capture.errors(), "[LUA ERROR] in menu_callback: nope\n");
    EXPECT_EQ(engine.menu_callback("unknown", 1, "cancel"), std::make_pair(false, std::optional<int>()));
    EXPECT_EQ(lua_gettop(engine.state()), 0);
}

TEST(LuaMenu, RegisteringTwiceListsTwiceAndTheLatestFunctionsAnswer)
{
    lua_engine engine;
    register_script(engine, "dup", "function pop() return {{'first'}} end function cb() return true end");
    // A table with __call is accepted as a populate function, unlike the plain table in the
    // failure cases.
    register_script(engine, "other", "pop = setmetatable({}, {__call = function() return {{'callable'}} end})");
    register_script(engine, "dup", "function pop() return {{'second'}} end function cb() return false, 1 end");
    EXPECT_EQ(engine.menu(), (std::vector<std::string>{"dup", "other", "dup"}));

    rows items;
    std::string flags;
    // Both calls share one list, and the expected two rows show that populate appends to it. A
    // caller wanting fresh rows has to clear the list first.
    engine.menu_populate("dup", items, flags);
    engine.menu_populate("other", items, flags);
    EXPECT_EQ(items, (rows{{"second", "", ""}, {"callable", "", ""}}));
    EXPECT_EQ(engine.menu_callback("dup", 1, "select"), std::make_pair(false, std::optional<int>(1)));
}

TEST(LuaMenu, ManyRowsAndLongTexts)
{
    lua_engine engine;
    // Row 5 is replaced by a single text of 1 << 20 characters, which is `items[4]` once counted
    // from zero. The last row then shows that order holds through all 100000.
    register_script(
        engine, "big",
        "function pop() local t = {} for i = 1, 100000 do t[i] = {'row' .. i, string.rep('x', 10), 'l'} end "
        "t[5] = {string.rep('y', 1 << 20)} return t end");
    rows items;
    std::string flags;
    engine.menu_populate("big", items, flags);
    ASSERT_EQ(items.size(), 100000u);
    EXPECT_EQ(std::get<0>(items[4]).size(), 1u << 20);
    EXPECT_EQ(items.back(), std::make_tuple(std::string("row100000"), std::string(10, 'x'), std::string("l")));
}

} // namespace

namespace
{

// emu.show_menu through a running machine: the stack holds just the plug-in's menu, shown, and
// the machine is paused.
TEST(LuaMenu, ShowMenuOpensThePluginMenuAndPauses)
{
    zelk::test::temp_folder folder;
    emu_options options;
    zelk::test::test_osd_interface osd;
    options.set_value("nvram_save", "0", OPTION_PRIORITY_CMDLINE);
    options.set_value("inipath", folder.str().c_str(), OPTION_PRIORITY_CMDLINE);
    options.set_value("cfg_directory", folder.str().c_str(), OPTION_PRIORITY_CMDLINE);
    options.set_value("pluginspath", folder.str().c_str(), OPTION_PRIORITY_CMDLINE);
    zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
    manager->start_luaengine();
    // Filled in by the timer while the machine runs and checked after the manager is gone, so
    // plain values are kept here, not pointers to menus.
    std::string top_name;
    bool paused = false;
    bool menu_shown = false;
    zelk::test::run_scenario scenario;
    scenario.exit_after = attotime::from_msec(100);
    scenario.on_machine_start = [&](running_machine &machine)
    {
        machine.scheduler()
            .timer_alloc(timer_expired_delegate(
                [&, manager](s32)
                {
                    manager->lua().run_string("emu.register_menu(function() return false end, "
                                              "function() return {{'hello', 'world', ''}} end, 'demo') "
                                              "emu.show_menu('demo')",
                                              "=show");
                    // The cast gives null when the top menu is of another kind, which leaves the
                    // name empty and fails the comparison below.
                    auto *top = dynamic_cast<ui::menu_plugin_opt *>(ui::menu::get_global_state(*manager->ui()).top());
                    top_name = top ? top->menu_name() : "";
                    paused = machine.paused();
                    menu_shown = manager->ui()->handler_type() == ui_callback_type::menu;
                    // Comes last, once the state has been read. The run thus ends at about 1 ms,
                    // well before the 100 ms limit.
                    machine.schedule_exit();
                },
                "act"))
            ->adjust(attotime::from_msec(1));
    };
    {
        // The scope has to be alive while execute() runs, since the scenario's start hook is what
        // sets up the timer.
        zelk::test::run_scenario_scope scope(std::move(scenario));
        options.set_system_name("testsys");
        output_capture capture;
        EXPECT_EQ(manager->execute(), 0) << capture.errors();
    }
    // Destroyed by hand while `options` and `osd`, which it was created with, still exist.
    zelk_machine_manager::destroy();
    EXPECT_EQ(top_name, "demo");
    EXPECT_TRUE(paused);
    EXPECT_TRUE(menu_shown);
}

} // namespace
