// The machine the callback tests bind in: a holder, two delegate targets and the port, bank
// and output device under the root of a rig system, bound from the root's configuration.
#ifndef ZELK_TESTS_SUPPORT_DEVCBMACHINE_H
#define ZELK_TESTS_SUPPORT_DEVCBMACHINE_H

#include "devcbrig.h"
#include "testmachine.h"
#include "testsystems.h"

#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/validity.h"

#include <functional>
#include <memory>
#include <string>

namespace zelk::test
{

class devcb_rig
{
public:
    using bind_function = std::function<void(devcb_holder_device &holder, machine_config &config)>;

    // Builds the tree, runs bind while the root is being configured, and builds the ports.
    explicit devcb_rig(bind_function bind = {})
        : m_configuration(
              [bind = std::move(bind)](machine_config &config, rig_state &)
              {
                  auto &holder = dynamic_cast<devcb_holder_device &>(*config.device_add("holder", DEVCB_HOLDER, 0));
                  config.device_add("target", DEVCB_TARGET, 0);
                  config.device_add("target2", DEVCB_TARGET, 0);
                  config.device_add("io", DEVCB_IO, 0);
                  if (bind)
                      bind(holder, config);
              }),
          m_machine(std::make_unique<test_machine>(driver_rigplain))
    {
        m_machine->machine().ioport().initialize();
        // No configuration files here: the final pass alone allows reads.
        m_machine->machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    }

    void start() { m_machine->start_all_devices(); }

    test_machine &machine() noexcept { return *m_machine; }
    devcb_holder_device &holder() { return m_machine->device<devcb_holder_device>("holder"); }
    devcb_target_device &target() { return m_machine->device<devcb_target_device>("target"); }
    devcb_target_device &target2() { return m_machine->device<devcb_target_device>("target2"); }
    devcb_io_device &io() { return m_machine->device<devcb_io_device>("io"); }

    // What one callback's validity check prints on the error channel, and the errors counted.
    template <class Callback> std::pair<std::string, int> validity(Callback const &callback)
    {
        validity_checker checker;
        validity_checker::item_scope scope(checker, "");
        callback.validity_check(checker);
        return {checker.error_text(), checker.errors()};
    }

private:
    rig_configuration m_configuration;
    std::unique_ptr<test_machine> m_machine;
};

} // namespace zelk::test

#endif
