/*
 * Shows a list of strings, narrows it as the user types and hands the index of the one picked to a
 * callback. A change of the search text leads to a reset, after which populate builds the rows
 * from the whole list or from what find_matches ranked. Rows carry the address of their string in
 * m_entries and handle turns it back into an index, so that vector must not be resized or
 * reordered. The search forms in m_folded stay between searches and match m_entries by position.
 */
#include "selector.h"

#include "systemlist.h"
#include "utils.h"

#include "emu/ioport.h"

#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/util/strformat.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <limits>

namespace ui
{

namespace
{

char const *selector_text(char const *message)
{
    return util::lang_translate("menu-selector", message);
}

} // namespace

menu_selector::menu_selector(zelk_ui_manager &ui, render_container &container, std::string &&title,
                             std::vector<std::string> &&entries, int initial, std::function<void(int)> &&handler)
    : menu(ui, container), m_caption(std::move(title)), m_entries(std::move(entries)), m_on_choice(std::move(handler)),
      m_first_selection(initial)
{
    m_matches.fill(nullptr);
}

menu_selector::~menu_selector() = default;

void menu_selector::populate()
{
    set_title(util::string_format(selector_text("%1$s - Search: %2$s_"), m_caption, m_search_text));

    if (!m_search_text.empty())
    {
        find_matches();
        // The loop ends at the null that find_matches stores after the last match.
        for (std::size_t i = 0; m_matches[i]; ++i)
            item_append(std::string(*m_matches[i]), std::string(), 0, m_matches[i]);
        if (!m_matches[0])
            item_append(std::string(selector_text("[no matches]")), std::string(), ITEM_DISABLED, nullptr);
    }
    else
    {
        void *initial = nullptr;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
        {
            item_append(std::string(m_entries[i]), std::string(), 0, &m_entries[i]);
            // The -1 for no initial choice must be ruled out before the conversion to an unsigned
            // type; an index past the end simply matches no row.
            if (m_first_selection >= 0 && std::size_t(m_first_selection) == i)
                initial = &m_entries[i];
        }
        if (m_entries.empty())
            item_append(std::string(selector_text("[no choices]")), std::string(), ITEM_DISABLED, nullptr);
        if (initial)
            set_selection(initial);
    }

    item_append(menu_item_type::separator);
    // Used up by the first build, so clearing a search later does not jump back to the initial
    // entry.
    m_first_selection = -1;
}

void menu_selector::handle(event const *ev)
{
    if (!ev)
        return;
    switch (ev->key)
    {
    case IPT_UI_SELECT:
        if (ev->item_ref)
        {
            // The reference points into m_entries, so the subtraction gives the index in the given
            // list even when the rows are in search order: the third string gives 2.
            auto const index = static_cast<std::string const *>(ev->item_ref) - m_entries.data();
            if (index >= 0 && std::size_t(index) < m_entries.size())
            {
                m_on_choice(int(index));
                stack_pop();
            }
        }
        break;

    case IPT_UI_CANCEL:
        // With search text present, cancel only clears it and brings back the whole list.
        if (!m_search_text.empty())
        {
            m_search_text.clear();
            reset(reset_options::first_item);
        }
        break;

    case IPT_UI_PASTE:
        if (paste_text(m_search_text, std::numeric_limits<std::size_t>::max(), uchar_is_printable))
            reset(reset_options::first_item);
        break;

    case IPT_SPECIAL:
        // Backspace (8) and delete (127) arrive as characters. Both take off one whole UTF-8
        // character, so a two-byte letter goes in one press.
        if (ev->character == 8 || ev->character == 127)
        {
            if (!m_search_text.empty())
            {
                char const *const end = m_search_text.c_str() + m_search_text.size();
                m_search_text.resize(std::size_t(utf8_previous_char(end) - m_search_text.c_str()));
                reset(reset_options::first_item);
            }
        }
        else if (ev->character > 31 && uchar_is_printable(ev->character))
        {
            std::string const encoded = utf8_from_uchar(ev->character);
            if (!encoded.empty())
            {
                m_search_text.append(encoded);
                reset(reset_options::first_item);
            }
        }
        break;

    default:
        break;
    }
}

void menu_selector::find_matches()
{
    std::u32string const key = search_key(m_search_text);

    // Forms are made once, in list order, as the search first needs them.
    m_folded.reserve(m_entries.size());
    while (m_folded.size() < m_entries.size())
        m_folded.emplace_back(search_key(m_entries[m_folded.size()]));

    // The best matches so far, by increasing distance; an equal distance goes after those
    // already held, so ties keep the list order.
    std::array<double, MAX_MATCHES> distances;
    // The starting value must lie above any distance that can occur, as an entry at 2.0 or more
    // would get no place.
    distances.fill(2.0);
    std::array<std::string *, MAX_MATCHES> ranked;
    ranked.fill(nullptr);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        double const distance = util::edit_distance(key, m_folded[i]);
        // With 0.1, 0.4 and 0.7 held, a new 0.4 gets position 2 and the 0.7 moves to 3. Both
        // arrays shift alike so that distance and string stay paired, and whatever was in the last
        // place drops out.
        std::size_t const pos =
            std::size_t(std::upper_bound(distances.begin(), distances.end(), distance) - distances.begin());
        if (pos >= MAX_MATCHES)
            continue;
        std::move_backward(distances.begin() + pos, distances.end() - 1, distances.end());
        std::move_backward(ranked.begin() + pos, ranked.end() - 1, ranked.end());
        distances[pos] = distance;
        ranked[pos] = &m_entries[i];
    }

    // With 30 entries the null goes to index 30; with 500 the count is 200 and the null takes the
    // extra place m_matches has for it.
    std::size_t const count = std::min(m_entries.size(), MAX_MATCHES);
    std::copy_n(ranked.begin(), count, m_matches.begin());
    m_matches[count] = nullptr;
}

void menu_selector::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    // Room below the list for the hint: one text line, the gap above its box and the margins above
    // and below the text. It has to change together with the offsets in custom_render.
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_selector::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref, (void)top, (void)y1;
    using justify = text_layout::text_justify;
    using wrapping = text_layout::word_wrapping;

    std::string const hint = util::string_format(selector_text("Double-click or press %1$s to select"),
                                                 ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD));
    float hint_width = 0.0f;
    if (!hint.empty())
    {
        text_layout layout = create_layout(1.0f, justify::CENTER, wrapping::NEVER);
        layout.add_text(hint, text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
        hint_width = layout.actual_width();
    }
    // The box is as wide as the menu's inside, or wider when the hint needs it.
    hint_width = std::max(x2 - x1 - 2.0f * m_border_x, hint_width);

    ui_colors const &colors = ui().colors();
    ui().draw_outlined_box(container(), 0.5f - hint_width * 0.5f - m_border_x, y2 + m_border_y,
                           0.5f + hint_width * 0.5f + m_border_x, y2 + bottom, colors.background_color());
    ui().draw_text_full(container(), hint, 0.5f - hint_width * 0.5f, y2 + 2.0f * m_border_y, hint_width,
                        justify::CENTER, wrapping::NEVER, zelk_ui_manager::draw_mode::plain, colors.text_color(),
                        colors.text_bg_color(), nullptr, nullptr, m_line_h);
}

} // namespace ui
