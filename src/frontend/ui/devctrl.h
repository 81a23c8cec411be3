// The base of the menus that drive one device among all devices of one exact class: the user
// steps between them with the device row's arrows.
#ifndef ZELK_FRONTEND_UI_DEVCTRL_H
#define ZELK_FRONTEND_UI_DEVCTRL_H

#include "menu.h"

#include "emu/ioport.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"

#include <string>

namespace ui
{

template <class DeviceType> class menu_device_control : public menu
{
public:
    // A null device means the first of the class, or none when there is none.
    menu_device_control(zelk_ui_manager &ui, render_container &container, DeviceType *device)
        : menu(ui, container), m_device(device)
    {
        for (DeviceType &each : enumerator())
        {
            (void)each;
            ++m_count;
        }
        if (!m_device)
            m_device = enumerator().first();
    }

    DeviceType *current_device() const noexcept { return m_device; }
    int count() const noexcept { return m_count; }

protected:
    int current_index() const noexcept
    {
        int index = 0;
        for (DeviceType &each : enumerator())
        {
            if (&each == m_device)
                return index;
            ++index;
        }
        return 0;
    }

    void select_previous()
    {
        DeviceType *previous = nullptr;
        for (DeviceType &each : enumerator())
        {
            if (&each == m_device)
                break;
            previous = &each;
        }
        if (previous)
            m_device = previous;
    }

    void select_next()
    {
        bool found = false;
        for (DeviceType &each : enumerator())
        {
            if (found)
            {
                m_device = &each;
                return;
            }
            found = (&each == m_device);
        }
    }

    u32 current_arrow_flags() const noexcept
    {
        if (m_count <= 1)
            return 0;
        int const index = current_index();
        return ((index > 0) ? ITEM_LEFT_ARROW : 0) | ((index < m_count - 1) ? ITEM_RIGHT_ARROW : 0);
    }

    std::string current_display_name() const
    {
        std::string display = m_device->name();
        if (m_count > 1)
            display += util::string_format(" %d", current_index() + 1);
        return display;
    }

    // Steps to the neighbour on a Left or Right of the device row; true when it did.
    bool step_device(int key)
    {
        if (!m_device || m_count <= 1)
            return false;
        if (key == IPT_UI_LEFT)
            select_previous();
        else if (key == IPT_UI_RIGHT)
            select_next();
        else
            return false;
        return true;
    }

    DeviceType *m_device;
    int m_count = 0;

private:
    device_type_enumerator<DeviceType> enumerator() const noexcept
    {
        return device_type_enumerator<DeviceType>(machine().root_device());
    }
};

} // namespace ui

#endif
