// The output kind: receives every change of a running machine's named outputs, and may hand the
// host commands for the machine from outside (pause, resume, save and load of state "auto").
// Modules never call the machine themselves: the host stores the system's short name before
// init and applies the commands it takes, in order, on the emulation thread once per video
// update.
#ifndef ZELK_OSD_MODULES_OUTPUT_MODULE_H
#define ZELK_OSD_MODULES_OUTPUT_MODULE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class running_machine;

enum class output_command
{
    pause,
    resume,
    save_auto,
    load_auto
};

class output_module
{
public:
    virtual ~output_module() = default;

    // outname may be null.
    virtual void notify(char const *outname, std::int32_t value) = 0;

    // Appends the commands received since the last call, oldest first. The default has none.
    virtual void take_commands(std::vector<output_command> &) {}

    // Set by the host before the module's init; null until then.
    void set_machine(running_machine *machine) noexcept { m_machine = machine; }
    running_machine *machine() const noexcept { return m_machine; }

    // The running system's short name, stored by the host before init.
    void set_system_name(std::string name) { m_system_name = std::move(name); }
    std::string const &system_name() const noexcept { return m_system_name; }

private:
    running_machine *m_machine = nullptr;
    std::string m_system_name;
};

#endif
