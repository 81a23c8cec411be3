// Command lines reaching the debugger's console: each line of the input runs through the console
// on one machine with the debugger on, in a scratch working folder, with the remote scope open so
// that no file name leaves it. Every command answers in console text; none may crash, hang or
// throw, and the machine stays usable for the next line. (The replay reads its inputs after the
// first one has changed folder: give it absolute paths, as the corpus test does.)
#include "fuzzsupport.h"

#include "emu/debug/debugcmd.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/machine.h"

#include "tests/support/debugrig.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

struct fuzz_rig
{
    fuzz_rig() : rig(std::make_unique<zelk::test::debug_rig>()) { rig->console().set_remote_scope(true); }

    zelk::fuzz::scratch_working_folder folder{"zelk-fuzz-debugger"};
    std::unique_ptr<zelk::test::debug_rig> rig;
};

fuzz_rig &rig()
{
    static fuzz_rig s_rig;
    return s_rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    fuzz_rig &r = rig();
    zelk::fuzz::capture().clear();
    debugger_console &console = r.rig->console();
    std::string_view text(reinterpret_cast<char const *>(data), size);
    while (!text.empty())
    {
        std::size_t const end = text.find('\n');
        std::string_view const line = text.substr(0, end);
        try
        {
            console.execute_command(line, false);
        }
        catch (...)
        {
            zelk::fuzz::contract_broken("a command threw");
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Commands that resume leave the debugger stopped again for the next input.
    r.rig->cpu_state().set_execution_stopped();
    return 0;
}
