/*
 * Builds a machine for recompiler tests, runs code in a child process that may not have writable
 * and executable memory, and reads back a mapping's protection. drc_rig configures its device,
 * then initializes memory and starts devices, in that order. run_refusing_wx forks, installs a
 * seccomp filter in the child, runs the body there and passes its text back through a pipe, with
 * the exit code telling success from failure. protection_of is independent of both and looks up an
 * address in the process's own map list.
 */
#include "drcrig.h"

#include "emu/memory/emumem.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelk::test
{

// m_rig is declared before m_machine, so the configuration callback is in place by the time the
// driver_rigplain machine is constructed.
drc_rig::drc_rig(std::function<void(emu_options &)> const &setup, bool debugger)
    : m_rig(
          [](machine_config &config, rig_state &)
          {
              auto &dev = dynamic_cast<test_memory_device &>(*config.device_add("cpu", TEST_MEMORY_DEVICE, 0));
              dev.set_spaces({{0, "program", endianness_t::big, 64, 32, 0}, {2, "io", endianness_t::big, 64, 8, 0}});
              dev.m_internal = [](address_map &map, int spacenum)
              {
                  // Map ends are inclusive: RAM_BYTES - 1 is 0xFFFF, and 0xFF is the last address
                  // that the io space's 8 address bits can reach.
                  if (spacenum == 0)
                      map(0, RAM_BYTES - 1).ram();
                  else
                      map(0, 0xFF).ram();
              };
          }),
      m_machine(driver_rigplain, setup)
{
    // The flag has to be set before the devices start, because a device gets its debug object at
    // start.
    if (debugger)
        m_machine.machine().debug_flags |= DEBUG_FLAG_ENABLED;
    m_machine.machine().memory().initialize();
    m_machine.start_all_devices();
}

namespace
{

// Refuses (EACCES) mmap, mprotect and pkey_mprotect whose protection (argument 2) is both
// writable and executable.
bool install_wx_filter()
{
    constexpr unsigned WX = PROT_WRITE | PROT_EXEC;
    // Jump counts are relative to the next instruction: the 3, 2 and 1 all land on the load of
    // args[2], past the ALLOW for other calls. The architecture is checked first because call
    // numbers differ between architectures. With WX = 6, read-write (3) masks to 2 and passes,
    // while read-write-execute (7) masks to 6 and gets EACCES.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mmap, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mprotect, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pkey_mprotect, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, WX),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, WX, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without this flag the kernel refuses a filter from an unprivileged process.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void write_all(int fd, std::string const &text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        ssize_t const written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += std::size_t(written);
    }
}

} // anonymous namespace

child_outcome run_refusing_wx(std::function<std::string()> const &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {false, "pipe failed"};
    // Pending stdio output would otherwise be copied into the child and could appear twice.
    std::fflush(nullptr);
    pid_t const pid = ::fork();
    if (pid < 0)
        return {false, "fork failed"};
    if (pid == 0)
    {
        ::close(fds[0]);
        // Becomes 0 only once the body has returned, so a refused filter or a caught exception
        // still exits with 1 and its text.
        int code = 1;
        std::string text;
        if (!install_wx_filter())
            text = "the seccomp filter was refused";
        else
        {
            try
            {
                text = body();
                code = 0;
            }
            catch (std::exception const &err)
            {
                text = err.what();
            }
        }
        // The text goes out before _exit, which skips the exit handlers and static destructors
        // inherited from the parent.
        write_all(fds[1], text);
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child with more text than the pipe holds would block in
    // write while the parent blocked in waitpid. End of file arrives because the parent has closed
    // its own write end.
    std::string text;
    char buffer[4096];
    for (;;)
    {
        ssize_t const got = ::read(fds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child killed by a signal fails WIFEXITED, so a crash counts as a failure, with whatever
    // text had arrived.
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, text};
}

std::string protection_of(void const *address)
{
    auto const target = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        std::size_t const dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        // Both bounds are hexadecimal and the end is exclusive: in "1000-2000 r-xp", 0x1fff
        // matches and 0x2000 does not. The result drops the fourth letter, giving "r-x".
        std::uintptr_t const start = std::stoull(range.substr(0, dash), nullptr, 16);
        std::uintptr_t const end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (target >= start && target < end)
            return perms.substr(0, 3);
    }
    return std::string();
}

} // namespace zelk::test
