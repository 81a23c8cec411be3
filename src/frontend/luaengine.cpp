#include "luaengine.h"

#include "osdoutput.h"

#include <lua5.3/lauxlib.h>
#include <lua5.3/lua.h>
#include <lua5.3/lualib.h>

lua_engine::script::~script()
{
    luaL_unref(m_engine.m_lua, LUA_REGISTRYINDEX, m_ref);
}

lua_engine::lua_engine() : m_lua(luaL_newstate())
{
    if (!m_lua)
        throw std::bad_alloc();
    luaL_openlibs(m_lua);
}

lua_engine::~lua_engine()
{
    lua_close(m_lua);
}

lua_engine::load_result lua_engine::load_script(std::string const &filename)
{
    load_result result;
    int const status = luaL_loadfilex(m_lua, filename.c_str(), "bt");
    if (status == LUA_OK)
    {
        result.chunk = std::make_unique<script>(*this, luaL_ref(m_lua, LUA_REGISTRYINDEX));
        return result;
    }
    switch (status)
    {
    case LUA_ERRFILE:
        result.status = "file";
        break;
    case LUA_ERRSYNTAX:
        result.status = "syntax";
        break;
    case LUA_ERRMEM:
        result.status = "memory";
        break;
    default:
        result.status = "runtime";
        break;
    }
    char const *const message = lua_tostring(m_lua, -1);
    result.error = message ? message : "";
    lua_pop(m_lua, 1);
    return result;
}

void lua_engine::make_environment(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    // A table whose missing names come from the shared globals.
    lua_newtable(m_lua);
    lua_newtable(m_lua);
    lua_pushglobaltable(m_lua);
    lua_setfield(m_lua, -2, "__index");
    lua_setmetatable(m_lua, -2);
    // A main chunk's first upvalue is its environment.
    if (!lua_setupvalue(m_lua, -2, 1))
        lua_pop(m_lua, 1);
    lua_pop(m_lua, 1);
}

bool lua_engine::run(script &chunk)
{
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, chunk.ref());
    if (lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
    {
        char const *const message = lua_tostring(m_lua, -1);
        osd_printf_error("[LUA ERROR] %s\n", message ? message : "(error object is not a string)");
        lua_pop(m_lua, 1);
        return false;
    }
    return true;
}

bool lua_engine::run_string(std::string const &text, char const *name)
{
    if (luaL_loadbuffer(m_lua, text.data(), text.size(), name) != LUA_OK || lua_pcall(m_lua, 0, 0, 0) != LUA_OK)
    {
        char const *const message = lua_tostring(m_lua, -1);
        osd_printf_error("[LUA ERROR] %s\n", message ? message : "(error object is not a string)");
        lua_pop(m_lua, 1);
        return false;
    }
    return true;
}
