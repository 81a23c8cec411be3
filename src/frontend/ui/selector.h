// The common chooser: picks one string out of a list handed over by its creator, with
// type-to-search that narrows and reorders the list by similarity.
#ifndef ZELK_FRONTEND_UI_SELECTOR_H
#define ZELK_FRONTEND_UI_SELECTOR_H

#include "menu.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace ui
{

class menu_selector : public menu
{
public:
    // The handler gets the chosen entry's index in the given list, at most once and before the
    // chooser pops itself; cancelling calls nothing. An initial of -1 selects nothing special.
    menu_selector(zelk_ui_manager &ui, render_container &container, std::string &&title,
                  std::vector<std::string> &&entries, int initial, std::function<void(int)> &&handler);
    ~menu_selector() override;

    std::string const &search_text() const noexcept { return m_search_text; }

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    bool custom_ui_cancel() override { return !m_search_text.empty(); }

private:
    static constexpr std::size_t MAX_MATCHES = 200;

    void populate() override;
    void handle(event const *ev) override;

    void find_matches();

    std::string m_caption;
    std::string m_search_text;
    std::vector<std::string> m_entries;
    std::function<void(int)> m_on_choice;
    int m_first_selection;
    std::vector<std::u32string> m_folded;
    std::array<std::string *, MAX_MATCHES + 1> m_matches;
};

} // namespace ui

#endif
