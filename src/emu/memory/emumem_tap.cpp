// Tap groups and their handles.
#include "emumem_tap.h"

#include "emu/emucore.h"
#include "emumem.h"

#include <vector>

void emu::detail::memory_passthrough_handler_impl::remove()
{
    m_space.remove_passthrough(m_handlers, m_start, m_end);
}

void memory_passthrough_handler::remove()
{
    // The owning reference keeps the group alive however the removal unwinds.
    if (std::shared_ptr<emu::detail::memory_passthrough_handler_impl> const impl = m_impl.lock())
        impl->remove();
}

std::shared_ptr<emu::detail::memory_passthrough_handler_impl> address_space::make_mph(memory_passthrough_handler *mph)
{
    // A group of another space could never take these taps out again: such a handle starts a
    // new group here.
    if (mph)
        if (std::shared_ptr<emu::detail::memory_passthrough_handler_impl> impl = mph->m_impl.lock();
            impl && &impl->space() == this)
            return impl;
    return m_passthrough_groups.emplace_back(std::make_shared<emu::detail::memory_passthrough_handler_impl>(*this));
}

void address_space::attach_view(memory_view &view)
{
    m_views.push_back(&view);
}

void address_space::detach_view(memory_view &view) noexcept
{
    std::erase(m_views, &view);
}

void address_space::hold_view_nodes(handler_entry *, handler_entry *, bool) {}
