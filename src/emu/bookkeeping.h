// Coin counters, coin lockouts and dispensed tickets. The counts live in the system's
// configuration file ("counters"); the whole state is part of save states.
#ifndef ZELK_EMU_BOOKKEEPING_H
#define ZELK_EMU_BOOKKEEPING_H

#include "config.h"
#include "lib/util/coretypes.h"

#include <cstddef>

class running_machine;

class bookkeeping_manager
{
public:
    static constexpr std::size_t COIN_COUNTERS = 8;

    // Registers the state items and the "counters" element.
    explicit bookkeeping_manager(running_machine &machine);
    bookkeeping_manager(bookkeeping_manager const &) = delete;
    bookkeeping_manager &operator=(bookkeeping_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    int get_dispensed_tickets() const noexcept { return int(m_dispensed_tickets); }
    // Not range-checked: a negative delta takes tickets back.
    void increment_dispensed_tickets(int delta) noexcept { m_dispensed_tickets += u32(delta); }

    // Counts on the rising edge. Indices outside 0-7 are ignored and read as 0.
    void coin_counter_w(int num, int on) noexcept;
    int coin_counter_get_count(int num) const noexcept;
    void coin_lockout_w(int num, int on) noexcept;
    int coin_lockout_get_state(int num) const noexcept;
    void coin_lockout_global_w(int on) noexcept;

    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);

private:
    static bool in_range(int num) noexcept { return unsigned(num) < COIN_COUNTERS; }

    running_machine &m_machine;
    u32 m_dispensed_tickets = 0;
    u32 m_coin_count[COIN_COUNTERS] = {};
    u32 m_coinlockedout[COIN_COUNTERS] = {};
    u32 m_lastcoin[COIN_COUNTERS] = {};
};

#endif
