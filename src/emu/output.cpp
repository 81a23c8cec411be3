/*
 * Keeps a table of named signed values and tells registered listeners when one changes. A changed
 * value, written by name or through a bound proxy, goes to the item's notify, which stores it and
 * calls the item's own listeners before the manager's global ones. For save states, register_save
 * fixes a name-sorted list of the outputs with a flat buffer beside it; presave fills that buffer
 * from the items and postload writes it back through notify.
 */
#include "output.h"

#include "device.h"
#include "machine.h"
#include "save.h"

#include <algorithm>

output_manager::output_item::output_item(output_manager &manager, std::string &&name, u32 id, s32 value)
    : m_manager(manager), m_name(std::move(name)), m_id(id), m_value(value)
{
}

void output_manager::output_item::notify(s32 value)
{
    // Stored before the calls, so a listener that reads this output back sees the new value.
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

void output_manager::item_proxy::resolve(device_t &device, std::string_view name)
{
    // The pointer stays valid as the table grows, because an unordered_map never moves its
    // elements and no method here erases one.
    m_item = &device.machine().output().find_or_create_item(name, 0);
}

output_manager::output_manager(running_machine &machine) : m_machine(machine) {}

output_manager::output_item *output_manager::find_item(std::string_view name)
{
    auto const found = m_itemtable.find(name);
    return found != m_itemtable.end() ? &found->second : nullptr;
}

output_manager::output_item &output_manager::create_new_item(std::string_view name, s32 value)
{
    u32 const id = m_uniqueid++;
    // The key and the item each get their own copy of the name. The first output created gets id
    // 12345, the next 12346.
    auto const [position, inserted] = m_itemtable.try_emplace(std::string(name), *this, std::string(name), id, value);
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
    // An existing output notifies only on a real change. A new one already holds the value, so set
    // would see no change and notify is called directly.
    if (output_item *const item = find_item(name))
        item->set(value);
    else
        create_new_item(name, value).notify(value);
}

s32 output_manager::get_value(std::string_view name)
{
    output_item const *const item = find_item(name);
    return item ? item->get() : 0;
}

void output_manager::set_notifier(std::string_view name, notifier_func callback, void *param)
{
    find_or_create_item(name, 0).set_notifier(callback, param);
}

void output_manager::set_global_notifier(notifier_func callback, void *param)
{
    m_global_notifylist.push_back(output_notify{callback, param});
}

u32 output_manager::name_to_id(std::string_view name)
{
    output_item const *const item = find_item(name);
    return item ? item->id() : 0;
}

char const *output_manager::id_to_name(u32 id)
{
    for (auto const &[name, item] : m_itemtable)
        if (item.id() == id)
            return item.name().c_str();
    return nullptr;
}

void output_manager::presave()
{
    for (std::size_t i = 0; i < m_save_order.size(); ++i)
        m_save_data[i] = m_save_order[i].get().get();
}

void output_manager::postload()
{
    // Outputs whose loaded value equals the current one stay silent: with 0 now and 1 in the
    // buffer, listeners get 1.
    for (std::size_t i = 0; i < m_save_order.size(); ++i)
        if (m_save_data[i] != m_save_order[i].get().get())
            m_save_order[i].get().notify(m_save_data[i]);
}

void output_manager::register_save()
{
    m_machine.add_notifier(MACHINE_NOTIFY_PAUSE, machine_notify_delegate(&output_manager::pause, this));
    m_machine.add_notifier(MACHINE_NOTIFY_RESUME, machine_notify_delegate(&output_manager::resume, this));
    m_machine.save().register_presave(save_prepost_delegate(&output_manager::presave, "output_manager::presave", this));
    m_machine.save().register_postload(
        save_prepost_delegate(&output_manager::postload, "output_manager::postload", this));

    m_save_order.clear();
    m_save_order.reserve(m_itemtable.size());
    m_save_data = std::make_unique<s32[]>(m_itemtable.size());
    for (auto &[name, item] : m_itemtable)
        m_save_order.emplace_back(item);
    // The table's order is unspecified, so the sorted names decide which slot of the buffer
    // belongs to which output.
    std::sort(m_save_order.begin(), m_save_order.end(),
              [](output_item const &left, output_item const &right) { return left.name() < right.name(); });

    m_machine.save().save_memory(nullptr, "output", nullptr, 0, "m_save_data", m_save_data.get(), sizeof(s32),
                                 u32(m_save_order.size()));
}
