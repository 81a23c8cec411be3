// "lsqlite3": databases and prepared statements over SQLite 3. Values always travel as bound
// parameters, never pasted into SQL text; handles close when collected.
#include "luamodules.h"

#include <lua5.3/lua.hpp>

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace
{
char const db_type[] = "sqlite3 database";
char const stmt_type[] = "sqlite3 statement";

// A null db marks a closed database: the userdata can stay reachable from Lua after close, so the
// pointer is tested before use.
struct db_handle
{
    sqlite3 *db;
};
struct stmt_handle
{
    sqlite3_stmt *stmt;
    int db_ref; // keeps the database alive while the statement lives
    lua_State *owner;
};

sqlite3 *check_db(lua_State *L, int index)
{
    auto *const h = static_cast<db_handle *>(luaL_checkudata(L, index, db_type));
    if (!h->db)
        luaL_error(L, "attempt to use closed sqlite database");
    return h->db;
}

stmt_handle *check_stmt(lua_State *L, int index)
{
    auto *const h = static_cast<stmt_handle *>(luaL_checkudata(L, index, stmt_type));
    if (!h->stmt)
        luaL_error(L, "attempt to use closed sqlite statement");
    return h;
}

// Pushes exactly one value whatever the type, which callers count on for their stack positions.
// NULL becomes nil, so it leaves a hole in a list and no key in a named table.
void push_column(lua_State *L, sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column))
    {
    case SQLITE_INTEGER:
        lua_pushinteger(L, sqlite3_column_int64(stmt, column));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_column_double(stmt, column));
        break;
    case SQLITE_TEXT:
        lua_pushlstring(L, reinterpret_cast<char const *>(sqlite3_column_text(stmt, column)),
                        sqlite3_column_bytes(stmt, column));
        break;
    case SQLITE_BLOB:
    {
        void const *const data = sqlite3_column_blob(stmt, column);
        // SQLite returns a null pointer for a blob of length zero; it becomes an empty string,
        // distinct from the nil that stands for NULL.
        lua_pushlstring(L, data ? static_cast<char const *>(data) : "", sqlite3_column_bytes(stmt, column));
        break;
    }
    default:
        lua_pushnil(L);
        break;
    }
}

// Returns SQLite's code and raises only for types it has no case for, such as tables. Booleans are
// stored as 0 or 1, and a Lua string is bound as text even if it holds binary data.
int bind_one(lua_State *L, sqlite3_stmt *stmt, int param, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNONE:
    case LUA_TNIL:
        return sqlite3_bind_null(stmt, param);
    case LUA_TBOOLEAN:
        return sqlite3_bind_int(stmt, param, lua_toboolean(L, index));
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return sqlite3_bind_int64(stmt, param, lua_tointeger(L, index));
        return sqlite3_bind_double(stmt, param, lua_tonumber(L, index));
    case LUA_TSTRING:
    {
        std::size_t length = 0;
        char const *const s = lua_tolstring(L, index, &length);
        // SQLITE_TRANSIENT makes SQLite copy the string, which Lua may free once it leaves the
        // stack, as it does in st_bind_names. The explicit length keeps embedded zero bytes.
        return sqlite3_bind_text64(stmt, param, s, length, SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        return luaL_error(L, "incorrect type %s to bind", luaL_typename(L, index));
    }
}

// Statement methods.
int st_bind(lua_State *L)
{
    stmt_handle *const h = check_stmt(L, 1);
    int const n = int(luaL_checkinteger(L, 2));
    if (n < 1 || n > sqlite3_bind_parameter_count(h->stmt))
        return luaL_argerror(L, 2, "index out of range");
    lua_pushinteger(L, bind_one(L, h->stmt, n, 3));
    return 1;
}

int st_bind_values(lua_State *L)
{
    stmt_handle *const h = check_stmt(L, 1);
    int const count = lua_gettop(L) - 1;
    // The count comes from the stack, so trailing nils count as given: for two parameters,
    // bind_values(1, nil) passes and bind_values(1) raises.
    if (count != sqlite3_bind_parameter_count(h->stmt))
        return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", count,
                          sqlite3_bind_parameter_count(h->stmt));
    for (int i = 1; i <= count; ++i)
    {
        int const rc = bind_one(L, h->stmt, i, i + 1);
        if (rc != SQLITE_OK)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

int st_bind_names(lua_State *L)
{
    stmt_handle *const h = check_stmt(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    int const count = sqlite3_bind_parameter_count(h->stmt);
    for (int i = 1; i <= count; ++i)
    {
        char const *name = sqlite3_bind_parameter_name(h->stmt, i);
        // Named parameters are looked up without their prefix: ":id" reads t.id. A plain "?" has
        // no name and "?5" starts with '?', so both are read by position, the latter from t[5].
        if (name && (*name == ':' || *name == '$' || *name == '@'))
            lua_getfield(L, 2, name + 1);
        else
            lua_rawgeti(L, 2, i);
        int const rc = bind_one(L, h->stmt, i, -1);
        lua_pop(L, 1);
        if (rc != SQLITE_OK)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

int st_step(lua_State *L)
{
    lua_pushinteger(L, sqlite3_step(check_stmt(L, 1)->stmt));
    return 1;
}

int st_get_values(lua_State *L)
{
    sqlite3_stmt *const stmt = check_stmt(L, 1)->stmt;
    // sqlite3_data_count is 0 when no row is current, as before the first step or after DONE, so
    // the table then comes out empty.
    int const columns = sqlite3_data_count(stmt);
    lua_createtable(L, columns, 0);
    for (int c = 0; c < columns; ++c)
    {
        push_column(L, stmt, c);
        lua_rawseti(L, -2, c + 1);
    }
    return 1;
}

int st_get_named_values(lua_State *L)
{
    sqlite3_stmt *const stmt = check_stmt(L, 1)->stmt;
    int const columns = sqlite3_data_count(stmt);
    lua_createtable(L, 0, columns);
    for (int c = 0; c < columns; ++c)
    {
        push_column(L, stmt, c);
        // Columns sharing a name collapse into one key and the last one decides; aliases in the
        // SQL keep them apart.
        lua_setfield(L, -2, sqlite3_column_name(stmt, c));
    }
    return 1;
}

int st_reset(lua_State *L)
{
    lua_pushinteger(L, sqlite3_reset(check_stmt(L, 1)->stmt));
    return 1;
}

// Accepts a closed statement and returns OK for it, so finalizing twice does nothing the second
// time. Otherwise the code reports the failure of the latest step, if it failed, and the statement
// is gone either way. Dropping the reference lets the database be collected.
int st_finalize(lua_State *L)
{
    auto *const h = static_cast<stmt_handle *>(luaL_checkudata(L, 1, stmt_type));
    int rc = SQLITE_OK;
    if (h->stmt)
    {
        rc = sqlite3_finalize(h->stmt);
        h->stmt = nullptr;
        luaL_unref(L, LUA_REGISTRYINDEX, h->db_ref);
        h->db_ref = LUA_NOREF;
    }
    lua_pushinteger(L, rc);
    return 1;
}

// Row iterators: the statement is the upvalue; kind 0 named table, 1 list, 2 unpacked values.
int row_step(lua_State *L)
{
    auto *const h = static_cast<stmt_handle *>(lua_touserdata(L, lua_upvalueindex(1)));
    int const kind = int(lua_tointeger(L, lua_upvalueindex(2)));
    // The statement may have been finalized during the loop, or by the DONE branch below;
    // returning nothing ends the loop.
    if (!h->stmt)
        return 0;
    int const rc = sqlite3_step(h->stmt);
    if (rc == SQLITE_DONE)
    {
        // Upvalue 3 is true for statements that db_rows_kind made just for this loop, which are
        // finalized at the end. One the script prepared is reset instead, so that it can run again
        // with its bindings kept.
        if (lua_toboolean(L, lua_upvalueindex(3)))
        {
            // st_finalize takes its statement from index 1, so the loop's own arguments are
            // cleared away first.
            lua_settop(L, 0);
            lua_pushvalue(L, lua_upvalueindex(1));
            st_finalize(L);
        }
        else
            sqlite3_reset(h->stmt);
        return 0;
    }
    if (rc != SQLITE_ROW)
        return luaL_error(L, "%s", sqlite3_errmsg(sqlite3_db_handle(h->stmt)));
    int const columns = sqlite3_data_count(h->stmt);
    if (kind == 2)
    {
        // Unpacked values go straight onto the stack, where a C function is guaranteed only 20
        // free slots; a wide row needs more.
        luaL_checkstack(L, columns, "too many columns");
        for (int c = 0; c < columns; ++c)
            push_column(L, h->stmt, c);
        return columns;
    }
    lua_createtable(L, kind == 1 ? columns : 0, kind == 0 ? columns : 0);
    for (int c = 0; c < columns; ++c)
    {
        push_column(L, h->stmt, c);
        if (kind == 0)
            lua_setfield(L, -2, sqlite3_column_name(h->stmt, c));
        else
            lua_rawseti(L, -2, c + 1);
    }
    return 1;
}

// Returns the iterator and the statement, which a generic for passes back as an argument that
// row_step ignores. The closure holds the statement as upvalue 1, so it cannot be collected while
// the loop runs. stmt_index has to be absolute, as values are pushed before its second use.
int push_rows(lua_State *L, int stmt_index, int kind, bool finalize)
{
    lua_pushvalue(L, stmt_index);
    lua_pushinteger(L, kind);
    lua_pushboolean(L, finalize);
    lua_pushcclosure(L, row_step, 3);
    lua_pushvalue(L, stmt_index);
    return 2;
}

int st_nrows(lua_State *L)
{
    // The comma runs the check first, for its error alone: a closed statement is reported when the
    // loop is set up, not taken for an empty result.
    return check_stmt(L, 1), push_rows(L, 1, 0, false);
}
int st_rows(lua_State *L)
{
    return check_stmt(L, 1), push_rows(L, 1, 1, false);
}
int st_urows(lua_State *L)
{
    return check_stmt(L, 1), push_rows(L, 1, 2, false);
}

int st_gc(lua_State *L)
{
    auto *const h = static_cast<stmt_handle *>(lua_touserdata(L, 1));
    if (h->stmt)
    {
        sqlite3_finalize(h->stmt);
        h->stmt = nullptr;
        luaL_unref(L, LUA_REGISTRYINDEX, h->db_ref);
    }
    return 0;
}

// Leaves the statement on the stack, or returns false with nil, code and message pushed.
bool prepare(lua_State *L, int db_index, char const *sql, std::size_t length)
{
    sqlite3 *const db = check_db(L, db_index);
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement is compiled, as no tail pointer is asked for: in "SELECT 1; SELECT
    // 2" the second is ignored.
    int const rc = sqlite3_prepare_v2(db, sql, int(length), &stmt, nullptr);
    if (rc != SQLITE_OK)
    {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        lua_pushstring(L, sqlite3_errmsg(db));
        return false;
    }
    auto *const h = static_cast<stmt_handle *>(lua_newuserdata(L, sizeof(stmt_handle)));
    h->stmt = stmt;
    h->owner = L;
    lua_pushvalue(L, db_index);
    h->db_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // The metatable comes last: until then no __gc can run on a handle whose fields are not filled
    // in.
    luaL_setmetatable(L, stmt_type);
    return true;
}

// Database methods.
int db_prepare(lua_State *L)
{
    std::size_t length = 0;
    char const *const sql = luaL_checklstring(L, 2, &length);
    return prepare(L, 1, sql, length) ? 1 : 2;
}

int db_exec(lua_State *L)
{
    sqlite3 *const db = check_db(L, 1);
    char const *const sql = luaL_checkstring(L, 2);
    bool const callback = !lua_isnoneornil(L, 3);
    if (callback)
        luaL_checktype(L, 3, LUA_TFUNCTION);
    // Each statement of the text in turn; the callback gets (udata, columns, values, names).
    char const *tail = sql;
    while (*tail)
    {
        sqlite3_stmt *stmt = nullptr;
        char const *next = nullptr;
        int rc = sqlite3_prepare_v2(db, tail, -1, &stmt, &next);
        if (rc != SQLITE_OK)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
        tail = next;
        // A piece holding only spaces or a comment yields no statement. tail has already moved on,
        // or this would loop forever.
        if (!stmt)
            continue;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        {
            if (!callback)
                continue;
            int const columns = sqlite3_data_count(stmt);
            lua_pushvalue(L, 3);
            lua_pushvalue(L, 4);
            lua_pushinteger(L, columns);
            lua_createtable(L, columns, 0);
            lua_createtable(L, columns, 0);
            for (int c = 0; c < columns; ++c)
            {
                push_column(L, stmt, c);
                // lua_tostring converts the value in place, so 42 reaches the callback as "42";
                // NULL stays nil.
                if (lua_isinteger(L, -1) || lua_type(L, -1) == LUA_TNUMBER)
                    lua_tostring(L, -1);
                lua_rawseti(L, -3, c + 1);
                lua_pushstring(L, sqlite3_column_name(stmt, c));
                lua_rawseti(L, -2, c + 1);
            }
            // The call is protected so that the statement is finalized before the callback's error
            // is passed on.
            if (lua_pcall(L, 4, 1, 0) != LUA_OK)
            {
                sqlite3_finalize(stmt);
                return lua_error(L);
            }
            // Only a result that converts to a non-zero integer stops the run: nil, 0 and true all
            // read as 0 and go on.
            bool const abort = lua_tointeger(L, -1) != 0;
            lua_pop(L, 1);
            if (abort)
            {
                sqlite3_finalize(stmt);
                lua_pushinteger(L, SQLITE_ABORT);
                return 1;
            }
        }
        sqlite3_finalize(stmt);
        // Anything but DONE means this statement failed; the ones before it have already run, and
        // the ones after it are not reached.
        if (rc != SQLITE_DONE)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

int db_rows_kind(lua_State *L, int kind)
{
    std::size_t length = 0;
    char const *const sql = luaL_checklstring(L, 2, &length);
    if (!prepare(L, 1, sql, length))
    {
        lua_pop(L, 1);
        return lua_error(L);
    }
    return push_rows(L, lua_gettop(L), kind, true);
}

int db_nrows(lua_State *L)
{
    return db_rows_kind(L, 0);
}
int db_rows(lua_State *L)
{
    return db_rows_kind(L, 1);
}
int db_urows(lua_State *L)
{
    return db_rows_kind(L, 2);
}

int db_errcode(lua_State *L)
{
    lua_pushinteger(L, sqlite3_errcode(check_db(L, 1)));
    return 1;
}

int db_errmsg(lua_State *L)
{
    lua_pushstring(L, sqlite3_errmsg(check_db(L, 1)));
    return 1;
}

int db_changes(lua_State *L)
{
    lua_pushinteger(L, sqlite3_changes64(check_db(L, 1)));
    return 1;
}

int db_last_insert_rowid(lua_State *L)
{
    lua_pushinteger(L, sqlite3_last_insert_rowid(check_db(L, 1)));
    return 1;
}

int db_close(lua_State *L)
{
    auto *const h = static_cast<db_handle *>(luaL_checkudata(L, 1, db_type));
    int rc = SQLITE_OK;
    if (h->db)
    {
        // sqlite3_close_v2 succeeds with statements still open: SQLite then keeps the connection
        // until the last one is finalized, so those statements go on working. The null keeps db_gc
        // from closing it again.
        rc = sqlite3_close_v2(h->db);
        h->db = nullptr;
    }
    lua_pushinteger(L, rc);
    return 1;
}

int db_gc(lua_State *L)
{
    auto *const h = static_cast<db_handle *>(lua_touserdata(L, 1));
    if (h->db)
    {
        sqlite3_close_v2(h->db);
        h->db = nullptr;
    }
    return 0;
}

int open_db(lua_State *L, char const *file)
{
    sqlite3 *db = nullptr;
    int const rc = sqlite3_open(file, &db);
    if (rc != SQLITE_OK)
    {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        // After most failures SQLite still gives a handle, which holds the message and has to be
        // closed. lua_pushstring copies the message before sqlite3_close frees it. A null handle,
        // from lack of memory, falls back to the code's general text, and closing it does nothing.
        lua_pushstring(L, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return 3;
    }
    auto *const h = static_cast<db_handle *>(lua_newuserdata(L, sizeof(db_handle)));
    h->db = db;
    luaL_setmetatable(L, db_type);
    return 1;
}

int l_open(lua_State *L)
{
    return open_db(L, luaL_checkstring(L, 1));
}
int l_open_memory(lua_State *L)
{
    return open_db(L, ":memory:");
}
int l_version(lua_State *L)
{
    lua_pushstring(L, sqlite3_libversion());
    return 1;
}

luaL_Reg const db_methods[] = {
    {"exec", db_exec},     {"prepare", db_prepare}, {"nrows", db_nrows},
    {"rows", db_rows},     {"urows", db_urows},     {"errcode", db_errcode},
    {"errmsg", db_errmsg}, {"changes", db_changes}, {"last_insert_rowid", db_last_insert_rowid},
    {"close", db_close},   {nullptr, nullptr},
};
luaL_Reg const stmt_methods[] = {
    {"bind", st_bind},
    {"bind_values", st_bind_values},
    {"bind_names", st_bind_names},
    {"step", st_step},
    {"get_values", st_get_values},
    {"get_named_values", st_get_named_values},
    {"nrows", st_nrows},
    {"rows", st_rows},
    {"urows", st_urows},
    {"reset", st_reset},
    {"finalize", st_finalize},
    {nullptr, nullptr},
};

void make_metatable(lua_State *L, char const *name, luaL_Reg const *methods, lua_CFunction gc)
{
    // If the name is registered already, the existing metatable is fetched and filled again, so
    // loading twice works. The methods sit in their own __index table, which keeps __gc from being
    // found as a method.
    luaL_newmetatable(L, name);
    lua_newtable(L);
    luaL_setfuncs(L, methods, 0);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, gc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
}

struct constant
{
    char const *name;
    int value;
};
// Scripts compare these with the codes returned by step, exec and the bind methods; exec returns
// ABORT when its callback asks to stop.
constant const constants[] = {
    {"OK", SQLITE_OK},
    {"ERROR", SQLITE_ERROR},
    {"INTERNAL", SQLITE_INTERNAL},
    {"PERM", SQLITE_PERM},
    {"ABORT", SQLITE_ABORT},
    {"BUSY", SQLITE_BUSY},
    {"LOCKED", SQLITE_LOCKED},
    {"NOMEM", SQLITE_NOMEM},
    {"READONLY", SQLITE_READONLY},
    {"INTERRUPT", SQLITE_INTERRUPT},
    {"IOERR", SQLITE_IOERR},
    {"CORRUPT", SQLITE_CORRUPT},
    {"NOTFOUND", SQLITE_NOTFOUND},
    {"FULL", SQLITE_FULL},
    {"CANTOPEN", SQLITE_CANTOPEN},
    {"PROTOCOL", SQLITE_PROTOCOL},
    {"EMPTY", SQLITE_EMPTY},
    {"SCHEMA", SQLITE_SCHEMA},
    {"TOOBIG", SQLITE_TOOBIG},
    {"CONSTRAINT", SQLITE_CONSTRAINT},
    {"MISMATCH", SQLITE_MISMATCH},
    {"MISUSE", SQLITE_MISUSE},
    {"NOLFS", SQLITE_NOLFS},
    {"FORMAT", SQLITE_FORMAT},
    {"RANGE", SQLITE_RANGE},
    {"NOTADB", SQLITE_NOTADB},
    {"ROW", SQLITE_ROW},
    {"DONE", SQLITE_DONE},
};
} // namespace

// The metatables have to exist before a script can open a database, since luaL_setmetatable looks
// them up by name. The module table is left on top of the stack as the one result.
int luaopen_lsqlite3(lua_State *L)
{
    make_metatable(L, db_type, db_methods, db_gc);
    make_metatable(L, stmt_type, stmt_methods, st_gc);
    lua_newtable(L);
    lua_pushcfunction(L, l_open);
    lua_setfield(L, -2, "open");
    lua_pushcfunction(L, l_open_memory);
    lua_setfield(L, -2, "open_memory");
    lua_pushcfunction(L, l_version);
    lua_setfield(L, -2, "version");
    for (constant const &c : constants)
    {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    return 1;
}
