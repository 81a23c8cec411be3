/*
 * Gives Lua a module table for reading prompted lines, keeping a history and completing words,
 * built on libedit's readline interface. The first prompt on a terminal also records the
 * terminal's settings, which close_linenoise puts back at exit. Completion makes a round trip:
 * setcompletion stores a Lua function in the registry, libedit calls the generator during
 * readline, and that calls the function, which fills a table through addcompletion.
 */
#include "luamodules.h"

#include "osd/sdl/winentry.h"

#include <lua5.3/lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <termios.h>
#include <unistd.h>

#include <editline/readline.h>

namespace
{
std::mutex s_terminal_lock;
bool s_saved = false;
termios s_attributes;

// s_saved limits this to one capture, so a later prompt cannot overwrite the first settings with
// changed ones or register the exit handler twice. When standard input is not a terminal nothing
// is recorded, and the next prompt tries again.
void save_terminal() noexcept
{
    std::lock_guard<std::mutex> lock(s_terminal_lock);
    if (!s_saved && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &s_attributes) == 0)
    {
        s_saved = true;
        std::atexit([] { close_linenoise(); });
        // This hook takes no lock: the process may be ending while a thread holds s_terminal_lock,
        // and waiting for it would hang.
        set_console_terminate_hook([]() noexcept { tcsetattr(STDIN_FILENO, TCSANOW, &s_attributes); });
    }
}

// The completion function of the running prompt, on the state that set it.
lua_State *s_completion_state = nullptr;
int s_completion_ref = LUA_NOREF;

int ln_linenoise(lua_State *L)
{
    char const *const prompt = luaL_checkstring(L, 1);
    save_terminal();
    char *line = nullptr;
    if (isatty(STDIN_FILENO))
        line = readline(prompt);
    else
    {
        // Plain lines from a pipe or file.
        std::fputs(prompt, stdout);
        std::fflush(stdout);
        std::size_t capacity = 0;
        ssize_t const length = getline(&line, &capacity, stdin);
        if (length < 0)
        {
            // getline may have allocated the buffer even when it fails. The null set here makes
            // end of input return nil, as it does after readline.
            std::free(line);
            line = nullptr;
        }
        else if (length > 0 && line[length - 1] == '\n')
            line[length - 1] = '\0';
    }
    if (!line)
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, line);
    std::free(line);
    return 1;
}

int ln_historyadd(lua_State *L)
{
    add_history(luaL_checkstring(L, 1));
    lua_pushboolean(L, 1);
    return 1;
}

int ln_historysetmaxlen(lua_State *L)
{
    stifle_history(int(luaL_checkinteger(L, 1)));
    lua_pushboolean(L, 1);
    return 1;
}

int ln_result(lua_State *L, int error, char const *file)
{
    if (error == 0)
    {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", file, std::strerror(errno ? errno : EIO));
    return 2;
}

int ln_historysave(lua_State *L)
{
    char const *const file = luaL_checkstring(L, 1);
    return ln_result(L, write_history(file), file);
}

int ln_historyload(lua_State *L)
{
    char const *const file = luaL_checkstring(L, 1);
    return ln_result(L, read_history(file), file);
}

int ln_clearscreen(lua_State *)
{
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    return 0;
}

int ln_addcompletion(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    char const *const text = luaL_checkstring(L, 2);
    lua_pushstring(L, text);
    lua_rawseti(L, 1, lua_Integer(lua_rawlen(L, 1) + 1));
    return 0;
}

// libedit asks for the n-th completion of `text`; the Lua function fills a table once.
char *completion_generator(char const *text, int state)
{
    static std::size_t index;
    static int table_ref = LUA_NOREF;
    lua_State *const L = s_completion_state;
    if (!L || s_completion_ref == LUA_NOREF)
        return nullptr;
    if (state == 0)
    {
        // State 0 starts a new word, so the previous word's table is released. The new table stays
        // on the stack below the call, so luaL_ref can take it even after an error, with whatever
        // was added by then.
        luaL_unref(L, LUA_REGISTRYINDEX, table_ref);
        index = 0;
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, s_completion_ref);
        lua_pushvalue(L, -2);
        lua_pushstring(L, text);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK)
            lua_pop(L, 1);
        table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, table_ref);
    // Lua arrays start at 1, so the index rises before the read. The first empty slot gives null,
    // which ends the list; strings are duplicated because the library frees what it receives.
    lua_rawgeti(L, -1, lua_Integer(++index));
    char const *const s = lua_tostring(L, -1);
    char *const result = s ? strdup(s) : nullptr;
    lua_pop(L, 2);
    return result;
}

int ln_setcompletion(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    // A registry reference has meaning only in the state that made it, so the old one is released
    // through s_completion_state rather than L.
    if (s_completion_state)
        luaL_unref(s_completion_state, LUA_REGISTRYINDEX, s_completion_ref);
    lua_pushvalue(L, 1);
    s_completion_state = L;
    s_completion_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Forgets the function when its state closes.
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L,
                      [](lua_State *closing) -> int
                      {
                          if (s_completion_state == closing)
                          {
                              s_completion_state = nullptr;
                              s_completion_ref = LUA_NOREF;
                          }
                          return 0;
                      });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "linenoise.completion");
    rl_completion_entry_function = completion_generator;
    return 0;
}

luaL_Reg const functions[] = {
    {"linenoise", ln_linenoise},         {"historyadd", ln_historyadd},       {"historysetmaxlen", ln_historysetmaxlen},
    {"historysave", ln_historysave},     {"historyload", ln_historyload},     {"clearscreen", ln_clearscreen},
    {"setcompletion", ln_setcompletion}, {"addcompletion", ln_addcompletion}, {nullptr, nullptr},
};
} // namespace

int luaopen_linenoise(lua_State *L)
{
    luaL_newlib(L, functions);
    return 1;
}

void close_linenoise() noexcept
{
    std::lock_guard<std::mutex> lock(s_terminal_lock);
    if (s_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &s_attributes);
}
