// Natural keyboard input: host text typed into emulated keyboards.
#ifndef ZELK_EMU_NATKEYBOARD_H
#define ZELK_EMU_NATKEYBOARD_H

class running_machine;

class natural_keyboard
{
public:
    explicit natural_keyboard(running_machine &machine) noexcept : m_machine(machine) {}
    natural_keyboard(natural_keyboard const &) = delete;
    natural_keyboard &operator=(natural_keyboard const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
