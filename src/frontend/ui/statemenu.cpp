#include "statemenu.h"

#include "lib/util/corestr.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

std::string menu_load_save_state_base::s_last_slot_name;

namespace
{

constexpr std::string_view STATE_EXTENSION = ".sta";

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The folder plus a name, with one "/" between them.
std::string join_path(std::string const &folder, std::string_view name)
{
    std::string result = folder;
    if (!result.empty() && result.back() != '/')
        result.push_back('/');
    result.append(name);
    return result;
}

} // namespace

menu_load_save_state_base::menu_load_save_state_base(zelk_ui_manager &ui, render_container &container,
                                                     std::string_view title, std::string_view prompt,
                                                     bool existing_only, bool one_shot)
    : autopause_menu(ui, container), m_slot_poller(ui.machine().input()), m_prompt_line(prompt),
      m_existing_only(existing_only), m_one_shot(one_shot)
{
    set_title(std::string(title));
    if (one_shot)
    {
        set_single_use(true);
        set_back_item(false);
    }
}

std::string menu_load_save_state_base::state_directory() const
{
    return join_path(machine().options().value(emu_options::OPTION_STATE_DIRECTORY),
                     machine().get_statename(machine().options().value(emu_options::OPTION_STATENAME)));
}

std::string menu_load_save_state_base::get_visible_name(std::string const &slot) const
{
    auto const found = m_slot_labels.find(slot);
    return found != m_slot_labels.end() ? found->second : slot;
}

void menu_load_save_state_base::slot_selected(std::string &&name)
{
    std::string copy = name;
    process_file(std::move(name));
    s_last_slot_name = std::move(copy);
}

void menu_load_save_state_base::recompute_metrics(u32 width, u32 height, float aspect)
{
    autopause_menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, 2.0f * m_line_h + 3.0f * m_border_y);
}

void menu_load_save_state_base::populate()
{
    input_manager &input = machine().input();
    if (m_slot_labels.empty())
    {
        for (int id = int(ITEM_ID_A); id <= int(ITEM_ID_Z); ++id)
            m_slot_labels.emplace(std::string(1, char('a' + id - ITEM_ID_A)),
                                  input.code_name(input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH,
                                                             ITEM_MODIFIER_NONE, input_item_id(id))));
        for (int id = int(ITEM_ID_0); id <= int(ITEM_ID_9); ++id)
            m_slot_labels.emplace(std::string(1, char('0' + id - ITEM_ID_0)),
                                  input.code_name(input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH,
                                                             ITEM_MODIFIER_NONE, input_item_id(id))));
        input_class &joysticks = input.device_class(DEVICE_CLASS_JOYSTICK);
        if (joysticks.enabled())
        {
            for (int index = 0; index <= joysticks.highest_index(); ++index)
            {
                input_device *const device = joysticks.device(index);
                if (!device)
                    continue;
                int const last = std::min<int>(device->highest_item(), int(ITEM_ID_BUTTON32));
                for (int id = int(ITEM_ID_BUTTON1); id <= last; ++id)
                {
                    input_device_item *const item = device->item(input_item_id(id));
                    if (!item || item->item_class() != ITEM_CLASS_SWITCH)
                        continue;
                    m_slot_labels.emplace(util::string_format("joy%i-%i", index, id - ITEM_ID_BUTTON1 + 1),
                                          input.code_name(input_code(DEVICE_CLASS_JOYSTICK, index, ITEM_CLASS_SWITCH,
                                                                     ITEM_MODIFIER_NONE, input_item_id(id))));
                }
            }
        }
    }

    std::string const folder = state_directory();
    m_entries_by_name.clear();
    std::vector<file_entry const *> listed;
    if (osd::directory::ptr dir = osd::directory::open(folder))
    {
        while (osd::directory::entry const *const entry = dir->read())
        {
            std::string_view const name = entry->name;
            if (entry->type != osd::directory::entry::entry_type::FILE || !ends_with(name, STATE_EXTENSION) ||
                name.size() == STATE_EXTENSION.size())
                continue;
            // Regular files only (links followed): not sockets, FIFOs or dangling links.
            struct stat info;
            if (::stat(join_path(folder, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            std::string slot(name.substr(0, name.size() - STATE_EXTENSION.size()));
            file_entry record{slot, get_visible_name(slot), entry->last_modified};
            auto const [where, added] = m_entries_by_name.emplace(std::move(slot), std::move(record));
            if (added)
                listed.push_back(&where->second);
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](file_entry const *a, file_entry const *b) { return a->modified_time > b->modified_time; });

    for (file_entry const *entry : listed)
    {
        std::time_t const seconds = std::time_t(
            std::chrono::duration_cast<std::chrono::seconds>(entry->modified_time.time_since_epoch()).count());
        std::tm local{};
        char date[128] = "";
        if (localtime_r(&seconds, &local))
            std::strftime(date, sizeof(date), "%c", &local);
        item_append(util::string_format("%s: %s", entry->display_name, date), std::string(), 0,
                    const_cast<file_entry *>(entry));
        if (entry->slot_name == s_last_slot_name)
            set_selection(const_cast<file_entry *>(entry));
    }
    if (listed.empty())
    {
        item_append(std::string(lang_translate("[no saved states found]")), ITEM_DISABLED, nullptr);
        set_selection(nullptr);
    }
    item_append(menu_item_type::separator);
    if (m_one_shot)
        item_append(std::string(lang_translate("Cancel")), 0, nullptr);

    m_slot_poller.reset();
    m_keys_released = false;
}

std::string menu_load_save_state_base::poll_inputs(input_code &code)
{
    input_code const pressed = m_slot_poller.poll();
    code = input_code();
    if (pressed == input_code())
    {
        m_keys_released = true;
        return std::string();
    }
    if (!m_keys_released)
        return std::string();
    input_item_id const id = pressed.item_id();
    if (pressed.device_class() == DEVICE_CLASS_KEYBOARD && id >= ITEM_ID_A && id <= ITEM_ID_Z)
    {
        code = pressed;
        return std::string(1, char('a' + id - ITEM_ID_A));
    }
    if (pressed.device_class() == DEVICE_CLASS_KEYBOARD && id >= ITEM_ID_0 && id <= ITEM_ID_9)
    {
        code = pressed;
        return std::string(1, char('0' + id - ITEM_ID_0));
    }
    if (pressed.device_class() == DEVICE_CLASS_JOYSTICK && pressed.item_class() == ITEM_CLASS_SWITCH &&
        pressed.item_modifier() == ITEM_MODIFIER_NONE && id >= ITEM_ID_BUTTON1 && id <= ITEM_ID_BUTTON32)
    {
        code = pressed;
        return util::string_format("joy%i-%i", pressed.device_index(), id - ITEM_ID_BUTTON1 + 1);
    }
    return std::string();
}

void menu_load_save_state_base::handle(event const *ev)
{
    if (m_held_code != input_code())
    {
        if (machine().input().code_value(m_held_code) == 0)
            stack_pop();
        return;
    }
    if (ev && ev->key == IPT_UI_SELECT)
    {
        if (ev->item_ref)
            slot_selected(std::string(static_cast<file_entry const *>(ev->item_ref)->slot_name));
        stack_pop();
        return;
    }
    if (ev && ev->key == IPT_UI_CLEAR && ev->item_ref)
    {
        m_confirm_entry = static_cast<file_entry const *>(ev->item_ref);
        m_confirm_text = util::string_format(
            lang_translate("Delete saved state %1$s?\nPress %2$s to delete\nPress %3$s to cancel"),
            m_confirm_entry->display_name, ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD),
            ui().get_general_input_setting(IPT_UI_CANCEL, 0, SEQ_TYPE_STANDARD));
        return;
    }
    if (!m_confirm_entry)
    {
        input_code code;
        std::string name = poll_inputs(code);
        if (!name.empty() && (!m_existing_only || m_entries_by_name.count(name)))
        {
            slot_selected(std::move(name));
            m_slot_poller.reset();
            m_held_code = code;
        }
    }
}

void menu_load_save_state_base::clear_confirmation()
{
    m_slot_poller.reset();
    m_confirm_text.clear();
    m_confirm_entry = nullptr;
    m_keys_released = false;
}

void menu_load_save_state_base::handle_keys(u32 flags, int &key)
{
    if (m_confirm_entry)
    {
        if (exclusive_input_pressed(key, IPT_UI_SELECT, 0))
        {
            // The name comes from the folder's own listing, so the path stays inside it.
            std::string const path = join_path(state_directory(), m_confirm_entry->slot_name + ".sta");
            std::error_condition const err = osd_file::remove(path);
            if (err)
            {
                osd_printf_error("Error removing file %s for state %s (%s:%d %s)\n", path,
                                 m_confirm_entry->display_name, err.category().name(), err.value(), err.message());
                machine().popup_message(
                    util::string_format(lang_translate("Error removing saved state file %1$s"), path));
            }
            clear_confirmation();
            reset(reset_options::keep_position);
        }
        else if (exclusive_input_pressed(key, IPT_UI_CANCEL, 0))
            clear_confirmation();
        key = IPT_INVALID;
        return;
    }
    if (m_held_code != input_code())
    {
        key = IPT_INVALID;
        return;
    }
    autopause_menu::handle_keys(flags, key);
}

void menu_load_save_state_base::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2,
                                              float y2)
{
    (void)top, (void)bottom, (void)y1;
    std::vector<std::string_view> lines;
    if (!m_prompt_line.empty())
        lines.push_back(m_prompt_line);
    if (selectedref)
    {
        if (m_delete_hint.empty())
            m_delete_hint = util::string_format(lang_translate("Press %1$s to delete"),
                                                ui().get_general_input_setting(IPT_UI_CLEAR, 0, SEQ_TYPE_STANDARD));
        lines.push_back(m_delete_hint);
    }
    if (!lines.empty())
    {
        float width = x2 - x1 - 2.0f * m_border_x;
        for (std::string_view line : lines)
        {
            text_layout layout =
                create_layout(1.0f, text_layout::text_justify::CENTER, text_layout::word_wrapping::NEVER);
            layout.add_text(line, text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
            width = std::max(width, layout.actual_width());
        }
        ui_colors const &colors = ui().colors();
        ui().draw_outlined_box(container(), 0.5f - width * 0.5f - m_border_x, y2 + m_border_y,
                               0.5f + width * 0.5f + m_border_x,
                               y2 + 3.0f * m_border_y + float(lines.size()) * m_line_h, colors.background_color());
        for (std::size_t n = 0; n < lines.size(); ++n)
            ui().draw_text_full(container(), lines[n], 0.5f - width * 0.5f,
                                y2 + 2.0f * m_border_y + float(n) * m_line_h, width,
                                zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::NEVER,
                                zelk_ui_manager::draw_mode::plain, colors.text_color(), colors.text_bg_color(), nullptr,
                                nullptr, m_line_h);
    }
    if (!m_confirm_text.empty())
        ui().draw_text_box(container(), m_confirm_text, zelk_ui_manager::text_justify::CENTER, 0.5f, 0.5f,
                           ui().colors().background_color());
}

menu_save_state::menu_save_state(zelk_ui_manager &ui, render_container &container, bool one_shot)
    : menu_load_save_state_base(
          ui, container, lang_translate(std::string_view("Save State")),
          lang_translate(std::string_view("Press a key or joystick button, or select state to overwrite")), false,
          one_shot)
{
}

void menu_save_state::process_file(std::string &&name)
{
    machine().schedule_save(std::move(name));
}

menu_load_state::menu_load_state(zelk_ui_manager &ui, render_container &container, bool one_shot)
    : menu_load_save_state_base(ui, container, lang_translate(std::string_view("Load State")),
                                lang_translate(std::string_view("Select state to load")), true, one_shot)
{
}

void menu_load_state::process_file(std::string &&name)
{
    machine().schedule_load(std::move(name));
}

} // namespace ui
