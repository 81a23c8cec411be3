// The limits the Lua fuzz targets run scripts under: an allocator that refuses to grow a state
// past a budget, and an instruction-count hook with a deadline that ends runaway loops.
#ifndef ZELK_FUZZ_FUZZLUA_H
#define ZELK_FUZZ_FUZZLUA_H

#include <lua5.3/lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace zelk::fuzz
{

struct limited_allocator
{
    static constexpr std::size_t memory_limit = 64 << 20;

    lua_Alloc inner = nullptr;
    void *inner_ud = nullptr;
    std::size_t used = 0;

    // Counts from the state's own blocks, which are freed too: the count never goes below zero.
    void install(lua_State *L)
    {
        inner = lua_getallocf(L, &inner_ud);
        used = std::size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + std::size_t(lua_gc(L, LUA_GCCOUNTB, 0));
        lua_setallocf(L, &allocate, this);
    }

    static void *allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
    {
        auto *const a = static_cast<limited_allocator *>(ud);
        std::size_t const old = ptr ? osize : 0;
        std::size_t const rest = a->used > old ? a->used - old : 0;
        if (nsize > old && rest + nsize > memory_limit)
            return nullptr;
        void *const result = a->inner(a->inner_ud, ptr, osize, nsize);
        if (result || nsize == 0)
            a->used = rest + nsize;
        return result;
    }
};

// What a run may still spend: hook calls left and a deadline, for work done inside library
// functions (string.rep of a megabyte costs one instruction). Once spent, every later hook call
// raises again, so a script that catches the error cannot go on.
struct run_budget
{
    static constexpr int hook_step = 1000;

    int steps = 0;
    std::chrono::steady_clock::time_point deadline;

    static run_budget &current()
    {
        static run_budget budget;
        return budget;
    }
};

inline void count_hook(lua_State *L, lua_Debug *)
{
    run_budget &budget = run_budget::current();
    if (--budget.steps <= 0 || std::chrono::steady_clock::now() > budget.deadline)
    {
        budget.steps = 0;
        luaL_error(L, "instruction limit");
    }
}

// Takes the host's files, processes and binary modules away from scripts: the line editor
// reads the terminal and saves its history, SQLite opens and attaches database files, and the
// registry holds the class tables of files and threads.
inline void restrict_host(lua_State *L)
{
    luaL_dostring(L, "os = nil io = nil dofile = nil loadfile = nil package.loadlib = nil "
                     "package.preload.lfs = nil package.preload.linenoise = nil package.preload.lsqlite3 = nil "
                     "package.searchers = { package.searchers[1] } debug.getregistry = nil "
                     "emu.file = nil emu.thread = nil");
}

// What a script leaves behind that would pile up over a run: globals it made or replaced (set
// back to those saved at the start) and the engine's callback lists (registry fields "LUA_ON_..."),
// whose functions would otherwise all run after every later input.
class fresh_globals
{
public:
    void save(lua_State *L)
    {
        lua_newtable(L);
        copy_table(L, lua_absindex(L, -1));
        m_saved = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    void restore(lua_State *L)
    {
        int const top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_saved);
        int const saved = lua_gettop(L);
        lua_pushglobaltable(L);
        int const globals = lua_gettop(L);
        lua_pushnil(L);
        lua_setmetatable(L, globals);
        // Clearing a field during a traversal is allowed; adding one is not, so that comes after.
        lua_pushnil(L);
        while (lua_next(L, globals))
        {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            if (lua_rawget(L, saved) == LUA_TNIL)
            {
                lua_pushvalue(L, -2);
                lua_pushnil(L);
                lua_rawset(L, globals);
            }
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        while (lua_next(L, saved))
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, globals);
        }
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX))
        {
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING && std::string_view(lua_tostring(L, -1)).starts_with("LUA_ON_"))
            {
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, LUA_REGISTRYINDEX);
            }
        }
        lua_settop(L, top);
    }

private:
    // Copies the globals into the table at `into`.
    static void copy_table(lua_State *L, int into)
    {
        lua_pushglobaltable(L);
        lua_pushnil(L);
        while (lua_next(L, -2))
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, into);
        }
        lua_pop(L, 1);
    }

    int m_saved = LUA_NOREF;
};

// Runs with about `count` instructions and a second of time to spend, and clears the hook after.
template <typename F> void with_instruction_limit(lua_State *L, int count, F &&run)
{
    run_budget::current() = {std::max(1, count / run_budget::hook_step),
                             std::chrono::steady_clock::now() + std::chrono::seconds(1)};
    lua_sethook(L, &count_hook, LUA_MASKCOUNT, run_budget::hook_step);
    run();
    lua_sethook(L, nullptr, 0, 0);
}

} // namespace zelk::fuzz

#endif
