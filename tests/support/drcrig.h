// The recompiler's rig: a machine with one device whose spaces have the SH's shapes, a scoped
// working folder for log files, and a child process in which the host refuses memory that is
// writable and executable at once.
#ifndef ZELK_TESTS_SUPPORT_DRCRIG_H
#define ZELK_TESTS_SUPPORT_DRCRIG_H

#include "memorydevice.h"
#include "testmachine.h"
#include "testsupport.h"
#include "testsystems.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zelk::test
{

// ":cpu": program space of 64-bit data, 32 address bits, big-endian, with 64 KiB of RAM at 0;
// io space (number 2) of 64-bit data and 8 address bits with RAM over all of it. Started on driver_rigplain.
class drc_rig
{
public:
    static constexpr offs_t RAM_BYTES = 0x10000;

    // With the debugger on, the device starts with its debug object.
    explicit drc_rig(std::function<void(emu_options &)> const &setup = {}, bool debugger = false);

    test_memory_device &cpu() { return m_machine.device<test_memory_device>("cpu"); }
    running_machine &machine() { return m_machine.machine(); }
    address_space &program() { return *cpu().space_ptr(0); }
    address_space &io() { return *cpu().space_ptr(2); }

private:
    rig_configuration m_rig;
    test_machine m_machine;
};

struct child_outcome
{
    bool exited_normally = false; // the body returned (did not throw or crash)
    std::string text;             // what the body returned, or the exception's message
};

// Runs body in a forked child whose mmap, mprotect and pkey_mprotect fail with EACCES when the
// protection holds both PROT_WRITE and PROT_EXEC (a seccomp filter, as SELinux's execmem denial).
child_outcome run_refusing_wx(std::function<std::string()> const &body);

// The protection letters ("rw-", "r-x", ...) of the mapping holding the address, from
// /proc/self/maps; empty when no mapping holds it.
std::string protection_of(void const *address);

} // namespace zelk::test

#endif
