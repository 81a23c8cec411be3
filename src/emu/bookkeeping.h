// Coin counters, tickets and the machine's play time.
#ifndef ZELK_EMU_BOOKKEEPING_H
#define ZELK_EMU_BOOKKEEPING_H

class running_machine;

class bookkeeping_manager
{
public:
    explicit bookkeeping_manager(running_machine &machine) noexcept : m_machine(machine) {}
    bookkeeping_manager(bookkeeping_manager const &) = delete;
    bookkeeping_manager &operator=(bookkeeping_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

private:
    running_machine &m_machine;
};

#endif
