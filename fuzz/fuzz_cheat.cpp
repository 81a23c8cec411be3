// A cheat file of arbitrary bytes, loaded for the rig's system from a scratch cheat path: every
// loaded cheat is switched on, activated and stepped, one frame runs, the manager is switched
// off and on again and the list is written back. Bad files and cheats give messages; nothing may
// crash, hang or throw, and nothing is written outside the scratch folder.
#include "fuzzsupport.h"

#include "frontend/cheat.h"

#include "emu/emuopts.h"
#include "emu/machine.h"

#include "tests/support/debugrig.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

struct fuzz_rig
{
    fuzz_rig()
    {
        rig = std::make_unique<zelk::test::debug_rig>(zelk::test::debug_rig::configure_function{},
                                                      [this](emu_options &options)
                                                      {
                                                          options.set_value("cheat", 1, OPTION_PRIORITY_CMDLINE);
                                                          options.set_value("cheatpath", folder.path(),
                                                                            OPTION_PRIORITY_CMDLINE);
                                                      });
    }

    zelk::fuzz::scratch_working_folder folder{"zelk-fuzz-cheat"};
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
    running_machine &machine = r.rig->running();
    {
        std::ofstream file(r.folder.path() + "/" + machine.basename() + ".xml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<char const *>(data), std::streamsize(size));
    }
    try
    {
        machine_phase const phase = machine.phase();
        r.rig->machine().set_phase(machine_phase::INIT);
        cheat_manager cheats(machine);
        r.rig->machine().set_phase(phase);
        for (auto const &entry : cheats.entries())
        {
            entry->select_next_state();
            entry->activate();
            entry->select_next_state();
            entry->select_previous_state();
            std::string description, state;
            std::uint32_t flags;
            entry->menu_text(description, state, flags);
        }
        cheats.frame_update();
        cheats.set_enable(false);
        cheats.set_enable(true);
        for (auto const &entry : cheats.entries())
            entry->select_default_state();
        cheats.save_all("output");
    }
    catch (...)
    {
        zelk::fuzz::contract_broken("the cheat engine threw");
    }
    return 0;
}
