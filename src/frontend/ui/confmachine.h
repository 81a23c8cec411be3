// The settings of one system chosen in the system browser, before it runs: its BIOS, its option
// submenus, its favourite status and saving them to the system's INI file.
#ifndef ZELK_FRONTEND_UI_CONFMACHINE_H
#define ZELK_FRONTEND_UI_CONFMACHINE_H

#include "menu.h"
#include "systemlist.h"

#include "emu/emuopts.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui
{

class menu_machine_configure : public menu
{
public:
    // The handler, when given, is called once as the menu goes, with (is a favourite now, the
    // favourite state changed).
    menu_machine_configure(zelk_ui_manager &ui, render_container &container, ui_system_info const &system,
                           std::function<void(bool, bool)> &&handler);
    ~menu_machine_configure() override;

    emu_options &system_options() noexcept { return m_system_options; }
    std::vector<std::pair<std::string, int>> const &bios_choices() const noexcept { return m_bios; }
    std::size_t current_bios() const noexcept { return m_current_bios; }

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    void setup_bios();
    void save_settings();

    std::function<void(bool, bool)> m_handler;
    ui_system_info const &m_system;
    emu_options m_system_options;
    std::vector<std::pair<std::string, int>> m_bios; // display text and BIOS number
    std::size_t m_current_bios = 0;
    bool m_was_favorite = false;
    bool m_want_favorite = false;
};

} // namespace ui

#endif
