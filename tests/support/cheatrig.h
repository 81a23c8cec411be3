// A UI machine for the cheat engine: RAM at 0000-0FFF of maincpu's 8-bit program space, a
// 256-byte region "user1", a cartridge slot "cart", and the cheat option on with cheats read from and written to a
// folder of the caller's. Header-only, like uirig.h: the test programs link the front end.
#ifndef ZELK_TESTS_SUPPORT_CHEATRIG_H
#define ZELK_TESTS_SUPPORT_CHEATRIG_H

#include "frontend/cheat.h"
#include "uirig.h"

#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/machine.h"

#include "memorydevice.h"

#include <memory>
#include <string>

namespace zelk::test
{

class cheat_machine
{
public:
    explicit cheat_machine(std::string cheatpath) : m_cheatpath(std::move(cheatpath)), m_machine(settings())
    {
        m_machine.machine().memory().initialize();
        m_machine.machine().memory().region_alloc(":user1", 256, 1, endianness_t::little);
        m_machine.start();
    }

    ui_machine &ui() noexcept { return m_machine; }
    running_machine &machine() noexcept { return m_machine.machine(); }
    memory_region &user1() { return *machine().memory().regions().find(":user1")->second; }
    u8 *ram()
    {
        auto &device = dynamic_cast<test_memory_device &>(*machine().root_device().subdevice("maincpu"));
        return static_cast<u8 *>(device.space_ptr(0)->get_read_ptr(0));
    }

    // Made as the machine's start makes it: while notifiers may still be registered.
    std::unique_ptr<cheat_manager> make_cheats()
    {
        m_machine.rig().set_phase(machine_phase::INIT);
        auto cheats = std::make_unique<cheat_manager>(machine());
        m_machine.rig().set_phase(machine_phase::RUNNING);
        return cheats;
    }

private:
    ui_machine::settings settings()
    {
        ui_machine::settings how;
        how.start = false;
        how.options = [this](emu_options &options)
        {
            options.set_value("cheat", 1, OPTION_PRIORITY_CMDLINE);
            options.set_value("cheatpath", m_cheatpath, OPTION_PRIORITY_CMDLINE);
        };
        how.configure = [](machine_config &config, device_t &owner)
        {
            auto &ram = dynamic_cast<test_memory_device &>(
                config.add_device(TEST_MEMORY_DEVICE.create(config, "maincpu", &owner, 0), &owner));
            ram.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
            ram.m_internal = [](address_map &map, int) { map(0x0000, 0x0fff).ram(); };
            config.add_device(UI_IMAGE.create(config, "cart", &owner, 0), &owner);
        };
        return how;
    }

    std::string m_cheatpath;
    ui_machine m_machine;
};

} // namespace zelk::test

#endif
