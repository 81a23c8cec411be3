// The output kind: receives every change of a running machine's named outputs.
#ifndef ZELK_OSD_MODULES_OUTPUT_MODULE_H
#define ZELK_OSD_MODULES_OUTPUT_MODULE_H

#include <cstdint>

class running_machine;

class output_module
{
public:
    virtual ~output_module() = default;

    // outname may be null.
    virtual void notify(char const *outname, std::int32_t value) = 0;

    // Set by the host before the module's init; null until then.
    void set_machine(running_machine *machine) noexcept { m_machine = machine; }
    running_machine *machine() const noexcept { return m_machine; }

private:
    running_machine *m_machine = nullptr;
};

#endif
