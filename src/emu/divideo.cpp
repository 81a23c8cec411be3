/*
 * Binds a device to the screen it draws on, starting from a tag that is either the marker
 * constant, an explicit path or null. Configuration may replace the tag, and an explicit one is
 * resolved as soon as configuration completes. Validation repeats the lookup without storing
 * anything and prints what it finds wrong, whereas pre-start stores the final pointer and throws
 * on the same conditions. Pre-start also settles whether the device may start ahead of its screen.
 */
#include "divideo.h"

#include "dipalette.h"
#include "emucore.h"
#include "machine.h"
#include "mconfig.h"
#include "lib/osdcore/osdoutput.h"
#include "screen.h"

#include <cstring>

device_video_interface::device_video_interface(machine_config const &mconfig, device_t &device, bool screen_required)
    : device_interface(device, "video"), m_screen_required(screen_required), m_screen_base(device),
      m_screen_tag(s_unconfigured_screen_tag)
{
    (void)mconfig;
}

device_video_interface::~device_video_interface() = default;

void device_video_interface::set_screen(char const *tag)
{
    // The base is fixed at the time of the call, so a relative tag resolves from the device then
    // being configured, or from this device when there is none.
    device_t *const current = device().mconfig().current_device();
    m_screen_base = current ? *current : device();
    m_screen_tag = tag;
}

bool device_video_interface::unconfigured() const noexcept
{
    // A copy of the text counts as well as the constant itself.
    return m_screen_tag && std::strcmp(m_screen_tag, s_unconfigured_screen_tag) == 0;
}

screen_device *device_video_interface::resolve_tag() const
{
    // The tag is used unchecked, so callers rule out null first.
    return dynamic_cast<screen_device *>(m_screen_base.get().subdevice(m_screen_tag));
}

void device_video_interface::interface_config_complete()
{
    // The device's own completion step may already look at its screen.
    if (m_screen_tag && !unconfigured())
        m_screen = resolve_tag();
}

void device_video_interface::interface_validity_check(validity_checker &valid) const
{
    (void)valid;
    screen_device *screen = nullptr;
    if (unconfigured())
    {
        device_type_enumerator<screen_device> screens(device().mconfig().root_device());
        screen = screens.first();
        if (screens.count() > 1)
            osd_printf_error("No screen specified for device '%s', but multiple screens found\n", device().tag());
    }
    else if (m_screen_tag)
    {
        screen = resolve_tag();
        if (!screen)
            osd_printf_error("Screen '%s' not found, explicitly set for device '%s'\n", m_screen_tag, device().tag());
    }

    // A required screen whose explicit tag fails to resolve gets both messages, the one above and
    // this one.
    if (!screen && m_screen_required)
        osd_printf_error("Device '%s' requires a screen\n", device().tag());
}

void device_video_interface::interface_pre_start()
{
    if (m_screen_tag)
    {
        if (unconfigured())
        {
            device_type_enumerator<screen_device> screens(device().machine().root_device());
            m_screen = screens.first();
            if (screens.count() > 1)
                throw emu_fatalerror("No screen specified for device '%s', but multiple screens found", device().tag());
        }
        else
        {
            // Looked up again here, replacing the pointer found when configuration completed.
            m_screen = resolve_tag();
            if (!m_screen)
                throw emu_fatalerror("Screen '%s' not found, explicitly set for device '%s'", m_screen_tag,
                                     device().tag());
        }
    }

    if (!m_screen)
    {
        if (m_screen_required)
            throw emu_fatalerror("Device '%s' requires a screen", device().tag());
        return;
    }

    // With the screen already running, the order of starting no longer matters and the palette
    // checks are skipped.
    if (m_screen->started())
        return;

    // A palette that feeds its own screen starts before it; anything else waits for the screen.
    device_palette_interface *palintf = nullptr;
    if (!device().interface(palintf))
        throw device_missing_dependencies();
    // Only a device with a palette interface gets here. It may go first if the screen has no
    // palette or uses this very one.
    device_palette_interface *const screen_palette = m_screen->palette();
    if (screen_palette && screen_palette != palintf)
        throw emu_fatalerror("Device '%s' cannot control screen '%s' with palette '%s'", device().tag(), m_screen_tag,
                             screen_palette->device().tag());
}
