#include "output.h"

output_manager::output_item::output_item(output_manager &manager, std::string &&name, u32 id, s32 value)
    : m_manager(manager), m_name(std::move(name)), m_id(id), m_value(value)
{
}

void output_manager::output_item::notify(s32 value)
{
    m_value = value;
    for (auto const &notify : m_notifylist)
        notify.m_notifier(m_name.c_str(), value, notify.m_param);
    for (auto const &notify : m_manager.m_global_notifylist)
        notify.m_notifier(m_name.c_str(), value, notify.m_param);
}

void output_manager::output_item::set_notifier(notifier_func callback, void *param)
{
    m_notifylist.push_back(output_notify{callback, param});
}

output_manager::output_manager(running_machine &machine) : m_machine(machine)
{
}

output_manager::output_item *output_manager::find_item(std::string_view name)
{
    auto const found = m_itemtable.find(name);
    return found != m_itemtable.end() ? &found->second : nullptr;
}

output_manager::output_item &output_manager::create_new_item(std::string_view name, s32 value)
{
    u32 const id = m_uniqueid++;
    auto const [position, inserted] = m_itemtable.try_emplace(
        std::string(name), *this, std::string(name), id, value);
    return position->second;
}

output_manager::output_item &output_manager::find_or_create_item(std::string_view name, s32 value)
{
    if (output_item *const item = find_item(name))
        return *item;
    return create_new_item(name, value);
}

void output_manager::set_value(std::string_view name, s32 value)
{
    if (output_item *const item = find_item(name))
        item->set(value);
    else
        create_new_item(name, value).notify(value);
}

void output_manager::set_global_notifier(notifier_func callback, void *param)
{
    m_global_notifylist.push_back(output_notify{callback, param});
}

void output_manager::set_notifier(std::string_view name, notifier_func callback, void *param)
{
    find_or_create_item(name, 0).set_notifier(callback, param);
}
