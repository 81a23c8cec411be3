/*
 * Keeps a stack of menus and runs the top one per frame: ui_handler() activates it, then
 * do_handle() refreshes metrics, fills an empty list through populate(), and passes handle() the
 * result of process(), which draws, reads input and yields at most one event. Drawing precedes
 * input because draw() sets the scroll window and hover index that the input code acts on. Popped
 * menus wait on a free list until do_handle() has returned, so a menu may pop itself while its own
 * code runs. Autopause menus use the activation callbacks to pause the machine while they are up.
 */
#include "menu.h"

#include "mainmenu.h"

#include "frontend/cheat.h"
#include "frontend/zelkmgr.h"

#include "lib/util/corestr.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"
#include "emu/render/rendutil.h"
#include "emu/screen.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

constexpr u32 FLAGS_ALPHA = 0x100;
constexpr u32 FLAGS_HIGHLIGHT = 0x204100;
constexpr u32 FLAGS_ARROW = 0x200100;
constexpr float LINE_WIDTH = 0.002f;

// Returns true when the file opened and decoding left a valid bitmap. The jpeg flag alone picks
// the decoder; the name is not inspected.
bool load_background(running_machine &machine, bitmap_argb32 &bitmap, char const *name, bool jpeg)
{
    emu_file file(".", OPEN_FLAG_READ);
    // open() reports an error as a true value, so this branch is the failure.
    if (file.open(name))
        return false;
    if (jpeg)
        render_load_jpeg(bitmap, file);
    else
        render_load_png(bitmap, file);
    (void)machine;
    // The decoders' own results are not looked at; the state of the bitmap decides.
    return bitmap.valid();
}

} // namespace

//-------------------------------------------------
//  Stack and session state
//-------------------------------------------------

menu::global_state::global_state(zelk_ui_manager &ui)
    : widgets_manager(ui.machine()), m_ui(ui),
      m_background_texture(make_texture(ui.machine().render(), &render_texture::hq_scale))
{
    running_machine &machine = ui.machine();
    // With the option off, or with another system running, the bitmap pointer stays null, and
    // draw_background() relies on that test.
    if (ui.options().int_value("use_background") && std::string_view(machine.system().name) == "___empty")
    {
        auto bitmap = std::make_unique<bitmap_argb32>();
        // The JPEG is tried first; the short-circuit means the PNG is opened only when the JPEG
        // could not be loaded.
        if (load_background(machine, *bitmap, "background.jpg", true) ||
            load_background(machine, *bitmap, "background.png", false))
        {
            // The texture is given the bitmap object itself. Moving the unique_ptr afterwards
            // hands over ownership without relocating that object, so the texture's source stays
            // in place.
            m_background_texture->set_bitmap(*bitmap, bitmap->cliprect(), TEXFORMAT_ARGB32);
            m_background_bitmap = std::move(bitmap);
        }
    }
}

menu::global_state::~global_state()
{
    // Menus are popped one by one rather than just released, so their deactivated and dismissed
    // callbacks still run. The texture goes before the bitmap it was set from.
    while (m_stack_top)
        stack_pop();
    clear_free_list();
    m_background_texture.reset();
    m_background_bitmap.reset();
}

// Takes ownership of the item and links the old top beneath it. The new menu is not activated
// here; the loop in ui_handler() does that before it is first drawn.
void menu::global_state::stack_push(std::unique_ptr<menu> &&item)
{
    if (m_stack_top && m_stack_top->m_is_active)
    {
        // The flag drops before the callback, so a push or pop made inside menu_deactivated() does
        // not deactivate the same menu a second time.
        m_stack_top->m_is_active = false;
        m_stack_top->menu_deactivated();
    }
    item->m_parent = std::move(m_stack_top);
    m_stack_top = std::move(item);
    // Resetting the input keeps the press that opened this menu from acting on it as well.
    m_ui.machine().ui_input().reset();
}

// Unlinks the top menu but does not destroy it, since the caller is often a method of that very
// menu. Popping an empty stack does nothing.
void menu::global_state::stack_pop()
{
    if (!m_stack_top)
        return;
    // Leaving a single-use menu also closes the interface, even if other menus lie below it;
    // ui_handler() reads this flag after do_handle().
    if (m_stack_top->m_single_use)
        m_hide_pending = true;
    if (m_stack_top->m_is_active)
    {
        m_stack_top->m_is_active = false;
        m_stack_top->menu_deactivated();
    }
    m_stack_top->menu_dismissed();
    // The m_parent link serves both chains, so the order matters: take the top out, let its parent
    // become the top, then reuse the link for the free list. With C on B on A, one pop leaves B on
    // A with C in the free list; a second leaves A, with B then C in the free list.
    std::unique_ptr<menu> popped = std::move(m_stack_top);
    m_stack_top = std::move(popped->m_parent);
    popped->m_parent = std::move(m_free_list);
    m_free_list = std::move(popped);
    m_ui.machine().ui_input().reset();
}

// The menus removed here stay allocated on the free list until clear_free_list() runs, so a menu
// may call this on the stack that holds it.
void menu::global_state::stack_reset()
{
    while (m_stack_top)
        stack_pop();
}

void menu::global_state::clear_free_list()
{
    // The list holds the most recently popped first; free the oldest first, each alone.
    std::vector<std::unique_ptr<menu>> freed;
    while (m_free_list)
    {
        // Cutting the link before storing the menu lets its destructor find no chain to free. A
        // list of B then C becomes the vector B, C, and pop_back() destroys C first.
        std::unique_ptr<menu> next = std::move(m_free_list->m_parent);
        freed.push_back(std::move(m_free_list));
        m_free_list = std::move(next);
    }
    while (!freed.empty())
        freed.pop_back();
}

bool menu::global_state::stack_has_special_main_menu() const noexcept
{
    // The search starts at the top menu itself, so a special main menu counts whether it is
    // showing or buried under others.
    for (menu const *item = m_stack_top.get(); item; item = item->m_parent.get())
        if (item->m_special_main)
            return true;
    return false;
}

// Runs one frame of the menu system. Returns HANDLER_CANCEL when the interface should close and 0
// when it should stay up.
u32 menu::global_state::ui_handler(render_container &container)
{
    // An empty stack means the interface was just opened, so the root menu is created on demand.
    if (!m_stack_top)
        stack_push(std::make_unique<menu_main>(m_ui, container));

    // menu_activated() may push or pop menus and so change the top, hence a loop rather than a
    // single call. The flag is set before the callback so that a push from inside it deactivates
    // this menu properly.
    while (m_stack_top && !m_stack_top->m_is_active)
    {
        m_stack_top->m_is_active = true;
        m_stack_top->menu_activated();
    }

    // Clearing this after activation discards hide requests made by pops during activation; what
    // counts below is what do_handle() asks for.
    m_hide_pending = false;
    // Activation may have popped the last menu, so the top is tested again.
    if (m_stack_top)
        m_stack_top->do_handle();

    // This must wait until do_handle() has returned: a menu that popped itself was still executing
    // until then.
    clear_free_list();

    if (m_ui.is_menu_active() && (m_hide_pending || !m_stack_top))
    {
        if (m_stack_top)
        {
            // A single-use menu is dropped when the interface closes. Another menu stays on the
            // stack but inactive, so reopening resumes at the same place and calls its
            // menu_activated() again.
            if (m_stack_top->m_single_use)
            {
                // This pop raises m_hide_pending once more, which has no effect because the next
                // call clears it before use.
                stack_pop();
                clear_free_list();
            }
            else if (m_stack_top->m_is_active)
            {
                m_stack_top->m_is_active = false;
                m_stack_top->menu_deactivated();
            }
        }
        return zelk_ui_manager::HANDLER_CANCEL;
    }
    return 0;
}

menu::global_state &menu::get_global_state(zelk_ui_manager &ui)
{
    return ui.get_session_data<menu, global_state_wrapper>(ui);
}

zelk_ui_manager::handler_callback_func menu::get_ui_handler(zelk_ui_manager &ui)
{
    global_state &state = get_global_state(ui);
    // The callback holds a plain pointer to the state, so the state must outlive it.
    return zelk_ui_manager::handler_callback_func(&global_state::ui_handler, &state);
}

//-------------------------------------------------
//  Rows and selection
//-------------------------------------------------

menu::menu(zelk_ui_manager &ui, render_container &container)
    : m_global(get_global_state(ui)), m_ui(ui), m_container(container)
{
}

menu::~menu()
{
    // The chain below goes with this menu; free it iteratively, not by recursion.
    while (m_parent)
    {
        // The grandparent is taken out first. Assigning it to m_parent then destroys the menu in
        // between with its own link already empty, so destructors do not nest however deep the
        // stack is.
        std::unique_ptr<menu> below = std::move(m_parent->m_parent);
        m_parent = std::move(below);
    }
}

running_machine &menu::machine() const noexcept
{
    return m_ui.machine();
}

// Adds a row and restores the selection remembered by reset(). With a back row present, new rows
// go in just before it: from [Back], appending A and B gives [A, Back], then [A, B, Back].
void menu::item_append(std::string &&text, std::string &&subtext, u32 flags, void *ref, menu_item_type type)
{
    menu_item item(std::move(text), std::move(subtext), flags, ref, type);
    std::size_t index;
    // The list is empty when do_handle() adds the back row itself, so that row takes the plain
    // push_back() path.
    if (!m_items.empty() && m_back_item)
    {
        index = m_items.size() - 1;
        m_items.insert(m_items.end() - 1, std::move(item));
    }
    else
    {
        index = m_items.size();
        m_items.push_back(std::move(item));
    }
    // A null m_restore_ref is excluded explicitly; otherwise rows without a ref would match after
    // a reset that did not ask for one.
    if (m_restore_index == int(index) || (m_restore_ref && m_restore_ref == ref))
        m_selected_index = int(index);
    // Inserted rows get the index before the back row, so the test above cannot find a selection
    // that was on the back row. With a restore index of 2, this test matches once [A, B, Back]
    // exists.
    if (m_restore_index == int(m_items.size()) - 1)
        m_selected_index = int(m_items.size()) - 1;
}

void menu::item_append(menu_item_type type, u32 flags)
{
    // The dashes give the row some text, but draw() recognises the type and paints a rule instead.
    if (type == menu_item_type::separator)
        item_append(std::string("---"), std::string(), flags, nullptr, menu_item_type::separator);
}

void menu::item_append_on_off(std::string const &text, bool state, u32 flags, void *ref, menu_item_type type)
{
    // The arrow points to the state the row can change to: left from On, right from Off. A
    // disabled row gets neither arrow nor ref, so the left and right keys are ignored on it unless
    // the menu sets PF_LRALWAYS.
    if (flags & ITEM_DISABLED)
        ref = nullptr;
    else
        flags |= state ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW;
    item_append(std::string(text), std::string(state ? lang_translate("On") : lang_translate("Off")), flags, ref, type);
}

// Empties the list, which is the signal for do_handle() to call populate() again on its next run.
// The chosen option decides what item_append() will use to find the old selection.
void menu::reset(reset_options options)
{
    m_restore_index = 0;
    m_restore_ref = nullptr;
    // The index or ref has to be read before the rows are cleared. Keeping the ref follows a row
    // that moved; keeping the position stays at the same line whatever is there.
    if (options == reset_options::keep_position)
        m_restore_index = m_selected_index;
    else if (options == reset_options::keep_ref)
        m_restore_ref = selected_ref();
    m_items.clear();
    m_shown_items = 0;
    m_selected_index = 0;
}

bool menu::is_selectable(menu_item const &item) const noexcept
{
    return !(item.flags() & ITEM_DISABLED) && item.type() != menu_item_type::separator;
}

bool menu::selectable_index(int index) const noexcept
{
    // The range test comes first, so -1, meaning no selection, is a valid argument.
    return index >= 0 && std::size_t(index) < m_items.size() && is_selectable(m_items[index]);
}

// Moves the selection in the given direction, +1 or -1, until it rests on a selectable row,
// wrapping at the ends. A row that is already selectable is kept. The result is -1 if no row
// qualifies.
void menu::step_to_selectable(int direction)
{
    int const count = int(m_items.size());
    if (count == 0)
    {
        m_selected_index = -1;
        return;
    }
    for (int tries = 0; tries < count; ++tries)
    {
        if (selectable_index(m_selected_index))
            return;
        // Adding count keeps the remainder from going negative: with 5 rows, stepping back from 0
        // gives (0 - 1 + 5) % 5 = 4.
        m_selected_index = (m_selected_index + direction + count) % count;
    }
    // Nothing in the list can be selected.
    if (!selectable_index(m_selected_index))
        m_selected_index = -1;
}

// Picks the first row with this ref, so rows sharing a ref resolve to the topmost. Without a match
// the selection is -1, which validate_selection() turns into the first selectable row in the next
// process().
void menu::set_selection(void *ref)
{
    m_selected_index = -1;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].ref() == ref)
        {
            m_selected_index = int(i);
            return;
        }
}

void menu::select_first_item()
{
    // The window goes to the very top even when the selection has to step down, so unselectable
    // rows above the first choice stay visible.
    m_first_shown = 0;
    m_selected_index = 0;
    step_to_selectable(+1);
}

void menu::select_last_item()
{
    int const count = int(m_items.size());
    // Starting the window on the last row is deliberately too far; draw() pulls it back. With 10
    // rows and 5 lines, 9 is recentred to 7 and then limited to 5.
    m_first_shown = count - 1;
    m_selected_index = std::max(count - 1, 0);
    step_to_selectable(-1);
}

// Clamps the selection into the list before looking for a selectable row, so a large jump stops at
// the end instead of wrapping. An empty list ends with -1.
void menu::validate_selection(int direction)
{
    int const count = int(m_items.size());
    if (m_selected_index < 0)
        m_selected_index = 0;
    else if (m_selected_index >= count)
        m_selected_index = count - 1;
    step_to_selectable(direction);
}

// Claims the frame's single key. Once key is set, later calls return false without polling, so the
// order of calls in handle_keys() is the priority of the inputs.
bool menu::exclusive_input_pressed(int &key, int type, int speed)
{
    if (key != IPT_INVALID)
        return false;
    if (!machine().ui_input().pressed_repeat(type, speed))
        return false;
    key = type;
    return true;
}

void menu::map_mouse()
{
    // Starting from the cleared state means the pointer counts as a hit only if both the lookup
    // and the mapping succeed.
    ignore_mouse();
    s32 x = -1;
    s32 y = -1;
    bool button = false;
    render_target *const target = machine().ui_input().find_mouse(&x, &y, &button);
    if (target && target->map_point_container(x, y, m_container, m_pointer_x, m_pointer_y))
    {
        m_pointer_hit = true;
        m_pointer_pressed = button;
    }
    else
    {
        // The mapping was handed these members directly, so they are put back to a position
        // outside the container when it fails.
        m_pointer_x = -1.0f;
        m_pointer_y = -1.0f;
    }
}

void menu::ignore_mouse()
{
    m_pointer_hit = false;
    m_pointer_pressed = false;
    m_pointer_x = -1.0f;
    m_pointer_y = -1.0f;
}

//-------------------------------------------------
//  Frame cycle
//-------------------------------------------------

void menu::do_handle()
{
    // A missing target or a negative size becomes 0, which recompute_metrics() takes as nothing to
    // snap to. Clamping before the cast avoids a huge unsigned value.
    render_target *const target = machine().render().ui_target();
    u32 const width = target ? u32(std::max(target->width(), 0)) : 0;
    u32 const height = target ? u32(std::max(target->height(), 0)) : 0;
    float const aspect = machine().render().ui_aspect(&m_container);
    // The aspect is compared by negated equality so that a NaN also counts as a change.
    if (width != m_last_target_width || height != m_last_target_height || !(aspect == m_last_aspect))
    {
        m_last_target_width = width;
        m_last_target_height = height;
        m_last_aspect = aspect;
        recompute_metrics(width, height, aspect);
    }

    // An empty list means it was never filled or was reset. The back row is added before
    // populate() because item_append() keeps it last from then on.
    if (m_items.empty())
    {
        m_in_populate = true;
        if (m_back_item)
            item_append(std::string(lang_translate("Return to Previous Menu")), std::string(), 0, nullptr);
        try
        {
            populate();
        }
        catch (...)
        {
            // A half-built list is thrown away, so the next frame starts populating from scratch
            // rather than showing partial rows.
            m_items.clear();
            m_in_populate = false;
            throw;
        }
        m_in_populate = false;
    }

    // handle() runs even without an event and then receives null. process() may already have
    // popped this menu, but the free list keeps it alive for this call.
    handle(process());
}

// Sizes are fractions of the container, with the aspect turning heights into matching widths.
// Snapping rounds down to whole pixels: 0.0371 of 1080 lines is 40.07, so it becomes 40 / 1080. A
// height under one pixel snaps to 0, which draw() has to allow for.
void menu::recompute_metrics(u32 width, u32 height, float aspect)
{
    float const lh = m_ui.get_line_height(1.0f);
    float const tfh = m_ui.target_font_height();
    // Whole target pixels when there is a target to snap to.
    auto snap = [](float value, u32 size) { return size ? std::floor(value * float(size)) / float(size) : value; };
    m_line_h = snap(lh, height);
    m_gutter_w = snap(0.5f * lh * aspect, width);
    m_border_y = snap(tfh * 0.25f, height);
    m_border_x = snap(tfh * 0.25f * aspect, width);
    // The arrow sizes derive from the snapped line height, so they keep their proportion to the
    // rows actually drawn.
    m_side_arrow_w = 0.4f * m_line_h * aspect;
    m_scroll_arrow_w = m_line_h * aspect;
}

// Draws the menus, then reads input, and returns the event or null. The selection is validated
// first because draw() and the event both depend on it.
menu::event const *menu::process()
{
    m_last_event.key = IPT_INVALID;
    validate_selection(+1);

    // Menus below down to a special main menu show, dimmed, behind this one.
    std::vector<menu *> below;
    for (menu *item = m_parent.get(); item; item = item->m_parent.get())
    {
        // The walk stops at the nearest special main menu, which ends up last in the vector. If
        // the chain holds none, nothing behind this menu is drawn.
        below.push_back(item);
        if (item->m_special_main)
            break;
    }
    if (!below.empty() && below.back()->m_special_main)
    {
        // Reverse order paints the deepest menu first, so nearer ones cover it. The dimming quad
        // then lies over them but under this menu.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            (*it)->draw(PF_NO_INPUT);
        m_container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(0x72000000), nullptr, FLAGS_ALPHA);
    }

    draw(m_proc_flags);

    if (!(m_proc_flags & (PF_NOKEYS | PF_NO_INPUT)))
    {
        handle_events(m_proc_flags, m_last_event);
        // Mouse and character events take precedence: keys are polled only if the event queue
        // produced none, which limits a frame to one event.
        if (m_last_event.key == IPT_INVALID)
            handle_keys(m_proc_flags, m_last_event.key);
    }

    // An event needs a row to refer to, so a key pressed with nothing selectable is not passed to
    // handle().
    if (m_last_event.key == IPT_INVALID || !selected_item())
        return nullptr;
    // The item is looked up after input was processed, so for a navigation key it is the row moved
    // to, not the one left.
    m_last_event.item = selected_item();
    m_last_event.item_ref = m_last_event.item->ref();
    return &m_last_event;
}

//-------------------------------------------------
//  Drawing
//-------------------------------------------------

text_layout menu::create_layout(float width, text_layout::text_justify justify, text_layout::word_wrapping wrap)
{
    // The line height and aspect are those stored by do_handle(), so layouts match the rows only
    // once it has run for this menu.
    return text_layout(m_ui.get_font(), m_line_h * m_last_aspect, m_line_h, width, justify, wrap);
}

void menu::highlight(float x0, float y0, float x1, float y1, rgb_t color)
{
    m_container.add_quad(x0, y0, x1, y1, color, m_global.hilight_texture(), FLAGS_HIGHLIGHT);
}

void menu::draw_arrow(float x0, float y0, float x1, float y1, rgb_t color, u32 orientation)
{
    m_container.add_quad(x0, y0, x1, y1, color, m_global.arrow_texture(), FLAGS_ARROW | orientation);
}

void menu::draw_background()
{
    bitmap_argb32 const *const bitmap = m_global.background_bitmap();
    // The option is checked again at drawing time, so turning it off hides a picture that is
    // already loaded.
    if (m_ui.options().int_value("use_background") && bitmap && bitmap->valid())
        m_container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t::white(), m_global.background_texture(), FLAGS_ALPHA);
}

// Places a box above (direction -1) or below (+1) the menu, centred and at least as wide as it.
// With origy 0.2, yspan 0.1 and a border of 0.01, direction -1 gives 0.1 to 0.19, leaving one
// border as a gap.
void menu::extra_text_position(float origx1, float origx2, float origy, float yspan, text_layout &layout, int direction,
                               float &x1, float &y1, float &x2, float &y2)
{
    float const width = std::max(origx2 - origx1, layout.actual_width() + 2.0f * m_border_x);
    x1 = 0.5f - width * 0.5f;
    x2 = x1 + width;
    y1 = origy + yspan * float(direction);
    y2 = origy + m_border_y * float(direction);
    // Below the menu the far edge is computed first and comes out larger: origy 0.8 gives 0.9 and
    // 0.81, which must trade places.
    if (y1 > y2)
        std::swap(y1, y2);
}

void menu::extra_text_draw_box(float origx1, float origx2, float origy, float yspan, std::string_view text,
                               int direction)
{
    text_layout layout = create_layout(1.0f, text_layout::text_justify::LEFT, text_layout::word_wrapping::WORD);
    layout.add_text(text, text_layout::char_style{rgb_t::white(), rgb_t(0), 1.0f});
    float x1, y1, x2, y2;
    extra_text_position(origx1, origx2, origy, yspan, layout, direction, x1, y1, x2, y2);
    m_ui.draw_outlined_box(m_container, x1, y1, x2, y2, m_ui.colors().background_color());
    layout.emit(m_container, x1 + m_border_x, y1 + m_border_y);
}

void menu::extra_text_render(float top, float bottom, float origx1, float origy1, float origx2, float origy2,
                             std::string_view header, std::string_view footer)
{
    // An empty header or footer gets no box at all, not an empty one.
    if (!header.empty())
        extra_text_draw_box(origx1, origx2, origy1, top, header, -1);
    if (!footer.empty())
        extra_text_draw_box(origx1, origx2, origy2, bottom, footer, +1);
}

void menu::draw_lines_below(std::vector<std::string> const &lines, float x1, float x2, float y2, float bottom,
                            rgb_t fill, text_layout::word_wrapping wrap)
{
    draw_lines_box(lines, x1, x2, y2 + m_border_y, y2 + bottom, fill, wrap);
}

// Measures the lines first so the box can grow past x1 to x2 when one is wider. The height is not
// measured: the caller must pass a y1 that leaves room for one m_line_h per line plus the borders.
void menu::draw_lines_box(std::vector<std::string> const &lines, float x1, float x2, float y0, float y1, rgb_t fill,
                          text_layout::word_wrapping wrap)
{
    float w = (x2 - x1) - 2.0f * m_border_x;
    for (std::string const &line : lines)
    {
        // Empty lines are skipped for the width but still take up a line in the drawing loop, so
        // they work as spacers.
        if (line.empty())
            continue;
        text_layout layout = create_layout(1.0f, text_layout::text_justify::CENTER, wrap);
        layout.add_text(line, text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
        w = std::max(w, layout.actual_width());
    }
    ui_colors const &colors = m_ui.colors();
    m_ui.draw_outlined_box(m_container, 0.5f - w * 0.5f - m_border_x, y0, 0.5f + w * 0.5f + m_border_x, y1, fill);
    // Other wrapping modes become truncation, because the loop below moves down by one line per
    // string and wrapped text would run into the next.
    auto const text_wrap = wrap == text_layout::word_wrapping::NEVER ? zelk_ui_manager::word_wrapping::NEVER
                                                                     : zelk_ui_manager::word_wrapping::TRUNCATE;
    float y = y0 + m_border_y;
    for (std::string const &line : lines)
    {
        m_ui.draw_text_full(m_container, line, 0.5f - w * 0.5f, y, w, zelk_ui_manager::text_justify::CENTER, text_wrap,
                            zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                            nullptr, m_line_h);
        y += m_line_h;
    }
}

// Returns the widest of count strings but no less than floor, so an empty set gives floor itself.
// The pointer must cover count strings.
float menu::widest_line(std::string const *lines, std::size_t count, float floor)
{
    float widest = floor;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (lines[i].empty())
            continue;
        text_layout layout = create_layout(1.0f, text_layout::text_justify::CENTER, text_layout::word_wrapping::NEVER);
        layout.add_text(lines[i], text_layout::char_style{rgb_t::white(), rgb_t(0), 1.0f});
        widest = std::max(widest, layout.actual_width());
    }
    return widest;
}

// Hook for menus that paint in the space reserved by m_custom_top and m_custom_bottom. draw()
// calls it last, so an override paints over the list, and it receives the edges of the list's box.
void menu::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)selectedref, (void)top, (void)bottom, (void)x1, (void)y1, (void)x2, (void)y2;
}

// Lays out and paints the menu, but also updates m_first_shown, m_shown_lines, m_shown_items and
// m_hover_index. The input code uses those values, so they have to describe what was just drawn.
void menu::draw(u32 flags)
{
    using justify = text_layout::text_justify;
    using wrapping = text_layout::word_wrapping;
    using mode = zelk_ui_manager::draw_mode;

    float const aspect = machine().render().ui_aspect(&m_container);
    int const count = int(m_items.size());
    ui_colors const &colors = m_ui.colors();
    render_target *const target = machine().render().ui_target();
    s32 const target_height = target ? target->height() : 0;

    if (m_ui.show_fps_counter())
        m_ui.draw_text_full(m_container, machine().video().speed_text(), 0.0f, 0.0f, 1.0f, justify::RIGHT,
                            wrapping::WORD, mode::opaque, rgb_t::white(), rgb_t::black());

    float const max_width = 1.0f - 2.0f * (m_border_x + 0.002f * aspect);

    if (m_special_main)
        draw_background();

    // Every row's width, every frame: measured as get_string_width does, the aspect read once.
    render_font &font = m_ui.get_font();
    float const measure_aspect = machine().render().ui_aspect();
    auto const text_width = [&font, measure_aspect, this](std::string_view text)
    { return font.utf8string_width(m_line_h, measure_aspect, text); };
    float max_item_width = 0.0f;
    for (menu_item const &item : m_items)
    {
        // A gutter goes on both sides, and two more separate text from subtext: with gutters of
        // 0.01, text 0.2 and subtext 0.1 the row needs 0.34. Headings reserve extra width for the
        // rules beside them.
        float width = m_gutter_w + text_width(item.text()) + m_gutter_w;
        if (!item.subtext().empty())
            width += 2.0f * m_gutter_w + text_width(item.subtext());
        else if (item.flags() & ITEM_HEADING)
            width += 4.0f * m_scroll_arrow_w;
        max_item_width = std::max(max_item_width, width);
    }
    float const total_height = float(count) * m_line_h;

    std::optional<text_layout> title_layout;
    float title_extra = 0.0f;
    if (m_title)
    {
        title_layout.emplace(create_layout(max_width - 2.0f * m_gutter_w, justify::CENTER, wrapping::WORD));
        title_layout->add_text(*m_title, text_layout::char_style{colors.text_color(), rgb_t(0), 1.0f});
        // Three borders: one above the title text, one below it, and one as the gap between the
        // title's box and what follows.
        title_extra = 3.0f * m_border_y + title_layout->actual_height();
    }
    float const top_extra = title_extra + m_custom_top;
    float const all_extra = top_extra + m_custom_bottom;

    float const visible_width = std::min(max_width, max_item_width + 0.01f);
    float visible_height = total_height + 0.01f;
    // When the rows and extras do not fit, the list gets whatever height is left and will scroll.
    if (all_extra + visible_height + 2.0f * m_border_y > 1.0f)
        visible_height = 1.0f - 2.0f * m_border_y - all_extra;

    // The guards avoid a division by zero and a negative height when the extras fill the screen.
    // With lines of 0.04 and borders of 0.01, 30 rows are cut to 0.98 and 24 lines fit. For a
    // short list, the 0.01 added above keeps rounding from losing the last row.
    int lines = (m_line_h > 0.0f && visible_height > 0.0f) ? int(std::floor(visible_height / m_line_h)) : 0;
    m_shown_lines = std::clamp(lines, 0, count);
    visible_height = float(m_shown_lines) * m_line_h;

    float const visible_left = (1.0f - visible_width) * 0.5f;
    // The list and its extras are centred as one block, and the list starts below the upper
    // extras. Rounding to a whole pixel keeps the rows on the same grid as their snapped height.
    float visible_top = (1.0f - visible_height - all_extra) * 0.5f + top_extra;
    if (target_height > 0)
        visible_top = std::round(visible_top * float(target_height)) / float(target_height);

    float const x1 = visible_left - m_border_x;
    float const x2 = visible_left + visible_width + m_border_x;
    float const y1 = visible_top - m_border_y;
    float const y2 = visible_top + visible_height + m_border_y;

    // With PF_CUSTOM_ONLY the frame, title and rows are skipped, yet the geometry above is still
    // needed for custom_render().
    if (!(flags & PF_CUSTOM_ONLY))
    {
        if (title_layout)
        {
            float const title_width = title_layout->actual_width();
            // The title's box is widened to the list's box when the title is narrower, so their
            // sides line up.
            float const bx1 = std::min((1.0f - title_width) * 0.5f - m_gutter_w - m_border_x, x1);
            float const bx2 = std::max((1.0f - title_width) * 0.5f + title_width + m_gutter_w + m_border_x, x2);
            float const by1 = y1 - top_extra;
            m_ui.draw_outlined_box(m_container, bx1, by1, bx2, y1 - m_custom_top - m_border_y, rgb_t(0xef0a660a));
            // The position uses the layout's full width, not the width of its text, because the
            // text is already centred inside the layout.
            title_layout->emit(m_container, (1.0f - title_layout->width()) * 0.5f, by1 + m_border_y);
        }
        m_ui.draw_outlined_box(m_container, x1, y1, x2, y2, colors.background_color());
    }

    // The scroll window keeps the selection off the arrow lines.
    int const selected = m_selected_index;
    int const visible = m_shown_lines;
    bool show_up = false;
    bool show_down = false;
    if (visible > 0)
    {
        // A selection outside the window, or on its top line, recentres it: with 10 lines starting
        // at row 3, selecting row 13 moves the start to 13 - 5 = 8.
        if (selected >= m_first_shown + visible || selected <= m_first_shown)
            m_first_shown = selected - visible / 2;
        if (m_first_shown < 0 || selected == 0)
            m_first_shown = 0;
        else if (m_first_shown > count - visible || selected == count - 1)
            m_first_shown = count - visible;
        else if (selected >= m_first_shown + visible - 2)
            m_first_shown = selected - visible + 2;
        if (visible < count)
        {
            show_up = m_first_shown > 0;
            show_down = m_first_shown + visible < count;
            // Lines used by arrows show no row, so 10 lines with both arrows count as 8 items. The
            // paging code depends on this number.
            m_shown_items = visible - (show_up ? 1 : 0) - (show_down ? 1 : 0);
        }
        else
            m_shown_items = visible;
    }
    else
        m_shown_items = 0;

    // A value past the last row stands for no row under the pointer until the loop finds one.
    m_hover_index = count + 1;
    // Menus painted as a backdrop must not react to the pointer, so their state is cleared instead
    // of mapped.
    if (flags & (PF_CUSTOM_ONLY | PF_NO_INPUT))
        ignore_mouse();
    else
        map_mouse();

    bool want_popup = false;
    if (!(flags & PF_CUSTOM_ONLY) && visible > 0)
    {
        float const effective_left = visible_left + m_gutter_w;
        float const effective_width = visible_width - 2.0f * m_gutter_w;
        std::string_view const on_text = lang_translate(std::string_view("On"));
        std::string_view const off_text = lang_translate(std::string_view("Off"));
        std::string_view const auto_text = lang_translate(std::string_view("Auto"));
        for (int line = 0; line < visible; ++line)
        {
            int const row = m_first_shown + line;
            if (row < 0 || row >= count)
                break;
            menu_item const &item = m_items[row];
            float const line_y0 = visible_top + float(line) * m_line_h;
            float const line_y1 = line_y0 + m_line_h;
            rgb_t fg = colors.text_color();
            rgb_t bg = colors.text_bg_color();
            rgb_t fg2 = colors.subitem_color();
            rgb_t fg3 = colors.clone_color();
            // An arrow replaces the row that falls on its line; that row is neither drawn nor
            // available to the pointer.
            bool const is_up = line == 0 && show_up;
            bool const is_down = line == visible - 1 && show_down;
            bool const pointer_in = m_pointer_hit && m_pointer_x >= x1 + 0.001f && m_pointer_x < x2 - 0.001f &&
                                    m_pointer_y >= line_y0 && m_pointer_y < line_y1;
            // The hit area is inset by the same 0.001 as the highlight, so what lights up is what
            // a click will act on.
            if (pointer_in)
            {
                if (is_up)
                    m_hover_index = HOVER_SCROLL_UP;
                else if (is_down)
                    m_hover_index = HOVER_SCROLL_DOWN;
                else if (is_selectable(item))
                    m_hover_index = row;
            }
            // Selection colours take priority over hover colours when the pointer is on the
            // selected row.
            if (row == selected)
            {
                fg = fg2 = fg3 = colors.selected_color();
                bg = colors.selected_bg_color();
            }
            else if (pointer_in && (is_up || is_down || is_selectable(item)))
            {
                fg = fg2 = fg3 = colors.mouseover_color();
                bg = colors.mouseover_bg_color();
            }
            if (bg != colors.text_bg_color())
                highlight(x1 + 0.001f, line_y0, x2 - 0.001f, line_y1, bg);

            if (is_up || is_down)
            {
                float const mid = (x1 + x2) * 0.5f;
                draw_arrow(mid - m_scroll_arrow_w * 0.5f, line_y0 + 0.25f * m_line_h, mid + m_scroll_arrow_w * 0.5f,
                           line_y0 + 0.75f * m_line_h, fg, is_up ? ROT0 : ORIENTATION_FLIP_Y);
            }
            else if (item.type() == menu_item_type::separator)
            {
                m_container.add_line(visible_left, line_y0 + 0.5f * m_line_h, visible_left + visible_width,
                                     line_y0 + 0.5f * m_line_h, LINE_WIDTH, colors.border_color(), FLAGS_ALPHA);
            }
            else if (item.subtext().empty())
            {
                if (item.flags() & ITEM_HEADING)
                {
                    float const heading_width = text_width(item.text());
                    // The heading is centred and the rest is split evenly: a width of 0.6 with
                    // text of 0.2 leaves 0.2 per side, and each rule stops one border short of the
                    // text.
                    float const pad = (visible_width - heading_width) * 0.5f;
                    float const y = line_y0 + 0.5f * m_line_h;
                    m_container.add_line(visible_left, y, visible_left + pad - m_border_x, y, LINE_WIDTH,
                                         colors.border_color(), FLAGS_ALPHA);
                    m_container.add_line(visible_left + visible_width - pad + m_border_x, y,
                                         visible_left + visible_width, y, LINE_WIDTH, colors.border_color(),
                                         FLAGS_ALPHA);
                }
                m_ui.draw_text_full(m_container, item.text(), effective_left, line_y0, effective_width,
                                    (item.flags() & ITEM_HEADING) ? justify::CENTER : justify::LEFT, wrapping::TRUNCATE,
                                    mode::plain, fg, bg, nullptr, nullptr, m_line_h);
            }
            else
            {
                // Filled in by the text call with the width actually drawn, which decides how much
                // of the row is left for the subtext.
                float item_width = 0.0f;
                m_ui.draw_text_full(m_container, item.text(), effective_left, line_y0, effective_width, justify::LEFT,
                                    wrapping::TRUNCATE, mode::plain, fg, bg, &item_width, nullptr, m_line_h);
                float sub_width = 0.0f;
                if (item.flags() & ITEM_COLOR_BOX)
                {
                    // The subtext is read as a hexadecimal colour and shown as a swatch. Its width
                    // is that of a fixed eight-digit sample, so swatches line up whatever the
                    // value's length.
                    rgb_t const color(u32(std::strtoul(item.subtext().c_str(), nullptr, 16)));
                    sub_width = text_width("FF00FF00");
                    m_ui.draw_outlined_box(m_container, effective_left + effective_width - sub_width, line_y0 + 0.004f,
                                           effective_left + effective_width, line_y1 - 0.004f, color);
                }
                else
                {
                    std::string_view subtext = item.subtext();
                    item_width += 2.0f * m_gutter_w;
                    // With 0.5 for the row and 0.22 taken by the text and gap, 0.28 remains; a
                    // subtext of 0.35 is replaced by dots. For the selected row, the full text is
                    // shown in a popup after the loop.
                    if (text_width(subtext) > effective_width - item_width)
                    {
                        subtext = "...";
                        if (row == selected)
                            want_popup = true;
                    }
                    // The comparison uses the item's own subtext, not the possibly shortened copy.
                    // These colours also replace the selection colour, except on ITEM_INVERT rows,
                    // which are drawn with fg3.
                    if (!core_stricmp(item.subtext(), on_text))
                        fg2 = rgb_t(0xff00ff00);
                    else if (!core_stricmp(item.subtext(), off_text))
                        fg2 = rgb_t(0xffff0000);
                    else if (!core_stricmp(item.subtext(), auto_text))
                        fg2 = rgb_t(0xffffff00);
                    m_ui.draw_text_full(m_container, subtext, effective_left + item_width, line_y0,
                                        effective_width - item_width, justify::RIGHT, wrapping::TRUNCATE, mode::plain,
                                        (item.flags() & ITEM_INVERT) ? fg3 : fg2, bg, &sub_width, nullptr, m_line_h);
                }
                if (row == selected)
                {
                    float const ay0 = line_y0 + 0.1f * m_line_h;
                    float const ay1 = line_y0 + 0.9f * m_line_h;
                    if (item.flags() & ITEM_LEFT_ARROW)
                    {
                        // The left arrow stands just outside the subtext, so it depends on the
                        // width drawn above; the right arrow sits in the right gutter.
                        float const ax = effective_left + effective_width - sub_width - m_gutter_w;
                        draw_arrow(ax, ay0, ax + m_side_arrow_w, ay1, fg, ORIENTATION_SWAP_XY);
                        if (m_pointer_hit && m_pointer_x >= ax && m_pointer_x < ax + m_side_arrow_w &&
                            m_pointer_y >= ay0 && m_pointer_y < ay1)
                            m_hover_index = HOVER_ITEM_LEFT;
                    }
                    if (item.flags() & ITEM_RIGHT_ARROW)
                    {
                        float const bx = effective_left + effective_width + m_gutter_w;
                        draw_arrow(bx - m_side_arrow_w, ay0, bx, ay1, fg, ROT90);
                        if (m_pointer_hit && m_pointer_x >= bx - m_side_arrow_w && m_pointer_x < bx &&
                            m_pointer_y >= ay0 && m_pointer_y < ay1)
                            m_hover_index = HOVER_ITEM_RIGHT;
                    }
                }
            }
        }
    }

    if (want_popup)
    {
        // Drawn after the loop so that later rows cannot cover it. The flag is raised solely for
        // the selected row, so the index is valid here.
        menu_item const &item = m_items[selected];
        float const line_y = visible_top + float(selected - m_first_shown) * m_line_h;
        float tw = 0.0f;
        float th = 0.0f;
        // This call only measures, wrapping at three quarters of the list's width; the results
        // size and place the box before the text is drawn.
        m_ui.draw_text_full(m_container, item.subtext(), 0.0f, 0.0f, visible_width * 0.75f, justify::RIGHT,
                            wrapping::WORD, mode::measure, rgb_t::white(), rgb_t::black(), &tw, &th, m_line_h);
        float const tx = visible_left + visible_width - tw - m_border_x;
        float ty = line_y + m_line_h + m_border_y;
        if (ty + th + m_border_y > visible_height)
            ty = line_y - th - m_border_y;
        m_ui.draw_outlined_box(m_container, tx - m_border_x, ty - m_border_y, tx + tw + m_border_x,
                               ty + th + m_border_y,
                               (item.flags() & ITEM_INVERT) ? colors.selected_bg_color() : colors.background_color());
        m_ui.draw_text_full(m_container, item.subtext(), tx, ty, tw, justify::RIGHT, wrapping::WORD, mode::plain,
                            colors.selected_color(), colors.selected_bg_color());
    }

    custom_render(selected_ref(), m_custom_top, m_custom_bottom, x1, y1, x2, y2);
}

//-------------------------------------------------
//  Input
//-------------------------------------------------

void menu::move_previous(int lines)
{
    // Wrapping to the end happens from row 0 itself. A longer step is clamped first: from row 2,
    // moving 5 lines gives -3 and stops at 0, and the next move wraps.
    if (m_selected_index == 0)
        select_last_item();
    else
    {
        m_selected_index -= lines;
        validate_selection(-1);
    }
    // These steps only nudge the window after the selection; draw() brings the result back within
    // its limits.
    if (m_first_shown != 0 && m_first_shown >= m_selected_index)
        --m_first_shown;
    if (m_first_shown >= m_selected_index && m_shown_items != m_shown_lines)
        m_first_shown -= lines;
}

void menu::move_next(int lines)
{
    int const count = int(m_items.size());
    if (m_selected_index == count - 1)
        select_first_item();
    else
    {
        m_selected_index += lines;
        validate_selection(+1);
    }
    // The extra 1 accounts for the up arrow's line. With the start at 3 and 8 items shown, row 11
    // is the last one visible, so row 12 is past the window and the start moves to 4.
    auto past_window = [this]
    { return m_selected_index >= m_first_shown + m_shown_items + (m_first_shown != 0 ? 1 : 0); };
    if (past_window())
        ++m_first_shown;
    if (past_window())
        m_first_shown += lines;
}

void menu::move_page_up()
{
    int const count = int(m_items.size());
    // At least one line per page, whatever fits.
    int const step = std::max(m_shown_items, 1);
    m_selected_index -= step;
    // At the end of the list there is no down arrow, so one more item is shown than in the middle.
    // Taking that one off keeps pages equal: with 10 lines, 9 - 1 at the end matches 8 elsewhere.
    m_first_shown -= std::max(m_shown_items - ((m_first_shown + m_shown_lines >= count) ? 1 : 0), 1);
    // Searching forward matters if the first rows cannot be selected: searching back from row 0
    // would wrap to the end of the list.
    validate_selection(+1);
}

// A page is the visible lines less the two arrows. At the top there is no up arrow, so one more
// row was already visible: with 10 lines, row 0 jumps to 9, while other rows advance by 8.
void menu::move_page_down()
{
    bool const from_top = m_selected_index == 0;
    int const step = std::max(m_shown_lines - 2, 1);
    m_selected_index += step + (from_top ? 1 : 0);
    m_first_shown += step;
    // Searching backwards keeps a page past the end from wrapping to the top when the last row
    // cannot be selected.
    validate_selection(-1);
}

// Leaving a special main menu means leaving the machine, so an exit is scheduled too. The flag is
// copied before the pop changes the stack.
void menu::pop_and_maybe_exit()
{
    bool const special = m_special_main;
    stack_pop();
    if (special)
        machine().schedule_exit();
}

void menu::handle_events(u32 flags, event &ev)
{
    int const count = int(m_items.size());
    ui_event local;
    // Events that merely move the selection let the loop go on; one that produces a key returns at
    // once and leaves the rest queued for a later frame.
    while (machine().ui_input().pop_event(&local))
    {
        switch (local.event_type)
        {
        case ui_event::type::MOUSE_DOWN:
            // An override that takes the click also ends event handling for this frame.
            if (custom_mouse_down())
                return;
            if (flags & PF_ONLY_CHAR)
                break;
            // A single click just selects the row; activating it takes a double click.
            if (m_hover_index >= 0 && m_hover_index < count)
                m_selected_index = m_hover_index;
            else if (m_hover_index == HOVER_SCROLL_UP)
            {
                // Menus that do their own navigation get the page key as an event, and the list's
                // window is left alone.
                if (flags & PF_CUSTOMNAV)
                {
                    ev.key = IPT_UI_PAGE_UP;
                    return;
                }
                m_selected_index = std::max(m_selected_index - m_shown_items, 0);
                m_first_shown -= m_shown_items - ((m_first_shown + m_shown_lines >= count) ? 1 : 0);
            }
            else if (m_hover_index == HOVER_SCROLL_DOWN)
            {
                if (flags & PF_CUSTOMNAV)
                {
                    ev.key = IPT_UI_PAGE_DOWN;
                    return;
                }
                // Follows the same arithmetic as move_page_down(), including the extra row when
                // leaving the top, but limits the result to the last row directly.
                m_selected_index =
                    std::min(m_selected_index + m_shown_lines - 2 + (m_selected_index == 0 ? 1 : 0), count - 1);
                m_first_shown += m_shown_lines - 2;
            }
            else if (m_hover_index == HOVER_ITEM_LEFT)
            {
                ev.key = IPT_UI_LEFT;
                return;
            }
            else if (m_hover_index == HOVER_ITEM_RIGHT)
            {
                ev.key = IPT_UI_RIGHT;
                return;
            }
            break;

        case ui_event::type::MOUSE_DOUBLE_CLICK:
            if (flags & PF_ONLY_CHAR)
                break;
            if (m_hover_index >= 0 && m_hover_index < count)
            {
                m_selected_index = m_hover_index;
                ev.key = IPT_UI_SELECT;
                // The back row is recognised by being last, so activating it is reported as a
                // cancel and pops the menu here.
                if (m_selected_index == count - 1 && m_back_item)
                {
                    ev.key = IPT_UI_CANCEL;
                    pop_and_maybe_exit();
                }
                return;
            }
            break;

        case ui_event::type::MOUSE_WHEEL:
        {
            // A hostile line count cannot move further than the list is long.
            int const lines = std::clamp(local.num_lines, -std::max(count, 1), std::max(count, 1));
            // A menu scrolling its own content (a text of many lines behind one row) gets the
            // wheel's own line count, bounded only against overflow.
            int const own = std::clamp(local.num_lines, -(1 << 20), 1 << 20);
            // The sign carries the direction: a positive zdelta, which moves the list up, is
            // passed as a negative count. If the override takes the scroll, the selection does not
            // move.
            if (custom_mouse_scroll(local.zdelta > 0 ? -own : own))
                break;
            if (flags & (PF_ONLY_CHAR | PF_CUSTOMNAV))
                break;
            if (count == 0)
                break;
            if (local.zdelta > 0)
                move_previous(lines);
            else
                move_next(lines);
            break;
        }

        case ui_event::type::IME_CHAR:
            // Characters are delivered even under PF_ONLY_CHAR. Returning here gives one character
            // per frame, so none overwrites another in the event.
            ev.key = IPT_SPECIAL;
            ev.character = local.ch;
            return;

        default:
            break;
        }
    }
}

// Polls the keys in order of priority and applies the ones the menu itself understands. The key
// stays set afterwards, so handle() still learns about it.
void menu::handle_keys(u32 flags, int &key)
{
    bool const ignore_pause = (flags & PF_IGNOREPAUSE) || m_global.stack_has_special_main_menu();
    int const count = int(m_items.size());
    if (count == 0)
        return;

    if (exclusive_input_pressed(key, IPT_UI_SELECT, 0))
    {
        // Selecting the back row is turned into a cancel, as for the double click.
        if (m_selected_index == count - 1 && m_back_item)
        {
            key = IPT_UI_CANCEL;
            pop_and_maybe_exit();
        }
        return;
    }

    if (!(flags & PF_NOKEYS) && exclusive_input_pressed(key, IPT_UI_CONFIGURE, 0))
    {
        // With a special main menu on the stack the interface cannot be hidden. The key then
        // remains claimed, so no later exclusive input is taken and handle() receives it.
        if (!m_global.stack_has_special_main_menu())
        {
            // Both branches close the interface: popping a single-use menu raises the hide flag by
            // itself, while the request leaves another kind of menu on the stack to come back to.
            if (m_single_use)
                stack_pop();
            else
                m_global.request_hide();
            return;
        }
    }

    if (flags & PF_ONLY_CHAR)
        return;

    if (exclusive_input_pressed(key, IPT_UI_CANCEL, 0))
    {
        // An override returning true means the cancel was used inside the menu, which then stays
        // open.
        if (!custom_ui_cancel())
            pop_and_maybe_exit();
        return;
    }

    // A click handled earlier may have changed the selection, so it is checked again before its
    // flags are read.
    validate_selection(+1);
    menu_item const *const item = selected_item();
    // Left and right count only where the row shows the matching arrow, unless PF_LRALWAYS is set.
    // The sweep at the end reuses these flags so that an ignored key does not slip through there.
    bool const ignore_left = !(flags & PF_LRALWAYS) && !(item && (item->flags() & ITEM_LEFT_ARROW));
    bool const ignore_right = !(flags & PF_LRALWAYS) && !(item && (item->flags() & ITEM_RIGHT_ARROW));
    int const lr_speed = (flags & PF_LRREPEAT) ? 6 : 0;

    if (!ignore_left && exclusive_input_pressed(key, IPT_UI_LEFT, lr_speed))
        return;
    if (!ignore_right && exclusive_input_pressed(key, IPT_UI_RIGHT, lr_speed))
        return;

    bool const custom_nav = flags & PF_CUSTOMNAV;
    bool const have_selection = m_selected_index >= 0;
    if (exclusive_input_pressed(key, IPT_UI_UP, 6))
    {
        // Custom navigation leaves the selection alone and hands the key over. Otherwise the list
        // moves first, and handle() sees the key together with the new row.
        if (!custom_nav && have_selection)
            move_previous(1);
        if (custom_nav)
            return;
    }
    else if (exclusive_input_pressed(key, IPT_UI_DOWN, 6))
    {
        if (!custom_nav && have_selection)
            move_next(1);
        if (custom_nav)
            return;
    }
    else if (exclusive_input_pressed(key, IPT_UI_PAGE_UP, 6))
    {
        if (!custom_nav && have_selection)
            move_page_up();
        if (custom_nav)
            return;
    }
    else if (exclusive_input_pressed(key, IPT_UI_PAGE_DOWN, 6))
    {
        if (!custom_nav && have_selection)
            move_page_down();
        if (custom_nav)
            return;
    }
    else if (exclusive_input_pressed(key, IPT_UI_HOME, 0))
    {
        // Home and End set the selection from scratch, so unlike the relative moves they need no
        // existing one.
        if (!custom_nav)
            select_first_item();
        if (custom_nav)
            return;
    }
    else if (exclusive_input_pressed(key, IPT_UI_END, 0))
    {
        if (!custom_nav)
            select_last_item();
        if (custom_nav)
            return;
    }

    if (!ignore_pause && exclusive_input_pressed(key, IPT_UI_PAUSE, 0))
    {
        if (machine().paused())
            machine().resume();
        else
            machine().pause();
    }

    // This uses the plain press test rather than the exclusive one, so it works even when another
    // key was claimed and does not itself become the event.
    if (machine().ui_input().pressed(IPT_UI_TOGGLE_CHEAT))
    {
        // Both the manager's type and its cheat object are checked, since either may be absent.
        zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(machine().manager());
        if (manager && manager->cheat())
            manager->cheat()->set_enable(!manager->cheat()->enabled());
    }

    if (key == IPT_INVALID)
    {
        // Catches the remaining interface inputs so that menus can react to keys the list does not
        // use. The first one found in enumeration order wins.
        for (int type = int(IPT_UI_CONFIGURE); type < int(IPT_UI_LAST); ++type)
        {
            if ((ignore_pause && type == IPT_UI_PAUSE) || (ignore_left && type == IPT_UI_LEFT) ||
                (ignore_right && type == IPT_UI_RIGHT))
                continue;
            if (exclusive_input_pressed(key, type, 0))
                break;
        }
    }
}

//-------------------------------------------------
//  Pausing while a menu is up
//-------------------------------------------------

void autopause_menu::menu_activated()
{
    // A machine that was already paused is noted as such, so closing the menu will leave it
    // paused.
    if (machine().paused())
    {
        m_paused_on_entry = true;
        m_user_resumed = false;
    }
    else
    {
        m_paused_on_entry = false;
        // If the user resumed the machine while the menu was up last time, that choice is
        // respected and it keeps running.
        if (!m_user_resumed)
            machine().pause();
    }
}

// Undoes the pause made on activation and records the user's choice. For example: the menu pauses
// a running machine, the user resumes it, the menu closes with the machine running, and the next
// activation does not pause it again.
void autopause_menu::menu_deactivated()
{
    if (machine().paused())
    {
        m_user_resumed = false;
        // Still paused on leaving, the machine is resumed only if this menu was what paused it.
        if (!m_paused_on_entry)
            machine().resume();
    }
    else
        m_user_resumed = true;
}

} // namespace ui
