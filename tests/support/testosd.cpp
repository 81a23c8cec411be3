/*
 * Answers host calls for tests: a debugger wait goes to the hook or resumes the visible CPU, fonts
 * come from an optional factory, and there are no sliders or MIDI devices.
 */
#include "testosd.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/device.h"
#include "emu/machine.h"

#include "lib/osdcore/font_module.h"
#include "osd/modules/midi_module.h"
#include "osd/modules/osdnet.h"
#include "lib/osdcore/menuitem.h"

namespace zelk::test
{

void test_osd_interface::wait_for_debugger(device_t &device, bool firststop)
{
    if (on_wait_for_debugger)
    {
        // The hook takes over entirely: with one set, nothing below resumes the CPU.
        on_wait_for_debugger(device, firststop);
        return;
    }
    device_t *const visible = device.machine().debugger().console().get_visible_cpu();
    if (visible && visible->debug())
        visible->debug()->go();
}

std::vector<ui::menu_item> test_osd_interface::get_slider_list()
{
    return {};
}

std::unique_ptr<osd_font> test_osd_interface::font_alloc()
{
    if (font_factory)
        return font_factory();
    return nullptr;
}

std::unique_ptr<osd_midi_device> test_osd_interface::create_midi_device()
{
    return nullptr;
}

std::unique_ptr<osd_netdev> test_osd_interface::open_netdev(int id, device_network_interface *ifdev, int rate)
{
    // The leading :: selects the global function; the bare name would find this method again and
    // recurse without end.
    return ::open_netdev(id, ifdev, rate);
}

} // namespace zelk::test
