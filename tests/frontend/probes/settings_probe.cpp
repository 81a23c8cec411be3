// The program's real entry over the UI test systems with General Settings opened over the
// running system a moment after it starts (zelk_settings_test), for the settings menus' roads in
// a real window. Each frame it writes "frames N", the top menu's class and its selected row to
// the file ZELK_SETTINGS_STATUS names; at exit it prints the folder and colour options it
// finds, the colour as read back from ui.ini by the UI option parser. With ZELK_PROBE_SHOT_FILE
// and ZELK_PROBE_SHOT_PNG set, a frame that finds the first file writes the software renderer's
// drawing of the window to the second and prints "shot".
#include "osd/sdl/winentry.h"

#include "frontend/ui/menu.h"
#include "frontend/ui/optsmenu.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/utils.h"
#include "frontend/zelkui.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/render/render.h"

#include "lib/util/corefile.h"
#include "lib/osdcore/osdfile.h"

#include "tests/support/runsystems.h"
#include "tests/support/windowsoftshot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>

namespace
{

ui::machine_filter_data s_filters;

void watch(running_machine &machine)
{
    zelk::test::add_soft_shot_trigger(machine);
    char const *const status = std::getenv("ZELK_SETTINGS_STATUS");
    if (!status)
        return;
    auto frames = std::make_shared<int>(0);
    machine.add_notifier(MACHINE_NOTIFY_FRAME,
                         [&machine, frames, path = std::string(status)]
                         {
                             auto *const ui = dynamic_cast<zelk_ui_manager *>(machine.ui());
                             if (!ui)
                                 return;
                             ui::menu::global_state &menus = ui::menu::get_global_state(*ui);
                             if (++*frames == 30)
                             {
                                 menus.stack_push(std::make_unique<ui::menu_game_options>(
                                     *ui, machine.render().ui_container(), s_filters, nullptr));
                                 ui->show_menu();
                             }
                             std::string line = "frames " + std::to_string(*frames);
                             if (ui::menu *const top = menus.top(); top && ui->is_menu_active())
                             {
                                 line += std::string(" top ") + typeid(*top).name();
                                 if (ui::menu_item const *const item = top->selected_item())
                                     line += " selected " + item->text();
                             }
                             std::ofstream(path + ".new") << line << "\n";
                             std::rename((path + ".new").c_str(), path.c_str());
                         });
    machine.add_notifier(MACHINE_NOTIFY_EXIT,
                         [&machine]
                         {
                             auto const entry = machine.options().get_entry("rompath");
                             std::printf("probe: rompath %s priority %d\n", machine.options().value("rompath"),
                                         entry ? entry->priority() : -1);
                             ui_options saved;
                             util::core_file::ptr ini;
                             std::string const path = std::string(machine.options().value("inipath")) + "/ui.ini";
                             if (!util::core_file::open(path, OPEN_FLAG_READ, ini))
                             {
                                 try
                                 {
                                     saved.parse_ini_file(*ini, OPTION_PRIORITY_MAIN_INI, true, true);
                                 }
                                 catch (...)
                                 {
                                 }
                             }
                             std::printf("probe: ui.ini ui_text_color %s\n", saved.value("ui_text_color"));
                             std::fflush(stdout);
                         });
}

} // namespace

int main(int argc, char *argv[])
{
    zelk::test::run_scenario_scope const scenario(zelk::test::run_scenario{attotime::never, {}, &watch});
    return osd_main(argc, argv,
                    [](emu_options &options, osd_interface &osd, std::vector<std::string> &args)
                    { return emulator_info::start_frontend(options, osd, args); });
}
