// Small machine menus: the bookkeeping counters, the BIOS choice of the system and its cards,
// the network devices' host interfaces and the plug-in switches.
#ifndef ZELK_FRONTEND_UI_MISCMENUS_H
#define ZELK_FRONTEND_UI_MISCMENUS_H

#include "textbox.h"

#include "frontend/infoxml.h"

#include "emu/attotime.h"

#include <vector>

class game_driver;
class render_crosshair;
class zelk_machine_manager;

namespace ui
{

// Whether the system or one of its current slot cards offers system BIOS choices.
bool has_bios_choices(running_machine &machine);
// The machine's own front-end manager, else the program's; null without either.
zelk_machine_manager *front_end(running_machine &machine);

class menu_bookkeeping : public menu_textbox
{
public:
    menu_bookkeeping(zelk_ui_manager &ui, render_container &container);

    // The text for a running time and the machine's counters.
    static std::string bookkeeping_text(running_machine &machine, attotime const &uptime);

protected:
    void menu_activated() override;
    void populate() override {}
    void handle(event const *ev) override;
    void populate_text(std::optional<text_layout> &layout, float &width, int &lines) override;

private:
    attotime m_prevtime;
};

class menu_bios_selection : public menu
{
public:
    menu_bios_selection(zelk_ui_manager &ui, render_container &container);

protected:
    void populate() override;
    void handle(event const *ev) override;
};

class menu_network_devices : public menu
{
public:
    menu_network_devices(zelk_ui_manager &ui, render_container &container);

protected:
    void populate() override;
    void handle(event const *ev) override;
};

class menu_plugins_configure : public menu
{
public:
    menu_plugins_configure(zelk_ui_manager &ui, render_container &container);
    // Writes "plugin.ini" with the switches as they are now.
    ~menu_plugins_configure() override;

protected:
    void populate() override;
    void handle(event const *ev) override;
};

// Writes the systems a browser shows to a numbered file in the UI settings folder.
class menu_export : public menu
{
public:
    menu_export(zelk_ui_manager &ui, render_container &container, std::vector<game_driver const *> &&list);

    // Accepts exactly the short names of the listed systems (device types sharing one too).
    info_xml_creator::filter_func filter() const;
    std::vector<game_driver const *> const &drivers() const noexcept { return m_list; }

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    // The first name not taken in the UI settings folder: "exported", else "exported_%04d".
    std::optional<std::string> free_name(char const *extension) const;

    std::vector<game_driver const *> m_list;
};

// The crosshair settings of each player whose crosshair is in use: when it shows and which
// picture, and the delay after which a crosshair shown on movement hides again.
class menu_crosshair : public menu
{
public:
    enum : u8
    {
        CROSSHAIR_ITEM_VIS = 0,
        CROSSHAIR_ITEM_PIC,
        CROSSHAIR_ITEM_AUTO_TIME
    };

    struct crosshair_item_data
    {
        render_crosshair *target_crosshair = nullptr;
        u8 record_kind = CROSSHAIR_ITEM_VIS;
        u8 player_index = 0;
        u8 lowest = 0;
        u8 highest = 0;
        u32 current_value = 0;
        u8 default_value = 0;
        std::string previous_picture;
        std::string next_picture;
    };

    menu_crosshair(zelk_ui_manager &ui, render_container &container);

    std::vector<crosshair_item_data> const &records() const noexcept { return m_records; }
    std::vector<std::string> const &pictures() const noexcept { return m_pictures; }
    // Entry 0 of the chooser's list is the built-in picture, entry k the k-th name; then the rows
    // are rebuilt, kept selected. An entry past the list changes nothing.
    void choose_picture(crosshair_item_data &data, std::size_t entry);

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    void find_pictures();

    std::vector<crosshair_item_data> m_records;
    std::vector<std::string> m_pictures;
};

} // namespace ui

#endif
