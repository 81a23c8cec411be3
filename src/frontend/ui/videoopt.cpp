/*
 * Builds the two menus through which the user picks a render target and changes how it is drawn.
 * The first menu carries each target's pointer in its rows and, on select, pushes the second menu
 * for that target. The second turns the target's current state into rows tagged with the reference
 * numbers below, and its handler maps a reference back to one setter on the target. No copy of the
 * settings is kept: after each change the menu is reset and its rows are read afresh from the
 * target.
 */
#include "videoopt.h"

#include "utils.h"

#include "emu/render/layout.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/video.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

// References identify rows in menu_video_options. None is zero, since handle() drops events with a
// null reference. Toggles and views add their index to a base, so the toggle range ends where the
// views begin: toggle 3 is 0x203, view 3 is 0x303, and a toggle index must stay below 0x100.
enum : std::uintptr_t
{
    ITEM_ROTATE = 0x100,
    ITEM_ZOOM = 0x101,
    ITEM_UNEVENSTRETCH = 0x102,
    ITEM_KEEPASPECT = 0x103,
    ITEM_TOGGLE_FIRST = 0x200,
    ITEM_VIEW_FIRST = 0x300
};

constexpr int SWAP_XY = 4;

// A quarter turn of an orientation: clockwise XORs ROT90 (5) while X and Y are not swapped,
// counter-clockwise ROT270 (6); a swapped orientation takes the other value.
int turned(int orientation, bool clockwise)
{
    // Repeated clockwise turns run 0, 5, 3, 6 and back to 0: 0^5=5, then 5 is swapped so 5^6=3,
    // then 3^5=6, and 6^6=0. Counter-clockwise runs the same ring backwards.
    bool const swapped = (orientation & SWAP_XY) != 0;
    return orientation ^ ((clockwise != swapped) ? 5 : 6);
}

char const *rotation_text(int orientation)
{
    // Only the four pure rotations have a text; a mirrored orientation shows an empty value.
    switch (orientation)
    {
    case 0:
        return "None";
    case 5:
        return "CW 90°";
    case 3:
        return "180°";
    case 6:
        return "CCW 90°";
    default:
        return "";
    }
}

// Indexed by the target's scale mode, so the order must follow the mode numbers 0 to 4.
char const *const SCALE_TEXTS[] = {"On", "X Only", "Y Only", "X or Y (Auto)", "Off"};

} // namespace

//-------------------------------------------------
//  Targets
//-------------------------------------------------

menu_video_targets::menu_video_targets(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Video Options"));
}

menu_video_targets::~menu_video_targets() = default;

void menu_video_targets::populate()
{
    for (int i = 0;; ++i)
    {
        render_target *const target = machine().render().target_by_index(i);
        if (!target)
            break;
        // The target pointer itself is the row's reference, which handle() casts back.
        item_append(util::string_format(lang_translate("Screen #%d"), i), 0, target);
    }
    item_append(std::string("Snapshot"), 0, machine().video().snapshot_target());
    item_append(menu_item_type::separator);
}

void menu_video_targets::handle(event const *ev)
{
    if (!ev || !ev->item_ref || ev->key != IPT_UI_SELECT)
        return;
    render_target &target = *static_cast<render_target *>(ev->item_ref);
    // The snapshot target is recognised by address, because its row looks like the others to this
    // handler.
    bool const snapshot = &target == machine().video().snapshot_target();
    stack_push(std::make_unique<menu_video_options>(ui(), container(), ev->item->text(), target, snapshot));
}

//-------------------------------------------------
//  One target
//-------------------------------------------------

menu_video_options::menu_video_options(zelk_ui_manager &ui, render_container &container, std::string_view title,
                                       render_target &target, bool snapshot)
    : menu(ui, container), m_target(target), m_snapshot(snapshot)
{
    set_title(util::string_format(lang_translate("Video Options: %1$s"), title));
    if (lists_views())
    {
        // The views are the first rows, so the index of the current view is also its row; this
        // opens the menu with that view selected.
        m_selected_index = int(m_target.view());
        reset(reset_options::keep_position);
    }
}

menu_video_options::~menu_video_options() = default;

bool menu_video_options::lists_views() const
{
    // When snapshots are taken in native form, the snapshot target offers no choice of view.
    return !m_snapshot || !machine().video().snap_native();
}

void menu_video_options::populate()
{
    if (lists_views())
    {
        for (unsigned i = 0; char const *name = m_target.view_name(i); ++i)
            item_append(std::string(name), 0, item_ref(ITEM_VIEW_FIRST + i));
        item_append(menu_item_type::separator);
    }

    layout_view const *const view = m_target.current_view();
    if (view && !view->toggles().empty())
    {
        auto const &toggles = view->toggles();
        u32 const mask = m_target.visibility_mask();
        for (std::size_t i = 0; i < toggles.size(); ++i)
        {
            u32 const own = toggles[i].mask();
            bool eclipsed = false;
            for (std::size_t p = 0; p < i && !eclipsed; ++p)
            {
                u32 const earlier = toggles[p].mask();
                // A toggle is eclipsed when an earlier one is not fully on and its bits all lie
                // within this one's. With earlier mask 1, own mask 3 and bit 0 clear, the row is
                // greyed and given no reference, so handle() ignores it.
                eclipsed = (mask & earlier) != earlier && (earlier & own) == earlier;
            }
            bool const on = (mask >> (i % 32)) & 1;
            item_append_on_off(toggles[i].name(), on, eclipsed ? (ITEM_INVERT | ITEM_DISABLED) : 0,
                               eclipsed ? nullptr : item_ref(ITEM_TOGGLE_FIRST + i));
        }
        item_append(menu_item_type::separator);
    }

    item_append(std::string(lang_translate("Rotate")), std::string(rotation_text(m_target.orientation())),
                ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW, item_ref(ITEM_ROTATE));
    // Zooming needs artwork around at least one visible screen; otherwise the row is greyed and
    // carries no reference.
    bool const can_zoom = view && view->has_art() && view->visible_screen_count() > 0;
    item_append_on_off(lang_translate("Zoom to Screen Area"), m_target.zoom_to_screen(),
                       can_zoom ? 0 : (ITEM_INVERT | ITEM_DISABLED), can_zoom ? item_ref(ITEM_ZOOM) : nullptr);
    if (!m_snapshot)
    {
        s32 const mode = m_target.scale_mode();
        char const *const scale = (mode >= 0 && mode < 5) ? SCALE_TEXTS[mode] : "";
        item_append(std::string(lang_translate("Non-Integer Scaling")), std::string(lang_translate(scale)),
                    ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW, item_ref(ITEM_UNEVENSTRETCH));
        item_append_on_off(lang_translate("Maintain Aspect Ratio"), m_target.keepaspect(), 0,
                           item_ref(ITEM_KEEPASPECT));
    }
    item_append(menu_item_type::separator);
}

void menu_video_options::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    std::uintptr_t const ref = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    bool const left_right = ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT;
    // Settings answer to left and right, views only to select. Any other key returns before the
    // recording check, so merely moving through the menu raises no message.
    bool const changing = ((ref == ITEM_ROTATE || ref == ITEM_ZOOM || ref == ITEM_UNEVENSTRETCH ||
                            ref == ITEM_KEEPASPECT || (ref >= ITEM_TOGGLE_FIRST && ref < ITEM_VIEW_FIRST)) &&
                           left_right) ||
                          (ref >= ITEM_VIEW_FIRST && ev->key == IPT_UI_SELECT);
    if (!changing)
        return;
    if (m_snapshot && machine().video().is_recording())
    {
        machine().popup_message(lang_translate("Cannot change options while recording!"));
        return;
    }

    bool const right = ev->key == IPT_UI_RIGHT;
    if (ref == ITEM_ROTATE)
    {
        m_target.set_orientation(turned(m_target.orientation(), right));
        if (m_target.is_ui_target())
        {
            render_container::user_settings settings = container().get_user_settings();
            // The target that shows the menus has its interface container turned the opposite way
            // by the same quarter, so the menu keeps its direction on the display while the
            // picture turns.
            settings.orientation = turned(settings.orientation, !right);
            container().set_user_settings(settings);
        }
    }
    else if (ref == ITEM_ZOOM)
    {
        m_target.set_zoom_to_screen(right);
        m_target.update_layer_config();
    }
    else if (ref == ITEM_UNEVENSTRETCH)
        m_target.set_scale_mode((m_target.scale_mode() + (right ? 1 : 4)) % 5);
    else if (ref == ITEM_KEEPASPECT)
        m_target.set_keepaspect(right);
    else if (ref >= ITEM_VIEW_FIRST)
        m_target.set_view(unsigned(ref - ITEM_VIEW_FIRST));
    else
        m_target.set_visibility_toggle(unsigned(ref - ITEM_TOGGLE_FIRST), right);
    // Rebuilding shows the new state, and can also change which toggles are eclipsed; keeping the
    // reference leaves the cursor on the row just used.
    reset(reset_options::keep_ref);
}

} // namespace ui
