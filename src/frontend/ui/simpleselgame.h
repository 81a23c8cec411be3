// The one-page system chooser: up to 15 of the systems found in the ROM folders, narrowed by
// typing, with a short description of the highlighted one; it launches after a ROM check.
#ifndef ZELK_FRONTEND_UI_SIMPLESELGAME_H
#define ZELK_FRONTEND_UI_SIMPLESELGAME_H

#include "menu.h"

#include "emu/device.h"
#include "emu/gamedrv.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class driver_enumerator;

namespace ui
{

class simple_menu_select_game : public menu
{
public:
    static constexpr std::size_t MAX_VISIBLE_SYSTEMS = 15;
    // Typed and pasted text stops at this many bytes.
    static constexpr std::size_t MAX_SEARCH_BYTES = 255;

    simple_menu_select_game(zelk_ui_manager &mui, render_container &container, char const *gamename);
    ~simple_menu_select_game() override;

    // Makes a new chooser the only menu, with the named system as its search, over the paused
    // machine.
    static void force_game_select(zelk_ui_manager &mui, render_container &container);

    std::string const &search_text() const noexcept { return m_search; }
    bool showing_error() const noexcept { return m_error; }
    bool no_systems() const noexcept { return m_no_systems; }
    std::vector<game_driver const *> const &found() const noexcept { return m_driverlist; }
    // The top line and the four bottom lines with the bottom box's colour.
    std::string top_line() const;
    void bottom_lines(std::string (&lines)[4], rgb_t &color);

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    bool custom_ui_cancel() override { return !m_search.empty(); }
    void populate() override;
    void handle(event const *ev) override;

private:
    void build_driver_list();
    void inkey_select(event const &ev);
    void inkey_cancel();
    void inkey_special(event const &ev);
    // One box of lines centred under or over the list, shrunk when a line is too wide.
    void draw_box(std::string const *lines, std::size_t count, float x1, float x2, float ya, float yb, float texty,
                  rgb_t color);

    bool m_no_systems = false;
    bool m_error = false;
    bool m_rerandomize = false;
    std::string m_search;
    std::array<int, MAX_VISIBLE_SYSTEMS> m_matchlist;
    std::vector<game_driver const *> m_driverlist;
    std::unique_ptr<driver_enumerator> m_drivlist;
    game_driver const *m_cached_driver = nullptr;
    machine_flags::type m_cached_flags = machine_flags::NOT_WORKING;
    device_feature::type m_cached_unemulated = device_feature::NONE;
    device_feature::type m_cached_imperfect = device_feature::NONE;
    rgb_t m_cached_color;
};

} // namespace ui

#endif
