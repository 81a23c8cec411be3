#include "testosd.h"

#include "font_module.h"
#include "midi_module.h"
#include "osdnet.h"
#include "menuitem.h"

namespace zelk::test {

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
    return ::open_netdev(id, ifdev, rate);
}

} // namespace zelk::test
