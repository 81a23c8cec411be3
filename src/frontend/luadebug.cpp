// The debugger bindings: symbol tables and expressions of scripts' own, and, with the debugger
// on, the debugger manager, a processor's debug interface, its points and the console's logs.
#include "luaengine.h"
#include "luaview.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/debug/express.h"
#include "emu/machine.h"
#include "emu/debug/points.h"
#include "emu/debug/textbuf.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A script's symbol table; it keeps its parent alive.
class lua_engine::symbol_table_wrapper : public std::enable_shared_from_this<symbol_table_wrapper>
{
public:
    // The base table is built from the address of the parent's table, so `parent` is read for
    // m_table first and moved into m_parent only afterwards; m_table being declared first is what
    // fixes that order. Without a parent the table gets a null pointer and stands as a root.
    symbol_table_wrapper(running_machine &machine, std::shared_ptr<symbol_table_wrapper> parent, device_t *device)
        : m_table(machine, parent ? &parent->table() : nullptr, device), m_parent(std::move(parent))
    {
    }
    // Child tables are built with the address of this object's m_table, so a wrapper stays one
    // object in one place and is shared through shared_ptr instead of being copied.
    symbol_table_wrapper(symbol_table_wrapper const &) = delete;
    symbol_table_wrapper &operator=(symbol_table_wrapper const &) = delete;

    symbol_table &table() noexcept { return m_table; }
    std::shared_ptr<symbol_table_wrapper> const &parent() const noexcept { return m_parent; }

private:
    symbol_table m_table;
    std::shared_ptr<symbol_table_wrapper> m_parent;
};

// A parsed expression; it keeps its table alive.
class lua_engine::expression_wrapper
{
public:
    expression_wrapper(std::shared_ptr<symbol_table_wrapper> table)
        : m_expression(table->table()), m_table(std::move(table))
    {
    }
    expression_wrapper(std::shared_ptr<symbol_table_wrapper> table, std::string_view text, int base)
        : m_expression(table->table(), text, base), m_table(std::move(table))
    {
    }

    parsed_expression &expression() noexcept { return m_expression; }
    std::shared_ptr<symbol_table_wrapper> const &table() const noexcept { return m_table; }
    // The expression and the wrapper must name the same table, so a script's change of symbols
    // comes through here and updates both.
    void set_table(std::shared_ptr<symbol_table_wrapper> table)
    {
        // The expression is switched while m_table still holds the old table. Assigning m_table
        // first could destroy a table that the expression still pointed at.
        m_expression.set_symbols(table->table());
        m_table = std::move(table);
    }

private:
    // Must stay declared ahead of m_table: both constructors read `table` to build the expression
    // and then move it away, and members are initialised in declaration order, whatever the
    // initialiser list says.
    parsed_expression m_expression;
    std::shared_ptr<symbol_table_wrapper> m_table;
};

namespace
{

// A Lua function argument: matches only functions, so overloads can tell it from other values.
struct lua_function
{
    // A state and a stack index, good only while the bound call runs. A function that is to be
    // kept has to go through main_state_function, which makes a lasting reference.
    lua::object value;
};

} // namespace

namespace lua
{
// Teaches the binding layer to accept lua_function as a parameter type: `fits` decides whether an
// overload matches, `get` notes where the argument lies.
template <> struct arg<lua_function>
{
    static constexpr int width = 1;
    // The raw type is tested, so a table or userdata with a __call metamethod does not match, and
    // neither does a number or a string; that leaves those values to the other overloads of "add".
    static bool fits(lua_State *L, int i) { return lua_isfunction(L, i); }
    static lua_function get(lua_State *L, int i, call_info const &) { return lua_function{object{L, i}}; }
};
} // namespace lua

namespace
{

using table_ptr = std::shared_ptr<lua_engine::symbol_table_wrapper>;

// A function of the script, kept in the main state where the debugger calls it.
std::shared_ptr<lua::reference> main_state_function(lua_State *L, int index)
{
    // The script may be running in a coroutine that is suspended or collected by the time the
    // debugger calls back, so the function is moved to the main thread, which lasts as long as the
    // state.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State *const main = lua_tothread(L, -1);
    // The pointer stays good after the pop because the registry keeps the main thread referenced.
    lua_pop(L, 1);
    lua_pushvalue(L, index);
    // When L is already the main thread this call does nothing, and the copy pushed above is then
    // on top of the right stack anyway.
    lua_xmove(L, main, 1);
    return std::make_shared<lua::reference>(main);
}

// The first result as an integer when it is a number (floats rounded), else nothing.
std::optional<u64> number_result(lua_State *L, lua::protected_result const &r)
{
    // The type test is strict, so a numeric string such as "12" counts as no number. A failed call
    // or one without results ends here too.
    if (!r.valid() || r.count < 1 || lua_type(L, r.base + 1) != LUA_TNUMBER)
        return std::nullopt;
    // Negative integers wrap into the unsigned range: a callback returning -1 gives
    // 0xffffffffffffffff.
    if (lua_isinteger(L, r.base + 1))
        return u64(lua_tointeger(L, r.base + 1));
    // Going through a signed 64-bit integer makes negative floats wrap just as negative integers
    // do, so -2.0 and -2 give the same symbol value.
    return u64(lua::to_integer<std::int64_t>(lua_tonumber(L, r.base + 1)));
}

// Wraps a script function as the symbol's getter. The lambda holds the shared reference by value,
// so copies of the getter share one reference and the function lives as long as the last of them.
symbol_table::getter_func lua_getter(std::shared_ptr<lua::reference> function)
{
    return [function]() -> u64
    {
        lua_State *const L = function->state();
        // The debugger can call while the main stack is in use, so its height is noted here and
        // put back after the call, whatever the function returned.
        int const top = lua_gettop(L);
        function->push();
        lua::protected_result const r = lua::pcall(L, 0);
        // The number has to be read before the stack is cut back, because the result is still
        // lying on it.
        std::optional<u64> const value = number_result(L, r);
        lua_settop(L, top);
        if (!value)
        {
            osd_printf_error("[LUA EROR] invalid return from symbol value getter callback\n");
            return 0;
        }
        return *value;
    };
}

symbol_table::setter_func lua_setter(std::shared_ptr<lua::reference> function)
{
    // A script that gave no setter arrives here as a null reference; the table is then handed an
    // empty setter instead of one that would call nothing.
    if (!function)
        return nullptr;
    return [function](u64 value)
    {
        lua_State *const L = function->state();
        int const top = lua_gettop(L);
        function->push();
        lua::push(L, value);
        // Neither results nor an error message are looked at; restoring the stack height below
        // drops whichever the call left.
        lua::pcall(L, 1);
        lua_settop(L, top);
    };
}

// An absent argument becomes a null pointer, the form that lua_setter recognises as having no
// setter.
std::shared_ptr<lua::reference> optional_function(lua_State *L, std::optional<lua_function> const &f)
{
    return f ? main_state_function(L, f->value.index) : nullptr;
}

// The space words of the debugger's memory accesses; any other word is the logical program space.
expression_space space_of(std::string_view word)
{
    // Each logical space has a short and an "l" spelling, as "d" and "ld" for LOGICAL_DATA. The
    // match is exact and case-sensitive, so "D" is not found and falls through to the default
    // below.
    static constexpr std::pair<char const *, expression_space> words[] = {
        {"p", LOGICAL_PROGRAM}, {"lp", LOGICAL_PROGRAM}, {"pp", PHYSICAL_PROGRAM},
        {"d", LOGICAL_DATA},    {"ld", LOGICAL_DATA},    {"pd", PHYSICAL_DATA},
        {"i", LOGICAL_IO},      {"li", LOGICAL_IO},      {"pi", PHYSICAL_IO},
        {"3", LOGICAL_OPCODES}, {"l3", LOGICAL_OPCODES}, {"p3", PHYSICAL_OPCODES},
        {"r", DIRECT_PROGRAM},  {"o", DIRECT_OPCODES},   {"m", REGION}};
    for (auto const &[text, space] : words)
        if (word == text)
            return space;
    return LOGICAL_PROGRAM;
}

// "r" by default; "w", "rw" and "wr".
read_or_write access_of(std::string_view word)
{
    // Exact matches only: "W" or an empty word falls through to READ, so a mistyped type given to
    // "wpset" makes a read watchpoint.
    if (word == "w")
        return read_or_write::WRITE;
    if (word == "rw" || word == "wr")
        return read_or_write::READWRITE;
    return read_or_write::READ;
}

// The way back from access_of for a watchpoint's "type" property. Both spellings of a read-write
// watch come back as one, so a point set with "wr" reads as "rw".
char const *access_word(read_or_write type)
{
    switch (type)
    {
    case read_or_write::READ:
        return "r";
    case read_or_write::WRITE:
        return "w";
    case read_or_write::READWRITE:
        return "rw";
    default:
        return "";
    }
}

// One of the console's logs; its lines are read by sequence number.
struct wrap_textbuf
{
    // Not owned, and possibly null; the __index and __len handlers below test it before use.
    text_buffer *buffer;
};

void refresh(running_machine &machine, std::initializer_list<debug_view_type> types)
{
    for (debug_view_type type : types)
        machine.debug_view().update_all(type);
}

// A breakpoint shows in the disassembly as well as in the list of breakpoints, so both kinds of
// view are redrawn; for watchpoints only their own list is.
void refresh_breakpoints(device_debug &d)
{
    refresh(d.device().machine(), {VIEW_TYPE_DISASSEMBLY, VIEW_TYPE_BREAKPOINTS});
}

void refresh_watchpoints(device_debug &d)
{
    refresh(d.device().machine(), {VIEW_TYPE_WATCHPOINTS});
}

// An enable or disable method: nil for all of the processor's points (answering nil), a number
// for one point (answering whether it is there); anything else is reported and changes nothing.
template <bool (device_debug::*One)(int, bool), void (device_debug::*All)(bool), void (*Refresh)(device_debug &)>
auto point_enabler(bool enable, char const *message)
{
    // The device_debug methods and the refresh are template arguments, fixed at compile time,
    // while the direction and the message are captured. That lets one body serve "bpenable",
    // "bpdisable", "wpenable" and "wpdisable".
    return [enable, message](lua_State *L, device_debug &d, lua::object which)
    {
        // LUA_TNONE is a call without an argument, which is treated just like an explicit nil.
        if (which.type() == LUA_TNONE || which.type() == LUA_TNIL)
        {
            (d.*All)(enable);
            Refresh(d);
            lua_pushnil(L);
        }
        else if (which.type() == LUA_TNUMBER)
        {
            // An unknown index changes nothing, so the views are redrawn only when the point was
            // found; the script gets false otherwise.
            bool const done = (d.*One)(lua::integer_arg<int>(L, which.index), enable);
            if (done)
                Refresh(d);
            lua_pushboolean(L, done);
        }
        else
        {
            osd_printf_error("%s", message);
            lua_pushnil(L);
        }
        // Each branch above pushes exactly one value, and the count given here must keep matching
        // that.
        return lua::multi{1};
    };
}

} // namespace

// Registers the debugger types in the Lua state. `emu` is the stack index of the emu table, which
// receives the constructors of symbol_table and parsed_expression; the other types are reached
// through properties and methods.
void lua_engine::initialize_debug(int emu)
{
    lua_State *const L = m_lua;

    // Tables, expressions and entries read the machine they were made on: they end with it.
    lua::usertype<symbol_table_wrapper> table(L, "symbol_table");
    table.machine_owned();
    // A table can start from the machine, from a parent with or without a device, or from a device
    // alone. Each form returns a shared_ptr, because shared_from_this is later called on the
    // wrapper by child tables and expressions. The parent forms take over the parent's machine.
    table.class_table(
        emu, [](running_machine &m) { return std::make_shared<symbol_table_wrapper>(m, nullptr, nullptr); },
        [](symbol_table_wrapper &parent, device_t *device)
        { return std::make_shared<symbol_table_wrapper>(parent.table().machine(), parent.shared_from_this(), device); },
        [](symbol_table_wrapper &parent) {
            return std::make_shared<symbol_table_wrapper>(parent.table().machine(), parent.shared_from_this(), nullptr);
        },
        [](device_t &device) { return std::make_shared<symbol_table_wrapper>(device.machine(), nullptr, &device); });
    // Nil or no argument removes the callback and a function replaces it; any other value is
    // reported and leaves the present callback in place.
    table.method("set_memory_modified_func",
                 [](lua_State *L, symbol_table_wrapper &t, lua::object f)
                 {
                     if (f.type() == LUA_TNONE || f.type() == LUA_TNIL)
                         t.table().set_memory_modified_func(nullptr);
                     else if (lua_isfunction(L, f.index))
                     {
                         std::shared_ptr<lua::reference> const function = main_state_function(L, f.index);
                         t.table().set_memory_modified_func(
                             [function]
                             {
                                 // This L hides the outer one on purpose: the callback runs long
                                 // after the registering call, so it must use the main state held
                                 // by the reference and not the state the script called from.
                                 lua_State *const L = function->state();
                                 int const top = lua_gettop(L);
                                 function->push();
                                 lua::pcall(L, 0);
                                 lua_settop(L, top);
                             });
                     }
                     else
                         osd_printf_error("[LUA ERROR] must call set_memory_modified_func with function or nil\n");
                 });
    using fn = lua_function;
    using opt_fn = std::optional<lua_function>;
    using opt_text = std::optional<std::string>;
    // Common part of the four "add" overloads that take a getter; they differ only in which of
    // setter and format the script gave. A missing format becomes an empty string.
    auto getter_symbol = [](lua_State *L, symbol_table_wrapper &t, std::string const &name, fn const &getter,
                            opt_fn const &setter, opt_text const &format) -> symbol_entry &
    {
        return t.table().add(name.c_str(), lua_getter(main_state_function(L, getter.value.index)),
                             lua_setter(optional_function(L, setter)), format.value_or(std::string()));
    };
    // The overloads are told apart by argument types as well as count. add("x", 5) makes a fixed
    // value, add("x", f) a symbol read through f, add("x", f, "%04X") skips the setter because its
    // third argument is a string, and add("x", 1, 2, f) makes a function symbol taking one to two
    // parameters.
    table.method("add", lua::overload([](symbol_table_wrapper &t, std::string name) -> symbol_entry &
                                      { return t.table().add(name.c_str(), symbol_table::READ_WRITE); },
                                      [](symbol_table_wrapper &t, std::string name, u64 value) -> symbol_entry &
                                      { return t.table().add(name.c_str(), value); },
                                      [getter_symbol](lua_State *L, symbol_table_wrapper &t, std::string name,
                                                      fn getter, opt_fn setter, opt_text format) -> symbol_entry &
                                      { return getter_symbol(L, t, name, getter, setter, format); },
                                      [getter_symbol](lua_State *L, symbol_table_wrapper &t, std::string name,
                                                      fn getter, opt_fn setter) -> symbol_entry &
                                      { return getter_symbol(L, t, name, getter, setter, std::nullopt); },
                                      [getter_symbol](lua_State *L, symbol_table_wrapper &t, std::string name,
                                                      fn getter, std::string format) -> symbol_entry &
                                      { return getter_symbol(L, t, name, getter, std::nullopt, format); },
                                      [getter_symbol](lua_State *L, symbol_table_wrapper &t, std::string name,
                                                      fn getter) -> symbol_entry &
                                      { return getter_symbol(L, t, name, getter, std::nullopt, std::nullopt); },
                                      [](lua_State *L, symbol_table_wrapper &t, std::string name, int minparams,
                                         int maxparams, fn execute) -> symbol_entry &
                                      {
                                          // The reference is made once, at registration, and
                                          // shared by later calls; the argument's stack position
                                          // is gone when this method returns.
                                          std::shared_ptr<lua::reference> const function =
                                              main_state_function(L, execute.value.index);
                                          return t.table().add(name.c_str(), minparams, maxparams,
                                                               [function](int count, u64 const *params) -> u64
                                                               {
                                                                   lua_State *const L = function->state();
                                                                   int const top = lua_gettop(L);
                                                                   function->push();
                                                                   // Parameters are pushed in order as signed Lua
                                                                   // integers, so 0xffffffffffffffff reaches the script
                                                                   // as -1; number_result undoes the same wrap on the
                                                                   // way back.
                                                                   for (int i = 0; i < count; ++i)
                                                                       lua_pushinteger(L, lua_Integer(params[i]));
                                                                   lua::protected_result const r = lua::pcall(L, count);
                                                                   std::optional<u64> const value = number_result(L, r);
                                                                   lua_settop(L, top);
                                                                   // A failed call or a result that is not a number
                                                                   // makes the expression see 0, here without a
                                                                   // message, unlike the getter.
                                                                   return value.value_or(0);
                                                               });
                                      }));
    // Taking the name as optional makes nil a valid argument: the lookups answer nil for it,
    // "value" answers 0 and "set_value" does nothing, where a plain string parameter would not
    // accept it.
    table.method("find",
                 [](symbol_table_wrapper &t, std::optional<std::string> name) -> symbol_entry *
                 { return name ? t.table().find(name->c_str()) : nullptr; });
    table.method("find_deep",
                 [](symbol_table_wrapper &t, std::optional<std::string> name) -> symbol_entry *
                 { return name ? t.table().find_deep(name->c_str()) : nullptr; });
    table.method("value",
                 [](symbol_table_wrapper &t, std::optional<std::string> name) -> u64
                 { return name ? t.table().value(name->c_str()) : 0; });
    table.method("set_value",
                 [](symbol_table_wrapper &t, std::optional<std::string> name, u64 value)
                 {
                     if (name)
                         t.table().set_value(name->c_str(), value);
                 });
    // The space is given here as a word and goes through space_of, so an unknown word reads the
    // logical program space; "read_memory" and "write_memory" take an address space object
    // instead.
    table.method("memory_value", [](symbol_table_wrapper &t, std::string name, std::string space, offs_t offset,
                                    int size, bool disable_se)
                 { return t.table().memory_value(name.c_str(), space_of(space), offset, size, disable_se); });
    table.method("set_memory_value", [](symbol_table_wrapper &t, std::string name, std::string space, offs_t offset,
                                        int size, u64 value, bool disable_se)
                 { t.table().set_memory_value(name.c_str(), space_of(space), offset, size, value, disable_se); });
    table.method("read_memory", [](symbol_table_wrapper &t, addr_space &space, offs_t address, int size, bool translate)
                 { return t.table().read_memory(space.space, address, size, translate); });
    table.method("write_memory",
                 [](symbol_table_wrapper &t, addr_space &space, offs_t address, u64 data, int size, bool translate)
                 { t.table().write_memory(space.space, address, data, size, translate); });
    lua::view_type<lua::tagged_view<symbol_entry>>::bind(L, "symbol_entries");
    lua::usertype<lua::tagged_view<symbol_entry>>(L).machine_owned();
    // What is copied for Lua is the small view holding the address of the table's entries, not the
    // entries themselves.
    table.property("entries", [](symbol_table_wrapper &t)
                   { return lua::copy<lua::tagged_view<symbol_entry>>{{&t.table().entries()}}; });
    // Empty for a table made from the machine or from a device alone.
    table.property("parent", [](symbol_table_wrapper &t) { return t.parent(); });

    lua::usertype<expression_wrapper> expression(L, "parsed_expression");
    expression.machine_owned();
    // Each form takes shared ownership of the table. Text given without a base is read with base
    // 16, so "10" stands for sixteen; the form without text leaves the parsing to a later "parse".
    expression.class_table(
        emu, [](symbol_table_wrapper &t) { return expression_wrapper(t.shared_from_this()); },
        [](symbol_table_wrapper &t, std::string_view text, int base)
        { return expression_wrapper(t.shared_from_this(), text, base); },
        [](symbol_table_wrapper &t, std::string_view text)
        { return expression_wrapper(t.shared_from_this(), text, 16); });
    expression.method("set_default_base",
                      [](expression_wrapper &e, int base) { e.expression().set_default_base(base); });
    expression.method("parse", [](expression_wrapper &e, std::string_view text) { e.expression().parse(text); });
    expression.method("execute", [](expression_wrapper &e) { return e.expression().execute(); });
    expression.property("is_empty", [](expression_wrapper &e) { return e.expression().is_empty(); });
    expression.property("original_string",
                        [](expression_wrapper &e) { return std::string(e.expression().original_string()); });
    expression.property(
        "symbols", [](expression_wrapper &e) { return e.table(); },
        [](lua_State *L, expression_wrapper &e, lua::object value)
        {
            // The value is checked by hand because the setter takes a raw Lua object: to_pointer
            // looks for a symbol_table_wrapper, and a null answer is raised as a Lua error before
            // the expression is touched.
            auto *const wanted = static_cast<symbol_table_wrapper *>(
                lua::to_pointer(L, value.index, lua::record_of<symbol_table_wrapper>(L)));
            if (!wanted)
                throw lua::error("symbols must be set to a symbol_table");
            // The raw pointer came from Lua, so shared ownership is recovered from the wrapper
            // itself; building a second shared_ptr from the pointer would delete the table twice.
            e.set_table(wanted->shared_from_this());
        });

    lua::usertype<symbol_entry> entry(L, "symbol_entry");
    entry.machine_owned();
    entry.property("name", [](symbol_entry &s) { return std::string(s.name()); });
    entry.property("format", [](symbol_entry &s) { return s.format(); });
    entry.property("is_function", [](symbol_entry &s) { return s.is_function(); });
    entry.property("is_lval", [](symbol_entry &s) { return s.is_lval(); });
    entry.property(
        "value", [](symbol_entry &s) { return s.value(); }, [](symbol_entry &s, u64 v) { s.set_value(v); });

    lua::usertype<debugger_manager> debugger(L, "debugger");
    debugger.machine_owned();
    debugger.method("command",
                    [](debugger_manager &d, std::string_view line) { d.console().execute_command(line, false); });
    debugger.property("consolelog", [](debugger_manager &d) { return wrap_textbuf{d.console().console_textbuf()}; });
    debugger.property("errorlog", [](debugger_manager &d) { return wrap_textbuf{d.console().errorlog_textbuf()}; });
    debugger.property(
        "visible_cpu", [](debugger_manager &d) { return d.console().visible_cpu(); },
        [](debugger_manager &d, device_t *cpu) { d.console().set_visible_cpu(cpu); });
    // Only the exact word "stop" stops the machine; any other text sets it running, not just
    // "run".
    debugger.property(
        "execution_state", [](debugger_manager &d) { return d.cpu().is_stopped() ? "stop" : "run"; },
        [](debugger_manager &d, std::string_view state)
        {
            if (state == "stop")
                d.cpu().set_execution_stopped();
            else
                d.cpu().set_execution_running();
        });

    lua::usertype<wrap_textbuf> buffer(L, "text_buffer");
    buffer.machine_owned();
    // With this field present, getmetatable returns the field's value in place of the real
    // metatable, and setmetatable refuses to replace it, so scripts cannot take the handlers off.
    buffer.meta("__metatable", [] {});
    // Assignments into a log are swallowed without an error, which keeps the logs read-only for
    // scripts.
    buffer.meta("__newindex", [](lua::object, lua::object, lua::object) {});
    buffer.meta("__index",
                [](lua_State *L, wrap_textbuf &b, lua::object key) -> char const *
                {
                    // Lua counts from 1 and sequence numbers from 0, so log[1] asks for sequence
                    // number 0.
                    lua_Integer const i = lua::integer_arg<lua_Integer>(L, key.index);
                    // The range is checked on the wide integer first; casting at once would let
                    // 4294967297 wrap round and fetch the first line.
                    if (!b.buffer || i < 1 || i > lua_Integer(std::numeric_limits<u32>::max()))
                        return nullptr;
                    return text_buffer_get_seqnum_line(*b.buffer, u32(i - 1));
                });
    buffer.meta("__len",
                [](wrap_textbuf &b) -> lua_Integer
                {
                    // Without a buffer the log reads as empty, in step with the nil that indexing
                    // gives.
                    if (!b.buffer)
                        return 0;
                    return lua_Integer(text_buffer_num_lines(*b.buffer)) +
                           text_buffer_line_index_to_seqnum(*b.buffer, 0) - 1;
                });

    lua::usertype<device_debug> dev(L, "device_debug");
    dev.machine_owned();
    // Anything but a number, including no argument at all, means a single step.
    dev.method("step", [](lua_State *L, device_debug &d, lua::object count)
               { d.single_step((count.type() == LUA_TNUMBER) ? lua::integer_arg<int>(L, count.index) : 1); });
    dev.method("go", [](device_debug &d, offs_t address) { d.go(address); });
    // A missing condition is passed as a null pointer but a missing action as an empty string. The
    // index returned is the handle that "bpclear" and "bpenable" take and the key used by
    // "bplist".
    dev.method(
        "bpset",
        [](device_debug &d, offs_t address, std::optional<std::string> condition, std::optional<std::string> action)
        {
            int const index =
                d.breakpoint_set(address, condition ? condition->c_str() : nullptr, action.value_or(std::string()));
            refresh_breakpoints(d);
            return index;
        });
    // With an index it answers whether that breakpoint existed and redraws only then; without one
    // it clears them all, redraws regardless and returns nothing.
    dev.method("bpclear", lua::overload(
                              [](device_debug &d, int index)
                              {
                                  bool const cleared = d.breakpoint_clear(index);
                                  if (cleared)
                                      refresh_breakpoints(d);
                                  return cleared;
                              },
                              [](device_debug &d)
                              {
                                  d.breakpoint_clear_all();
                                  refresh_breakpoints(d);
                              }));
    dev.method(
        "bpenable",
        point_enabler<&device_debug::breakpoint_enable, &device_debug::breakpoint_enable_all, &refresh_breakpoints>(
            true, "[LUA ERROR] must call bpenable with integer or nil\n"));
    dev.method(
        "bpdisable",
        point_enabler<&device_debug::breakpoint_enable, &device_debug::breakpoint_enable_all, &refresh_breakpoints>(
            false, "[LUA ERROR] must call bpenable with integer or nil\n"));
    dev.method("bplist",
               [](lua_State *L, device_debug &d)
               {
                   lua_newtable(L);
                   for (auto const &[address, bp] : d.breakpoint_list())
                   {
                       lua::push_ref(L, bp.get());
                       // The key is the breakpoint's own index, not its position, so cleared
                       // points leave gaps and scripts should walk the table with pairs.
                       lua_rawseti(L, -2, bp->index());
                   }
                   return lua::multi{1};
               });
    // The type word goes through access_of, which takes anything unknown as a read watch.
    dev.method("wpset",
               [](device_debug &d, addr_space &space, std::string type, offs_t address, offs_t length,
                  std::optional<std::string> condition, std::optional<std::string> action)
               {
                   int const index =
                       d.watchpoint_set(space.space, access_of(type), address, length,
                                        condition ? condition->c_str() : nullptr, action.value_or(std::string()));
                   refresh_watchpoints(d);
                   return index;
               });
    dev.method("wpclear", lua::overload(
                              [](device_debug &d, int index)
                              {
                                  bool const cleared = d.watchpoint_clear(index);
                                  if (cleared)
                                      refresh_watchpoints(d);
                                  return cleared;
                              },
                              [](device_debug &d)
                              {
                                  d.watchpoint_clear_all();
                                  refresh_watchpoints(d);
                              }));
    dev.method(
        "wpenable",
        point_enabler<&device_debug::watchpoint_enable, &device_debug::watchpoint_enable_all, &refresh_watchpoints>(
            true, "[LUA ERROR] must call wpenable with integer or nil"));
    dev.method(
        "wpdisable",
        point_enabler<&device_debug::watchpoint_enable, &device_debug::watchpoint_enable_all, &refresh_watchpoints>(
            false, "[LUA ERROR] must call wpenable with integer or nil"));
    dev.method("wplist",
               [](lua_State *L, device_debug &d, addr_space &space)
               {
                   lua_newtable(L);
                   // Watchpoints are grouped by address space number, so the space argument picks
                   // the group. A number outside the vector gives an empty table instead of an
                   // access past its end.
                   auto const &spaces = d.watchpoint_vector();
                   int const spacenum = space.space.spacenum();
                   if (spacenum >= 0 && std::size_t(spacenum) < spaces.size())
                       for (auto const &wp : spaces[spacenum])
                       {
                           lua::push_ref(L, wp.get());
                           lua_rawseti(L, -2, wp->index());
                       }
                   return lua::multi{1};
               });

    lua::usertype<debug_breakpoint> bp(L, "breakpoint");
    bp.machine_owned();
    bp.property("index", [](debug_breakpoint &b) { return b.index(); });
    bp.property(
        "enabled", [](debug_breakpoint &b) { return b.enabled(); },
        [](debug_breakpoint &b, bool enable)
        {
            // Writing the present value again is dropped early, which spares the views a redraw.
            if (b.enabled() == enable)
                return;
            // The switch goes through the processor's debug interface by index, the same path as
            // "bpenable"; a watchpoint is switched on the object itself further down.
            b.debug_interface()->breakpoint_enable(b.index(), enable);
            refresh_breakpoints(*b.debug_interface());
        });
    bp.property("address", [](debug_breakpoint &b) { return b.address(); });
    bp.property("condition", [](debug_breakpoint &b) { return std::string(b.condition()); });
    bp.property("action", [](debug_breakpoint &b) { return b.action(); });

    lua::usertype<debug_watchpoint> wp(L, "watchpoint");
    wp.machine_owned();
    wp.property("index", [](debug_watchpoint &w) { return w.index(); });
    wp.property(
        "enabled", [](debug_watchpoint &w) { return w.enabled(); },
        [](debug_watchpoint &w, bool enable)
        {
            if (w.enabled() == enable)
                return;
            w.setEnabled(enable);
            refresh_watchpoints(*w.debug_interface());
        });
    wp.property("type", [](debug_watchpoint &w) { return access_word(w.type()); });
    wp.property("address", [](debug_watchpoint &w) { return w.address(); });
    wp.property("length", [](debug_watchpoint &w) { return w.length(); });
    wp.property("condition", [](debug_watchpoint &w) { return std::string(w.condition()); });
    wp.property("action", [](debug_watchpoint &w) { return w.action(); });

    // The manager is fetched only once debug_enabled has answered true; otherwise a null pointer
    // goes out in its place.
    lua::usertype<running_machine>(L).property("debugger", [](running_machine &m)
                                               { return m.debug_enabled() ? &m.debugger() : nullptr; });
    // Nil with the debugger off or for a device without a debug interface.
    lua::usertype<device_t>(L).property("debug", [](device_t &d) { return d.debug(); });
}
