// The modules the engine's states preload under their own names, beside lfs and zlib.
#ifndef ZELK_FRONTEND_LUAMODULES_H
#define ZELK_FRONTEND_LUAMODULES_H

struct lua_State;

// "linenoise": line editing over libedit's readline interface.
int luaopen_linenoise(lua_State *L);
// Restores the terminal's attributes saved before the first edit; harmless when none were.
void close_linenoise() noexcept;
// "lsqlite3": SQLite 3 databases and statements.
int luaopen_lsqlite3(lua_State *L);

#endif
