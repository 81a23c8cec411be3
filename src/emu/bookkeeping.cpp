/*
 * Counts coins on eight lines and keeps a ticket total, with two ways of making them last. The
 * constructor hands the arrays to the save state manager and registers a load and a save callback
 * with the configuration manager. config_load then clears and fills the counts as the settings
 * files are read, and config_save writes them back. Lockout states and last line levels go into
 * save states but not into the settings.
 */
#include "bookkeeping.h"

#include "machine.h"
#include "save.h"
#include "lib/util/xmlfile.h"

bookkeeping_manager::bookkeeping_manager(running_machine &machine) : m_machine(machine)
{
    save_manager &save = machine.save();
    save.save_item(nullptr, "global", nullptr, 0, m_coin_count, "m_coin_count");
    save.save_item(nullptr, "global", nullptr, 0, m_coinlockedout, "m_coinlockedout");
    save.save_item(nullptr, "global", nullptr, 0, m_lastcoin, "m_lastcoin");
    save.save_item(nullptr, "global", nullptr, 0, m_dispensed_tickets, "m_dispensed_tickets");

    machine.configuration().config_register(
        "counters", configuration_manager::load_delegate(&bookkeeping_manager::config_load, this),
        configuration_manager::save_delegate(&bookkeeping_manager::config_save, this));
}

void bookkeeping_manager::coin_counter_w(int num, int on) noexcept
{
    if (!in_range(num))
        return;
    // m_lastcoin still holds the level of the previous call here, so writes of 0, 1, 1, 0, 1 count
    // two coins. It must be updated after this test, not before.
    if (on && !m_lastcoin[num])
        ++m_coin_count[num];
    m_lastcoin[num] = u32(on);
}

int bookkeeping_manager::coin_counter_get_count(int num) const noexcept
{
    return in_range(num) ? int(m_coin_count[num]) : 0;
}

void bookkeeping_manager::coin_lockout_w(int num, int on) noexcept
{
    if (in_range(num))
        m_coinlockedout[num] = u32(on);
}

int bookkeeping_manager::coin_lockout_get_state(int num) const noexcept
{
    return in_range(num) ? int(m_coinlockedout[num]) : 0;
}

void bookkeeping_manager::coin_lockout_global_w(int on) noexcept
{
    for (u32 &state : m_coinlockedout)
        state = u32(on);
}

void bookkeeping_manager::config_load(config_type cfg_type, config_level, util::xml::data_node const *parentnode)
{
    // INIT comes before any file is read, so a slot the system file leaves out ends up at zero.
    if (cfg_type == config_type::INIT)
    {
        m_dispensed_tickets = 0;
        for (u32 &count : m_coin_count)
            count = 0;
        return;
    }
    // Counts belong to the system: default and controller files never set them.
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;

    for (util::xml::data_node const *coinnode = parentnode->get_child("coins"); coinnode;
         coinnode = coinnode->get_next_sibling("coins"))
    {
        long long const index = coinnode->get_attribute_int("index", -1);
        // A missing index arrives as -1 and is skipped. The comparison is done in long long,
        // before any narrowing could turn a huge index into a valid one.
        if (index >= 0 && index < static_cast<long long>(COIN_COUNTERS))
            m_coin_count[index] = u32(coinnode->get_attribute_int("number", 0));
    }
    if (util::xml::data_node const *ticketnode = parentnode->get_child("tickets"))
        m_dispensed_tickets = u32(ticketnode->get_attribute_int("number", 0));
}

void bookkeeping_manager::config_save(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type != config_type::SYSTEM || !parentnode)
        return;
    for (std::size_t i = 0; i < COIN_COUNTERS; ++i)
    {
        // Zero counts need no element, because loading starts from zero.
        if (!m_coin_count[i])
            continue;
        if (util::xml::data_node *const coinnode = parentnode->add_child("coins", nullptr))
        {
            coinnode->set_attribute_int("index", static_cast<long long>(i));
            coinnode->set_attribute_int("number", m_coin_count[i]);
        }
    }
    if (m_dispensed_tickets)
    {
        if (util::xml::data_node *const ticketnode = parentnode->add_child("tickets", nullptr))
            ticketnode->set_attribute_int("number", m_dispensed_tickets);
    }
}
