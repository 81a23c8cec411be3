// The host input manager: devices and codes the host offers to the emulated inputs.
#ifndef ZELK_EMU_INPUT_H
#define ZELK_EMU_INPUT_H

class running_machine;

class input_manager
{
public:
    explicit input_manager(running_machine &machine) noexcept : m_machine(machine) {}
    input_manager(input_manager const &) = delete;
    input_manager &operator=(input_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
