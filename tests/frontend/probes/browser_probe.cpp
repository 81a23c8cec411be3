// The program's real entry and front end over the selection menus' test systems
// (zelk_browser_test). The test systems run until the user or -seconds_to_run ends them. With
// ZELK_PROBE_SHOT_FILE and ZELK_PROBE_SHOT_PNG set, each frame that finds the first file
// writes the software renderer's drawing of the window to the second, then prints the top
// menu ("menu <title>", then "row <text>|<subtext>" for each row and "selected <text>", while menus show) and "shot".
#include "osd/sdl/winentry.h"

#include "frontend/ui/menu.h"
#include "frontend/zelkmgr.h"
#include "frontend/zelkui.h"

#include "emu/emuinfo.h"
#include "emu/machine.h"

#include "tests/support/runsystems.h"
#include "tests/support/windowsoftshot.h"

#include <cstdio>

namespace
{

void print_top_menu(running_machine &machine)
{
    auto *const ui = dynamic_cast<zelk_ui_manager *>(machine.ui());
    if (!ui || !ui->is_menu_active())
        return;
    ui::menu *const top = ui::menu::get_global_state(*ui).top();
    if (!top)
        return;
    std::printf("menu %s\n", top->title() ? top->title()->c_str() : "");
    for (ui::menu_item const &item : top->items())
        std::printf("row %s|%s\n", item.text().c_str(), item.subtext().c_str());
    if (ui::menu_item const *const selected = top->selected_item())
        std::printf("selected %s\n", selected->text().c_str());
}

} // namespace

int main(int argc, char *argv[])
{
    zelk::test::run_scenario_scope const scenario(zelk::test::run_scenario{attotime::never, {}, {}});
    // Every system, the floppy ones too: the hook comes with the front end, not the driver.
    zelk_machine_manager::set_machine_hook(
        [](running_machine &machine)
        { zelk::test::add_soft_shot_trigger(machine, [&machine] { print_top_menu(machine); }); });
    return osd_main(argc, argv,
                    [](emu_options &options, osd_interface &osd, std::vector<std::string> &args)
                    { return emulator_info::start_frontend(options, osd, args); });
}
