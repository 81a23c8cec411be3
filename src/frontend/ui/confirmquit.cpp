#include "confirmquit.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/uiinput.h"

namespace ui
{
using util::lang_translate;
}

namespace ui
{

menu_confirm_quit::menu_confirm_quit(zelk_ui_manager &ui, render_container &container) : autopause_menu(ui, container)
{
    set_single_use(true);
    set_proc_flags(PF_CUSTOM_ONLY | PF_NO_INPUT);
}

void menu_confirm_quit::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                      float y2)
{
    (void)selectedref, (void)top, (void)bottom, (void)x1, (void)y1, (void)x2, (void)y2;
    std::string const text = util::string_format(
        lang_translate("Are you sure you want to quit?\n\nPress %1$s to quit\nPress %2$s to return to emulation"),
        ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD),
        ui().get_general_input_setting(IPT_UI_CANCEL, 0, SEQ_TYPE_STANDARD));
    ui().draw_text_box(container(), text, zelk_ui_manager::text_justify::CENTER, 0.5f, 0.5f, rgb_t(0xefb20000));
}

void menu_confirm_quit::handle(event const *ev)
{
    (void)ev;
    if (machine().ui_input().pressed(IPT_UI_SELECT))
        machine().schedule_exit();
    else if (machine().ui_input().pressed(IPT_UI_CANCEL))
        stack_pop();
}

} // namespace ui
