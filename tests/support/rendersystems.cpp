/*
 * Builds machine settings whose configuration callback adds one plain screen per list entry,
 * applying that entry's size and orientation.
 */
#include "rendersystems.h"

#include "emu/mconfig.h"

#include <string>

namespace zelk::test
{

std::vector<render_screen> plain_screens(unsigned count)
{
    return std::vector<render_screen>(count);
}

screen_machine::settings render_screens(std::vector<render_screen> const &screens)
{
    // The callback holds its own copy of the list, so it does not depend on the caller's vector
    // staying alive.
    return configured(
        [screens](machine_config &config, device_t &owner)
        {
            auto const token = config.begin_configuration(owner);
            for (std::size_t i = 0; i < screens.size(); ++i)
            {
                render_screen const &s = screens[i];
                std::string const tag = "screen" + std::to_string(i);
                screen_device &screen = add_plain_screen(config, tag.c_str());
                // The visible area has inclusive bounds, hence 0 to 319 for a width of 320.
                screen.set_size(s.width, s.height).set_visarea(0, s.width - 1, 0, s.height - 1);
                screen.set_orientation(s.orientation);
            }
        },
        false);
}

} // namespace zelk::test
