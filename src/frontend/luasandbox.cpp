/*
 * Stops Lua code that runs too long or allocates too much, through a count hook, wrappers around
 * slow library functions and the state's allocator. The outermost scope puts its sandbox in
 * s_active, resets the budget and installs the hook. Hook and wrappers then pay through charge,
 * and the first reason to stop stays in m_over until the next outermost scope. The allocator can
 * only refuse memory or raise flags in the account, which charge and overrun look at later. Memory
 * is limited only in states made by new_accounted_state, and the wrappers work only after
 * guard_libraries.
 */
#include "luasandbox.h"

#include "luatype.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lua
{

namespace
{

// Every block carries a header saying whether sandboxed code made it; 16 bytes keep the
// alignment malloc gives.
struct alignas(16) block_header
{
    bool sandboxed;
};
static_assert(sizeof(block_header) == 16);

// Lua only sees the address after the header, so the header is found one step back and realloc
// moves both together. The account counts the sizes Lua asks for, without the 16 header bytes.
void *accounted_alloc(void *ud, void *ptr, std::size_t osize, std::size_t nsize) noexcept
{
    auto &account = *static_cast<allocation_account *>(ud);
    block_header *const old = ptr ? static_cast<block_header *>(ptr) - 1 : nullptr;
    std::size_t const old_size = ptr ? osize : 0; // without a block, osize is the object's kind
    bool const sandboxed = old ? old->sandboxed : account.sandbox_running;
    if (nsize == 0)
    {
        if (old && sandboxed)
            account.sandbox_bytes -= old_size;
        std::free(old);
        return nullptr;
    }
    // Only growth asked for while sandboxed code runs can be refused: Lua expects shrinking to
    // succeed, and engine code resizing a script's block must not fail on the script's account.
    // With 127 MiB counted, growing a block by 2 MiB gives 129 and is refused; from 63 MiB it
    // gives 65, which is granted but flagged.
    if (sandboxed && account.sandbox_running && nsize > old_size)
    {
        std::size_t const total = account.sandbox_bytes + (nsize - old_size);
        if (total > sandbox_memory_hard_limit)
        {
            // Lua may collect garbage and retry after a null, and the retry can succeed;
            // sandbox_refused stays set all the same, so check_memory still ends the script.
            account.sandbox_over = account.sandbox_refused = true;
            return nullptr;
        }
        if (total > sandbox_memory_share)
            account.sandbox_over = true;
    }
    auto *const block = static_cast<block_header *>(std::realloc(old, sizeof(block_header) + nsize));
    if (!block)
        return nullptr;
    block->sandboxed = sandboxed;
    if (sandboxed)
        account.sandbox_bytes = account.sandbox_bytes - old_size + nsize;
    return block + 1;
}

int panic(lua_State *L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", error_text(L, -1).c_str());
    return 0;
}

layout_sandbox *s_active = nullptr;
// Instructions between two charges of the count hook.
constexpr int GRAIN = 1000;

void raise_text(lua_State *L, char const *text)
{
    lua_pushstring(L, text);
    lua_error(L);
}

void budget_hook(lua_State *L, lua_Debug *)
{
    // A coroutine of a script resumed by no budget has none to run on.
    char const *const why = s_active ? s_active->charge(L, GRAIN) : layout_sandbox::too_long;
    if (why)
    {
        // From now on every instruction fails, so a script that catches the error cannot go on.
        lua_sethook(L, &budget_hook, LUA_MASKCOUNT, 1);
        raise_text(L, why);
    }
}

// The worst case of a pattern's backtracking on a subject of n bytes: each repeated or
// back-referenced item can try every length, and an unanchored pattern every start.
double pattern_cost(std::size_t n, char const *p, std::size_t length)
{
    std::size_t i = 0;
    int repeats = 0;
    bool anchored = false;
    if (length && p[0] == '^')
    {
        anchored = true;
        ++i;
    }
    auto const skip_set = [&]
    {
        // p[i] is '['
        ++i;
        if (i < length && p[i] == '^')
            ++i;
        // A ']' right after the opening (or after '^') is a member of the set, not its end, and
        // '%' takes the next character with it, so "[]x]" and "[%]x]" are each one set.
        bool first = true;
        while (i < length && (first || p[i] != ']'))
        {
            first = false;
            i += (p[i] == '%') ? 2 : 1;
        }
        ++i;
    };
    while (i < length)
    {
        char const c = p[i];
        if (c == '(' || c == ')')
        {
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < length)
        {
            char const e = p[i + 1];
            if (e == 'b')
            {
                ++repeats;
                i += 4;
                continue;
            }
            if (e == 'f')
            {
                i += 2;
                if (i < length && p[i] == '[')
                    skip_set();
                continue;
            }
            if (e >= '0' && e <= '9')
            {
                ++repeats;
                i += 2;
                continue;
            }
            i += 2;
        }
        else if (c == '[')
            skip_set();
        else
            ++i;
        if (i < length && (p[i] == '*' || p[i] == '+' || p[i] == '-'))
        {
            ++repeats;
            ++i;
        }
        else if (i < length && p[i] == '?')
            ++i;
    }
    // For n = 99, "a*b" has one repeat and no anchor, giving 100^2 = 10000; "^a*b" gives 100 and
    // "^abc" gives 1. A '?' adds nothing to the exponent.
    return std::pow(double(n) + 1.0, double(repeats + (anchored ? 0 : 1)));
}

// Calls the wrapped original (upvalue 1) with the arguments as they stand.
int call_original(lua_State *L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Uses s_active unchecked, so callers test it first. The clamp is needed because pattern_cost can
// return values, even infinity, that do not fit a long long, and converting those is undefined.
void charge_or_raise(lua_State *L, double cost)
{
    long long const amount = (cost > 1e18) ? (long long)1e18 : (long long)cost;
    if (char const *const why = s_active->charge(L, amount))
        raise_text(L, why);
}

void charge_pattern(lua_State *L)
{
    std::size_t n = 0, length = 0;
    char const *const subject = lua_tolstring(L, 1, &n);
    char const *const pattern = lua_tolstring(L, 2, &length);
    if (subject && pattern)
        charge_or_raise(L, pattern_cost(n, pattern, length));
}

int guarded_pattern(lua_State *L)
{
    if (s_active)
        charge_pattern(L);
    return call_original(L);
}

// find's fourth argument asks for a plain search, which does not backtrack.
int guarded_find(lua_State *L)
{
    if (s_active && !lua_toboolean(L, 4))
        charge_pattern(L);
    return call_original(L);
}

int guarded_rep(lua_State *L)
{
    if (s_active)
    {
        int is_number = 0;
        lua_Integer const count = lua_tointegerx(L, 2, &is_number);
        std::size_t length = 0, separator = 0;
        char const *const text = lua_tolstring(L, 1, &length);
        if (lua_type(L, 3) == LUA_TSTRING)
            lua_tolstring(L, 3, &separator);
        if (text && is_number && count > 0)
        {
            // An empty piece repeated would loop without making anything.
            if (length + separator == 0)
            {
                lua_pushliteral(L, "");
                return 1;
            }
            // The hook cannot see the copying loop in C, so the repetitions are paid for
            // beforehand: ("ab"):rep(5000) costs 5000. The size of the result is left to the
            // allocator's limits.
            charge_or_raise(L, double(count));
        }
    }
    return call_original(L);
}

// insert, remove, move and sort loop in C over as many elements as they are given: each is charged.
lua_Integer length_of(lua_State *L, int index)
{
    return lua_istable(L, index) ? lua_Integer(lua_rawlen(L, index)) : 0;
}

void charge_elements(lua_State *L, lua_Integer first, lua_Integer last)
{
    // Computed in double because last - first can overflow lua_Integer for extreme arguments.
    // Inserting at 1 in a table of 500 costs 500; a position past the end costs nothing.
    if (last >= first)
        charge_or_raise(L, double(last) - double(first) + 1.0);
}

// An integer argument as the library reads it (a float with an integral value counts).
std::optional<lua_Integer> integer_at(lua_State *L, int index)
{
    int is_number = 0;
    lua_Integer const value = lua_tointegerx(L, index, &is_number);
    return is_number ? std::optional<lua_Integer>(value) : std::nullopt;
}

// With a position, insert and remove shift every element after it.
int guarded_insert(lua_State *L)
{
    if (s_active && lua_gettop(L) == 3)
        if (std::optional<lua_Integer> const position = integer_at(L, 2))
            charge_elements(L, *position, length_of(L, 1));
    return call_original(L);
}

int guarded_remove(lua_State *L)
{
    if (s_active)
        if (std::optional<lua_Integer> const position = integer_at(L, 2))
            charge_elements(L, *position, length_of(L, 1));
    return call_original(L);
}

int guarded_move(lua_State *L)
{
    if (s_active)
    {
        std::optional<lua_Integer> const first = integer_at(L, 2), last = integer_at(L, 3);
        if (first && last)
            charge_elements(L, *first, *last);
    }
    return call_original(L);
}

int guarded_sort(lua_State *L)
{
    if (s_active)
    {
        double const n = double(length_of(L, 1));
        // For 1022 elements this is 1022 * log2(1024) = 10220. Adding 2 keeps the logarithm
        // defined for an empty table, which costs 0.
        charge_or_raise(L, n * std::log2(n + 2.0));
    }
    return call_original(L);
}

} // namespace

// Lua keeps the account's address as the allocator's user data, so the account has to outlive the
// state, including the frees made by lua_close.
lua_State *new_accounted_state(allocation_account &account)
{
    lua_State *const L = lua_newstate(&accounted_alloc, &account);
    if (L)
        lua_atpanic(L, &panic);
    return L;
}

allocation_account *account_of(lua_State *L)
{
    void *ud = nullptr;
    return (lua_getallocf(L, &ud) == &accounted_alloc) ? static_cast<allocation_account *>(ud) : nullptr;
}

layout_sandbox *layout_sandbox::active() noexcept
{
    return s_active;
}

bool layout_sandbox::stopping() noexcept
{
    return s_active && (s_active->m_over || (s_active->m_account && s_active->m_account->sandbox_over));
}

void layout_sandbox::check_memory(lua_State *L) noexcept
{
    if (m_over || !m_account || !m_account->sandbox_over)
        return;
    // Past the share: what a full collection cannot free is live, the script's own or left by
    // scripts before it.
    m_account->sandbox_over = false;
    // The flag is cleared before collecting, so a finalizer that allocates too much can raise it
    // again. If 70 MiB were counted and 50 remain, the script goes on; if 66 remain, or an
    // allocation was refused, it stops.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (m_account->sandbox_refused || m_account->sandbox_bytes > sandbox_memory_share)
        m_over = no_memory;
}

char const *layout_sandbox::charge(lua_State *L, long long amount) noexcept
{
    check_memory(L);
    if (!m_over)
    {
        // Comparing with what is left keeps m_used from overflowing: with a limit of 1000000 and
        // 999500 used, a charge of 1000 exceeds the 500 left, so m_used becomes 1000001 and the
        // budget is over. A limit spent exactly is not yet over.
        m_used = (amount > m_limit - m_used) ? m_limit + 1 : m_used + amount;
        if (m_used > m_limit)
            m_over = too_long;
    }
    return m_over;
}

layout_sandbox::scope::scope(layout_sandbox &sandbox, lua_State *L, long long instructions) noexcept
    : m_sandbox(sandbox), m_L(L), m_account(sandbox.m_account ? sandbox.m_account : account_of(L)),
      m_outermost(!s_active)
{
    // A nested scope changes nothing, so even work done for another sandbox is paid by the one
    // entered first.
    if (!m_outermost)
        return;
    s_active = &sandbox;
    sandbox.m_used = 0;
    sandbox.m_limit = instructions;
    sandbox.m_over = nullptr;
    sandbox.m_account = m_account;
    if (m_account)
    {
        m_was_running = m_account->sandbox_running;
        m_account->sandbox_running = true;
        m_account->sandbox_over = m_account->sandbox_refused = false;
    }
    if ((m_hook = lua_gethook(L)))
    {
        m_mask = lua_gethookmask(L);
        m_count = lua_gethookcount(L);
    }
    lua_sethook(L, &budget_hook, LUA_MASKCOUNT, GRAIN);
}

// Leaves m_over as it is but clears the memory flags, which is why overrun has to be called while
// the scope still lives.
layout_sandbox::scope::~scope()
{
    if (!m_outermost)
        return;
    lua_sethook(m_L, m_hook, m_mask, m_count);
    if (m_account)
    {
        m_account->sandbox_running = m_was_running;
        m_account->sandbox_over = m_account->sandbox_refused = false;
    }
    s_active = nullptr;
}

char const *layout_sandbox::scope::overrun() noexcept
{
    if (!m_outermost)
        return nullptr;
    // The share may have been passed after the hook last counted, so memory is looked at once
    // more.
    m_sandbox.check_memory(m_L);
    if (m_sandbox.m_over == no_memory)
        m_sandbox.drop();
    return m_sandbox.m_over;
}

std::optional<std::string> layout_sandbox::run(lua_State *L, int index)
{
    int const top = lua_gettop(L);
    lua_pushvalue(L, index);
    char const *over = nullptr;
    protected_result result;
    {
        scope budget(*this, L, m_instructions);
        result = pcall(L, 0);
        over = budget.overrun();
    }
    std::optional<std::string> error;
    // A memory error can arrive without the budget noticing: when malloc itself fails, or when
    // this run is nested and overrun returns null.
    if (!over && result.status == LUA_ERRMEM)
    {
        drop();
        over = no_memory;
    }
    // The budget's reason wins over the call's status, so a script that caught the error and
    // returned normally is still reported as stopped.
    if (over)
        error = over;
    else if (!result.valid())
    {
        // error_text reads strings and numbers only: no metamethod of the script's runs here.
        error = error_text(L, -1);
        if (error->empty())
            error = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    }
    lua_settop(L, top);
    return error;
}

void layout_sandbox::adopt(std::shared_ptr<reference> const &function)
{
    // The size test holds only for powers of two: 16 & 15 is 0, 17 & 16 is not. Expired entries
    // are thus looked for at 16, 32, 64 and so on, not on each call.
    if (m_functions.size() >= 16 && !(m_functions.size() & (m_functions.size() - 1)))
        std::erase_if(m_functions, [](std::weak_ptr<reference> const &f) { return f.expired(); });
    m_functions.push_back(function);
}

void layout_sandbox::drop() noexcept
{
    // The functions go at once, and with them what the script holds on to.
    m_dropped = true;
    for (std::weak_ptr<reference> const &f : m_functions)
        if (std::shared_ptr<reference> const function = f.lock())
            function->reset();
    m_functions.clear();
}

void layout_sandbox::watch(lua_State *thread)
{
    lua_sethook(thread, &budget_hook, LUA_MASKCOUNT, GRAIN);
}

void layout_sandbox::guard_libraries(lua_State *L)
{
    struct guard
    {
        char const *library;
        char const *name;
        lua_CFunction function;
    };
    static guard const guards[] = {{"string", "rep", &guarded_rep},       {"string", "find", &guarded_find},
                                   {"string", "match", &guarded_pattern}, {"string", "gmatch", &guarded_pattern},
                                   {"string", "gsub", &guarded_pattern},  {"table", "insert", &guarded_insert},
                                   {"table", "remove", &guarded_remove},  {"table", "move", &guarded_move},
                                   {"table", "sort", &guarded_sort}};
    for (guard const &g : guards)
    {
        lua_getglobal(L, g.library);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, g.name);
            // The comparison lets this run again on the same state: a function already wrapped is
            // left alone, not wrapped and charged twice.
            if (lua_isfunction(L, -1) && lua_tocfunction(L, -1) != g.function)
            {
                // The original on top of the stack becomes upvalue 1, where call_original looks
                // for it.
                lua_pushcclosure(L, g.function, 1);
                lua_setfield(L, -2, g.name);
            }
            else
                lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

} // namespace lua
