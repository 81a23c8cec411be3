/*
 * Stores text values by tag in a hash table and hands out copies, so a result does not depend on
 * the table.
 */
#include "parameters.h"

parameters_manager::parameters_manager(running_machine &machine) : m_machine(machine) {}

void parameters_manager::add(std::string tag, std::string value)
{
    m_parameters.try_emplace(std::move(tag), std::move(value));
}

std::string parameters_manager::lookup(std::string_view tag) const
{
    auto const found = m_parameters.find(tag);
    return (found != m_parameters.end()) ? found->second : std::string();
}
