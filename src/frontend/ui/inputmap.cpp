#include "inputmap.h"
#include "utils.h"

#include "emu/input.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include <algorithm>
#include <cstring>

namespace ui
{

using util::lang_translate;

namespace
{

constexpr rgb_t ERROR_BOX_COLOR(0xef, 0xb2, 0x00, 0x00);

osd_ticks_t host_ticks(running_machine &machine)
{
    return machine.video().clock().ticks();
}

} // namespace

//-------------------------------------------------
//  The shared base
//-------------------------------------------------

menu_input::menu_input(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_proc_flags(PF_LRALWAYS);
}

menu_input::~menu_input() = default;

void menu_input::toggle_none_default(osd::input_seq &seq, osd::input_seq const &seq_before)
{
    if (seq_before.empty())
        seq.set_default();
    else
        seq.reset();
}

void menu_input::stop_recording()
{
    recording_item = nullptr;
    seq_poller.reset();
    set_proc_flags(PF_LRALWAYS);
}

void menu_input::clear_records()
{
    stop_recording();
    error_text.clear();
    error_item = nullptr;
    last_item = nullptr;
    append_next = false;
    item_data.clear();
}

void menu_input::populate_sorted()
{
    char const *const formats[] = {"%1$s", lang_translate("input-name", "%1$s Analog"),
                                   lang_translate("input-name", "%1$s Analog Inc"),
                                   lang_translate("input-name", "%1$s Analog Dec")};
    device_t const *heading_device = nullptr;
    for (input_item_data &record : item_data)
    {
        if (record.owner_device && record.owner_device != heading_device)
        {
            device_t const &device = *record.owner_device;
            std::string heading =
                device.owner() ? util::string_format(lang_translate("%1$s [root%2$s]"), device.name(), device.tag())
                               : util::string_format(lang_translate("[root%1$s]"), device.tag());
            item_append(std::move(heading), std::string(), ITEM_DISABLED | ITEM_HEADING, nullptr);
            heading_device = record.owner_device;
        }
        std::string text = util::string_format(formats[std::min<u8>(record.kind, KIND_ANALOG_DEC)], record.name);
        if (record.optional)
            text = "(" + text + ")";
        if (&record == recording_item)
            item_append(std::move(text), std::string("   "), ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW, &record);
        else
            item_append(std::move(text), machine().input().seq_name(record.seq),
                        (record.default_seq && record.seq == *record.default_seq) ? 0 : ITEM_INVERT, &record);
    }

    std::string const select = ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD);
    std::string const clear = ui().get_general_input_setting(IPT_UI_CLEAR, 0, SEQ_TYPE_STANDARD);
    prompt_set = util::string_format(lang_translate("Press %1$s to set\n"), select);
    prompt_append = util::string_format(lang_translate("Press %1$s to append\n"), select);
    prompt_clear = util::string_format(lang_translate("Press %1$s to clear\n"), clear);
    prompt_restore = util::string_format(lang_translate("Press %1$s to restore default\n"), clear);
}

void menu_input::handle_recording()
{
    input_item_data &record = *recording_item;
    if (change_ticks == 0 && seq_poller->modified())
        change_ticks = host_ticks(machine());

    if (machine().ui_input().pressed(IPT_UI_CANCEL))
    {
        bool const recorded = seq_poller->modified() && host_ticks(machine()) != change_ticks;
        stop_recording();
        if (!recorded)
        {
            // Cancelled at once: an assigned sequence is cleared, an empty one gets its default.
            append_next = false;
            toggle_none_default(record.seq, seq_before);
            update_input(record);
        }
        reset(reset_options::keep_position);
        return;
    }

    if (!seq_poller->poll())
        return;
    osd::input_seq const recorded = seq_poller->sequence();
    bool const valid = seq_poller->valid();
    stop_recording();
    if (!valid)
    {
        error_text = lang_translate("Invalid combination entered");
        error_item = &record;
    }
    else
    {
        append_next = true;
        record.seq = recorded;
        update_input(record);
    }
    reset(reset_options::keep_position);
}

void menu_input::select_record(std::size_t index)
{
    set_selection(&item_data[index]);
    int const position = selected_index();
    if (position < 0)
        return;
    m_first_shown = std::max((position - 1 > 0) ? position - 2 : position - 1, 0);
}

void menu_input::handle(event const *ev)
{
    if (recording_item)
    {
        handle_recording();
        return;
    }
    if (!ev || !ev->item_ref)
        return;

    input_item_data &record = *static_cast<input_item_data *>(ev->item_ref);
    input_item_data *concerned = &record;
    std::size_t const index = std::size_t(&record - item_data.data());
    bool write_back = false;
    bool repopulate = false;

    switch (ev->key)
    {
    case IPT_UI_SELECT:
        error_text.clear();
        error_item = nullptr;
        change_ticks = 0;
        recording_item = &record;
        last_item = &record;
        seq_before = record.seq;
        set_proc_flags(PF_NOKEYS);
        if (record.kind == KIND_ANALOG)
            seq_poller = std::make_unique<axis_sequence_poller>(machine().input());
        else
            seq_poller = std::make_unique<switch_sequence_poller>(machine().input());
        if (append_next)
            seq_poller->start(record.seq);
        else
            seq_poller->start();
        repopulate = true;
        break;

    case IPT_UI_CLEAR:
        error_text.clear();
        error_item = nullptr;
        toggle_none_default(record.seq, record.seq);
        append_next = false;
        write_back = true;
        break;

    case IPT_UI_PREV_GROUP:
    {
        std::size_t i = index;
        while (i > 0 && item_data[i - 1].owner_device == record.owner_device)
            --i;
        if (i > 0)
        {
            std::size_t j = i - 1;
            while (j > 0 && item_data[j - 1].owner_device == item_data[i - 1].owner_device)
                --j;
            select_record(j);
            concerned = &item_data[j];
        }
        break;
    }

    case IPT_UI_NEXT_GROUP:
        for (std::size_t i = index + 1; i < item_data.size(); ++i)
            if (item_data[i].owner_device != record.owner_device)
            {
                select_record(i);
                concerned = &item_data[i];
                break;
            }
        break;

    default:
        break;
    }

    if (concerned != last_item)
    {
        error_text.clear();
        error_item = nullptr;
        append_next = false;
        last_item = concerned;
    }

    if (ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT)
    {
        if (error_item)
        {
            error_text.clear();
            error_item = nullptr;
        }
        else if (append_next || !record.seq.empty())
        {
            append_next = !append_next;
        }
    }

    if (write_back)
    {
        update_input(record);
        reset(reset_options::keep_position);
    }
    else if (repopulate)
    {
        reset(reset_options::keep_position);
    }
}

std::vector<std::string> menu_input::hint_lines(void *selectedref)
{
    if (recording_item && seq_poller)
        return {machine().input().seq_name(seq_poller->sequence())};
    if (error_item)
    {
        if (selectedref == error_item)
            return {error_text};
        error_text.clear();
        error_item = nullptr;
    }
    if (!selectedref)
        return {};
    input_item_data const &record = *static_cast<input_item_data const *>(selectedref);
    if (record.kind != KIND_ANALOG && machine().input().seq_pressed(record.seq))
        return {lang_translate("Pressed")};
    bool const restore = record.seq.empty() && record.default_seq && !record.default_seq->empty();
    return {append_next ? prompt_append : prompt_set, restore ? prompt_restore : prompt_clear};
}

void menu_input::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, 2.0f * m_line_h + 3.0f * m_border_y);
}

void menu_input::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top;
    (void)y1;
    bool const error = error_item && selectedref == error_item && !recording_item;
    std::vector<std::string> const lines = hint_lines(selectedref);
    if (lines.empty())
        return;
    draw_lines_below(lines, x1, x2, y2, bottom, error ? ERROR_BOX_COLOR : ui().colors().background_color(),
                     text_layout::word_wrapping::NEVER);
}

//-------------------------------------------------
//  Groups of general input types
//-------------------------------------------------

menu_input_groups::menu_input_groups(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Input Assignments (general)"));
}

void menu_input_groups::populate()
{
    item_append(lang_translate("User Interface"), std::string(), 0, item_ref(IPG_UI + 1));
    for (int player = 1; player <= 10; ++player)
        item_append(util::string_format(lang_translate("Player %1$d Controls"), player), std::string(), 0,
                    item_ref(IPG_PLAYER1 + player));
    item_append(lang_translate("Other Controls"), std::string(), 0, item_ref(IPG_OTHER + 1));
    item_append(menu_item_type::separator);
}

void menu_input_groups::handle(event const *ev)
{
    if (!ev || !ev->item || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    int const group = int(reinterpret_cast<std::uintptr_t>(ev->item_ref)) - 1;
    std::string heading = util::string_format(lang_translate("Input Assignments (%1$s)"), ev->item->text());
    stack_push(std::make_unique<menu_input_general>(ui(), container(), group, std::move(heading)));
}

//-------------------------------------------------
//  One group of general input types
//-------------------------------------------------

menu_input_general::menu_input_general(zelk_ui_manager &ui, render_container &container, int group,
                                       std::string &&heading)
    : menu_input(ui, container), group(group)
{
    set_title(std::move(heading));
}

void menu_input_general::menu_activated()
{
    reset(reset_options::keep_position);
}

void menu_input_general::populate()
{
    ioport_manager &ports = machine().ioport();
    if (item_data.empty())
    {
        for (input_type_entry const &entry : ports.types())
        {
            if (int(entry.group()) != group)
                continue;
            std::string name = entry.name();
            if (name.empty())
                continue;
            bool const analog = ioport_manager::type_is_analog(entry.type());
            for (int i = SEQ_TYPE_STANDARD; i < (analog ? int(SEQ_TYPE_TOTAL) : int(SEQ_TYPE_STANDARD) + 1); ++i)
            {
                input_seq_type const type = input_seq_type(i);
                input_item_data record;
                record.target = &entry;
                record.seq_type = type;
                record.seq = ports.type_seq(entry.type(), entry.player(), type);
                record.default_seq = &entry.defseq(type);
                record.group = entry.group();
                record.name = name;
                record.kind = analog ? u8(i + 1) : u8(KIND_DIGITAL);
                item_data.push_back(std::move(record));
            }
        }
    }
    else
    {
        for (input_item_data &record : item_data)
        {
            auto const &entry = *static_cast<input_type_entry const *>(record.target);
            record.seq = ports.type_seq(entry.type(), entry.player(), record.seq_type);
        }
    }
    populate_sorted();
    item_append(menu_item_type::separator);
}

void menu_input_general::update_input(input_item_data &record)
{
    auto const &entry = *static_cast<input_type_entry const *>(record.target);
    ioport_manager &ports = machine().ioport();
    ports.set_type_seq(entry.type(), entry.player(), record.seq_type, record.seq);
    record.seq = ports.type_seq(entry.type(), entry.player(), record.seq_type);
}

//-------------------------------------------------
//  The running system's own fields
//-------------------------------------------------

menu_input_specific::menu_input_specific(zelk_ui_manager &ui, render_container &container) : menu_input(ui, container)
{
    set_title(lang_translate("Input Assignments (this system)"));
}

void menu_input_specific::menu_activated()
{
    // Settings changed elsewhere may have enabled or disabled fields: rebuild from scratch.
    clear_records();
    reset(reset_options::keep_position);
}

namespace
{

// The order of the per-system records: device, group, type, produced character, name, kind.
bool record_before(menu_input::input_item_data const &a, menu_input::input_item_data const &b)
{
    if (int const order = std::strcmp(a.owner_device->tag(), b.owner_device->tag()); order != 0)
        return order < 0;
    if (a.group != b.group)
        return a.group < b.group;
    auto const &fa = *static_cast<ioport_field const *>(a.target);
    auto const &fb = *static_cast<ioport_field const *>(b.target);
    if (fa.type() != fb.type())
        return fa.type() < fb.type();
    std::vector<char32_t> const ca = fa.keyboard_codes(0);
    std::vector<char32_t> const cb = fb.keyboard_codes(0);
    if (!ca.empty() && cb.empty())
        return true;
    if (ca.empty() && !cb.empty())
        return false;
    if (!ca.empty() && u32(ca[0]) != u32(cb[0]))
        return u32(ca[0]) < u32(cb[0]);
    if (a.name != b.name)
        return a.name < b.name;
    return a.kind < b.kind;
}

} // namespace

void menu_input_specific::populate()
{
    if (item_data.empty())
    {
        ioport_manager &ports = machine().ioport();
        for (auto const &[tag, port] : ports.ports())
        {
            for (ioport_field *field = port->first_field(); field; field = field->next())
            {
                ioport_type_class const cls = field->type_class();
                if (!field->enabled() ||
                    (cls != INPUT_CLASS_KEYBOARD && cls != INPUT_CLASS_CONTROLLER && cls != INPUT_CLASS_MISC))
                    continue;
                bool const analog = field->is_analog();
                for (int i = SEQ_TYPE_STANDARD; i < (analog ? int(SEQ_TYPE_TOTAL) : int(SEQ_TYPE_STANDARD) + 1); ++i)
                {
                    input_seq_type const type = input_seq_type(i);
                    input_item_data record;
                    record.target = field;
                    record.seq_type = type;
                    record.seq = field->seq(type);
                    record.default_seq = &field->defseq(type);
                    record.group = ports.type_group(field->type(), field->player());
                    record.kind = analog ? u8(i + 1) : u8(KIND_DIGITAL);
                    record.optional = field->optional();
                    record.name = field->name();
                    record.owner_device = &port->device();
                    item_data.push_back(std::move(record));
                }
            }
        }
        // Stable, so records equal in every key keep port and field order.
        std::stable_sort(item_data.begin(), item_data.end(), record_before);
    }
    else
    {
        for (input_item_data &record : item_data)
            record.seq = static_cast<ioport_field const *>(record.target)->seq(record.seq_type);
    }

    if (item_data.empty())
        item_append(lang_translate("[no assignable inputs are enabled]"), std::string(), ITEM_DISABLED, nullptr);
    else
        populate_sorted();
    item_append(menu_item_type::separator);
}

void menu_input_specific::update_input(input_item_data &record)
{
    auto &field = *const_cast<ioport_field *>(static_cast<ioport_field const *>(record.target));
    ioport_field::user_settings settings;
    field.get_user_settings(settings);
    settings.seq[record.seq_type] = record.seq;
    if (record.seq.is_default())
        settings.cfg[record.seq_type].clear();
    else if (record.seq.length() == 0)
        settings.cfg[record.seq_type] = "NONE";
    else
        settings.cfg[record.seq_type] = machine().input().seq_to_tokens(record.seq);
    field.set_user_settings(settings);
    record.seq = field.seq(record.seq_type);
}

} // namespace ui
