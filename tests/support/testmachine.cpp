#include "testmachine.h"

#include "device.h"

namespace zelk::test
{

test_machine::test_machine(game_driver const &system, std::function<void(emu_options &)> const &setup)
    : m_manager(m_options, m_osd)
{
    if (setup)
        setup(m_options);
    m_config = std::make_unique<machine_config>(system, m_options);
    m_machine = std::make_unique<running_machine>(*m_config, m_manager);
    // As the machine's run does before it starts anything.
    set_phase(machine_phase::INIT);
    m_machine->add_logerror_callback([this](char const *text) { m_log.emplace_back(text); });
}

test_machine::~test_machine()
{
    // The machine goes first: devices keep pointing at the configuration, never the reverse.
    m_machine.reset();
    m_config.reset();
}

void test_machine::stop_all_devices()
{
    for (device_t &device : device_enumerator(m_config->root_device()))
    {
        if (device.started())
            device.stop();
    }
}

void test_machine::start_and_reset()
{
    start_all_devices();
    set_phase(machine_phase::RESET);
    root().reset();
    set_phase(machine_phase::RUNNING);
}

void test_machine::run_until(attotime const &target)
{
    device_scheduler &scheduler = m_machine->scheduler();
    // A timer at the target makes the last slice end there and not a quantum later.
    if (!m_run_until_timer)
        m_run_until_timer = scheduler.timer_alloc(timer_expired_delegate([](s32) {}, "test_machine::run_until"));
    if (scheduler.basetime() < target)
        m_run_until_timer->adjust(target - scheduler.basetime());
    while (scheduler.basetime() < target)
        scheduler.timeslice();
}

} // namespace zelk::test
