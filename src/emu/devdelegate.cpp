#include "devdelegate.h"

#include "emucore.h"
#include "mconfig.h"

namespace emu::detail
{

void device_delegate_helper::set_tag(char const *tag) noexcept
{
    // Outside configuration there is no current device, and the base stays what it was.
    if (device_t *const current = m_base.get().mconfig().current_device())
        m_base = *current;
    m_tag = tag;
}

device_t &device_delegate_helper::bound_object() const
{
    device_t &base = m_base.get();
    if (!m_tag || !*m_tag)
        return base;
    device_t *result = base.subdevices().find(m_tag);
    if (!result)
        result = base.subdevice_slow(m_tag);
    if (!result)
        throw emu_fatalerror("Unable to locate device '%s' relative to '%s'\n", m_tag, base.tag());
    return *result;
}

} // namespace emu::detail
