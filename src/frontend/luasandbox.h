// Limits for layout scripts, which come with downloaded artwork: an instruction budget shared by
// the script's top level, the coroutines it creates and every callback it registers, and a share
// of the engine state's memory. The engine's state allocates through an allocator that keeps the
// sandboxed part of its memory apart.
#ifndef ZELK_FRONTEND_LUASANDBOX_H
#define ZELK_FRONTEND_LUASANDBOX_H

#include <lua5.3/lua.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lua
{

class reference;

// The memory of one state, the part allocated while sandboxed code ran counted apart (a block
// stays counted as what it was made as until it is freed).
struct allocation_account
{
    std::size_t sandbox_bytes = 0;
    bool sandbox_running = false;
    bool sandbox_over = false;    // the share was passed while sandboxed code ran
    bool sandbox_refused = false; // an allocation past the hard limit was refused
};

// Past the share, the running script is stopped at its next instruction count; past the hard
// limit, its allocations fail at once.
inline constexpr std::size_t sandbox_memory_share = std::size_t(64) << 20;
inline constexpr std::size_t sandbox_memory_hard_limit = std::size_t(128) << 20;

// A state allocating through the account, with a panic handler; null when none can be made.
lua_State *new_accounted_state(allocation_account &account);
// The state's account, null for a state that has none.
allocation_account *account_of(lua_State *L);

class layout_sandbox : public std::enable_shared_from_this<layout_sandbox>
{
public:
    static constexpr char too_long[] = "layout script ran too long";
    static constexpr char no_memory[] = "not enough memory";

    // Instructions for the top level, and for each call of a callback.
    layout_sandbox(long long instructions, long long callback_instructions) noexcept
        : m_instructions(instructions), m_callback_instructions(callback_instructions)
    {
    }

    // Calls the value at the index with no arguments under the top-level budget: nothing, or the
    // error as text (never running code of the script to make it).
    std::optional<std::string> run(lua_State *L, int index);
    // Counts a coroutine's instructions against the budget that runs it.
    static void watch(lua_State *thread);
    // Wraps the library functions whose C side can run long (string.rep, the pattern functions,
    // and table.insert, remove, move and sort) so that under a sandbox their work is charged to
    // the budget, which stops the script when it cannot pay for it.
    static void guard_libraries(lua_State *L);

    // The sandbox whose code runs now; callbacks registered meanwhile belong to it.
    static layout_sandbox *active() noexcept;
    // The running budget has been spent: calls nested in it give up at once.
    static bool stopping() noexcept;
    // The memory share was passed: every callback of the script is dropped.
    bool dropped() const noexcept { return m_dropped; }
    long long callback_instructions() const noexcept { return m_callback_instructions; }
    // A callback's function, released with the others when the script is dropped.
    void adopt(std::shared_ptr<reference> const &function);

    // A budget for one call on a state: the outermost scope sets the count hook and charges the
    // memory to the sandbox; a nested one runs under the budget already running.
    class scope
    {
    public:
        scope(layout_sandbox &sandbox, lua_State *L, long long instructions) noexcept;
        ~scope();
        scope(scope const &) = delete;
        scope &operator=(scope const &) = delete;
        // Why the budget stopped the call (too_long or no_memory), null when it did not or when
        // the call ran under an outer budget. A memory stop drops the whole script.
        char const *overrun() noexcept;

    private:
        layout_sandbox &m_sandbox;
        lua_State *m_L;
        allocation_account *m_account;
        bool m_outermost;
        bool m_was_running = false;
        lua_Hook m_hook = nullptr;
        int m_mask = 0;
        int m_count = 0;
    };

    // Charges work done outside the instructions; the reason to stop, or null.
    char const *charge(lua_State *L, long long amount) noexcept;

private:
    long long m_instructions;
    long long m_callback_instructions;
    long long m_used = 0;
    long long m_limit = 0;
    allocation_account *m_account = nullptr;
    char const *m_over = nullptr;
    bool m_dropped = false;
    std::vector<std::weak_ptr<reference>> m_functions;

    void drop() noexcept;
    void check_memory(lua_State *L) noexcept;
};

} // namespace lua

#endif
