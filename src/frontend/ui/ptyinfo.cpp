/*
 * Lists the pseudo terminals found below the machine's root device, each as a disabled row with a
 * blank one after it, so there is nothing to select or handle.
 */
#include "ptyinfo.h"

#include "emu/dipty.h"
#include "emu/ioport.h"
#include "emu/machine.h"

#include "lib/util/language.h"

#include <string>

namespace ui
{

menu_pty_info::menu_pty_info(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(util::lang_translate("Pseudo Terminals"));
}

menu_pty_info::~menu_pty_info() = default;

void menu_pty_info::populate()
{
    for (device_pty_interface &pty : device_interface_enumerator<device_pty_interface>(machine().root_device()))
    {
        device_t const *const owner = pty.device().owner();
        char const *const tag = owner ? owner->tag() : pty.device().tag();
        // The tag is shown without its leading colon, so ":ser1" reads "ser1"; a device without an
        // owner uses its own tag.
        std::string port(tag[0] == ':' ? tag + 1 : tag);
        item_append(std::move(port), pty.is_open() ? pty.slave_name() : util::lang_translate("[failed]"), ITEM_DISABLED,
                    nullptr);
        item_append(std::string(), std::string(), ITEM_DISABLED, nullptr);
    }
}

void menu_pty_info::handle(event const *ev)
{
    (void)ev;
}

} // namespace ui
