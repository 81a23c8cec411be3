// The machine's network settings.
#ifndef ZELK_EMU_NETWORK_H
#define ZELK_EMU_NETWORK_H

class running_machine;

class network_manager
{
public:
    explicit network_manager(running_machine &machine) noexcept : m_machine(machine) {}
    network_manager(network_manager const &) = delete;
    network_manager &operator=(network_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
