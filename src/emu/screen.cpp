#include "screen.h"

#include "dipalette.h"

DEFINE_DEVICE_TYPE(SCREEN, screen_device, "screen", "Video Screen")

int screen_device::m_id_counter = 0;

screen_device::screen_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SCREEN, tag, owner, clock), m_update_rgb32(*this), m_vblank_out(*this), m_scanline_out(*this),
      m_screen_index(m_id_counter++), m_frame_period(DEFAULT_FRAME_PERIOD.attoseconds()),
      m_palette(*this, finder_base::DUMMY_TAG)
{
}

screen_device::~screen_device() = default;

void screen_device::device_resolve_objects()
{
    // The callback names its device by tag; the tree is complete now.
    m_update_rgb32.resolve();
}

void screen_device::device_start()
{
    m_vblank_out.resolve_safe();
    // The scanline output is only set up when something is bound to it.
    m_scanline_out.resolve();

    // Timing, timers and screen bitmaps start with the video core; the configuration above is
    // what a machine has of its screen until then.
}

void screen_device::register_vblank_callback(vblank_notify_callback vblank_callback)
{
    for (auto const &existing : m_vblank_callbacks)
    {
        if (*existing == vblank_callback)
            return;
    }
    m_vblank_callbacks.push_back(std::make_unique<vblank_notify_callback>(std::move(vblank_callback)));
}

void screen_device::call_vblank_callbacks(bool vblank_state)
{
    // By index: a callback may register another one.
    for (std::size_t i = 0; i < m_vblank_callbacks.size(); ++i)
        (*m_vblank_callbacks[i])(*this, vblank_state);
}

void screen_device::vblank_begin(s32 param)
{
    (void)param;
    call_vblank_callbacks(true);
}

void screen_device::vblank_end(s32 param)
{
    (void)param;
    call_vblank_callbacks(false);
}
