/*
 * Defines the emulated systems the batch tests list, and lets a test steer and watch their
 * configuration. Every system shares one configuration method, which reads the mode and, depending
 * on the system's name, counts, waits at a shared gate or throws. A test sets the mode and closes
 * the gate before it starts the writer, reads the counters while tasks are held, then opens the
 * gate so that the writer can be joined.
 */
#include "xcsystems.h"

#include "emu/gamedrv.h"
#include "emu/mconfig.h"

#include "tests/support/testsystems.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace zelk::test::xc
{

std::atomic<mode> s_mode{mode::PLAIN};
std::atomic<int> s_waiting{0};
std::atomic<int> s_built{0};
std::atomic<int> s_begun{0};

namespace
{

std::mutex s_lock;
std::condition_variable s_changed;
bool s_open = true;

// The count rises under the lock before the wait releases it, so several tasks can be held and
// counted at once. With the gate already open the predicate lets the caller straight through.
void wait_at_gate()
{
    std::unique_lock<std::mutex> lock(s_lock);
    ++s_waiting;
    s_changed.wait(lock, [] { return s_open; });
    --s_waiting;
}

} // namespace

void set_gate(bool open)
{
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_open = open;
    }
    // Wakes every waiter, since BLOCK_ALL can hold many tasks at the gate.
    s_changed.notify_all();
}

namespace
{

class xc_state : public zelk::test::rig_state
{
public:
    using rig_state::rig_state;
    void config(machine_config &config)
    {
        char const *const name = config.gamedrv().name;
        // Read once, so one configuration acts on a single mode throughout.
        mode const current = s_mode;
        // Numbers divisible by 20 mark a batch's start: xc340 gives 340 % 20 = 0 and counts, xc350
        // gives 10 and does not.
        if (std::atoi(name + 2) % 20 == 0)
            ++s_begun;
        if (current == mode::BLOCK_ALL || (current == mode::BLOCK_FIRST && !std::strcmp(name, "xc000")))
            wait_at_gate();
        if (current == mode::THROW && !std::strcmp(name, "xc350"))
            throw std::runtime_error("xc350 cannot be configured");
        // Reached only after the gate and without a throw, so a batch held at xc000 adds nothing
        // yet.
        ++s_built;
    }
};

tiny_rom_entry const no_roms[] = {rom_end()};
constexpr auto creator = &emu::detail::driver_machine_creator<xc_state, &xc_state::config>;

} // namespace

} // namespace zelk::test::xc

using zelk::test::xc::xc_state;

DEFINE_DRIVER_TYPE(XC_SYSTEM_TYPE, xc_state, "xcsys", "Batch Test System");

// The extern declaration comes first because a const object at namespace scope would otherwise
// have internal linkage. Name must be two characters followed by digits, as config() parses the
// number from the third character.
#define XC_SYSTEM(Name)                                                                                                \
    extern game_driver const driver_##Name;                                                                            \
    game_driver const driver_##Name{XC_SYSTEM_TYPE,                                                                    \
                                    "0",                                                                               \
                                    "2024",                                                                            \
                                    "Rig",                                                                             \
                                    zelk::test::xc::creator,                                                           \
                                    nullptr,                                                                           \
                                    nullptr,                                                                           \
                                    zelk::test::xc::no_roms,                                                           \
                                    nullptr,                                                                           \
                                    nullptr,                                                                           \
                                    machine_flags::TYPE_OTHER,                                                         \
                                    #Name};
#include "xc_systems.inc"
