// The memory system inside a machine's real start: population before the devices start, the bank
// check after them.
#include "emu/memory/emumem.h"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"

#include "tests/support/memorydevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/recordingspace.h"
#include "tests/support/runsystems.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace zelk::test;

namespace
{

// Runs a whole machine in a temporary folder with a recording address space. The manager is built
// from the options and the OSD, so both must stay declared before it.
class MemoryMachineStart : public TempDirTest
{
protected:
    MemoryMachineStart() : m_manager(m_options, m_osd)
    {
        // This comes before any machine exists, since spaces are created during a machine's start.
        recording_space::install_everywhere();
        m_options.set_value("nvram_directory", tmp("nvram"), 100);
        m_options.set_value("cfg_directory", tmp("cfg"), 100);
        m_oldcwd = std::filesystem::current_path();
        // Relative paths now resolve inside the temporary folder. The destructor body goes back
        // before the base class is destroyed, so the process has left the folder by the time it
        // goes away.
        std::filesystem::current_path(m_tmp.path());
    }
    ~MemoryMachineStart() override { std::filesystem::current_path(m_oldcwd); }

    int run(run_scenario scenario)
    {
        // The scope is made first and so ends last: the device callbacks it provides outlive the
        // configuration and the machine. The manager's pointer is cleared before the machine is
        // destroyed, and the log is copied while the scope still stands.
        run_scenario_scope scope(std::move(scenario));
        machine_config config(driver_testsys, m_options);
        running_machine machine(config, m_manager);
        m_manager.set_machine(&machine);
        int const result = machine.run(true);
        m_manager.set_machine(nullptr);
        m_log = run_log();
        return result;
    }

    std::vector<std::string> m_log;
    emu_options m_options;
    test_osd_interface m_osd;
    recording_machine_manager m_manager;
    std::filesystem::path m_oldcwd;
};

TEST_F(MemoryMachineStart, MappedBanksNeedMemoryOnceTheDevicesHaveStarted)
{
    struct row
    {
        char const *what;
        bool configure_in_start; // the device gives its bank memory in its own start
        int code;
        char const *errors;
    };
    row const rows[] = {
        {"configured by the device", true, 0, ""},
        {"never configured", false, 3,
         "Fatal error: Bank ':bank1' is mapped in an address space but has no memory at entry 0\n"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        u8 memory[0x100] = {};
        // Starts as true so that the check for false below also fails when the start callback
        // never runs.
        bool bank_had_memory_at_start = true;
        run_scenario scenario;
        scenario.configure = [&](machine_config &config, device_t &)
        {
            auto &dev = dynamic_cast<test_memory_device &>(*config.device_add("dev", TEST_MEMORY_DEVICE, 0));
            dev.set_spaces({{0, "program", endianness_t::little, 8, 16, 0}});
            // Mapping the range is what creates the bank. The device's start can therefore find it
            // by tag, but it has no memory until an entry is configured. The 0x100 addresses match
            // the size of the local array.
            dev.m_internal = [](address_map &map, int) { map(0x8000, 0x80ff).bank_r(":bank1"); };
            dev.m_on_start = [&](test_memory_device &self)
            {
                memory_bank *const bank = self.machine().memory().bank_find(":bank1");
                ASSERT_NE(nullptr, bank) << "population comes before the devices start";
                bank_had_memory_at_start = bank->base() != nullptr;
                if (r.configure_in_start)
                    bank->configure_entry(0, memory);
            };
            // after the memory device in the tree, so it starts after it
            config.device_add("logger", RUN_LOG_DEVICE, 0);
        };
        // Must exist before the run to catch the fatal error text. The successful row expects no
        // error output at all.
        output_capture capture;
        EXPECT_EQ(r.code, run(scenario));
        EXPECT_EQ(r.errors, capture.errors());
        EXPECT_FALSE(bank_had_memory_at_start);
        // every device had started before the check; the way out stops them again
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), "start :logger"), m_log.end());
        // Also holds for the row that ends with code 3, so a failed bank check still goes through
        // the normal stop of the devices.
        EXPECT_NE(std::find(m_log.begin(), m_log.end(), "stop :logger"), m_log.end());
    }
}

} // namespace
