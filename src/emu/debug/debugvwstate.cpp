// The state view: a device's registers with the counters of the machine above them.
#include "debugvw.h"

#include "emu/device.h"
#include "emu/diexec.h"
#include "emu/distate.h"
#include "emu/machine.h"
#include "emu/schedule.h"
#include "emu/screen.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <new>

// Shows a device's state entries as name and value rows beneath its cycle count and the beam
// position and frame of the screens. The view constructor makes a source for each device with a
// state interface, and the source caches its state and execute interfaces. A source change only
// raises a flag; the next view_update calls recompute to rebuild the item list and layout, then
// reads the values, formats them and fills the cells. The cycle count kept from the previous
// update tells whether the device has run in between.
debug_view_state_source::debug_view_state_source(std::string_view name, device_t &device)
    : debug_view_source(name, &device), m_state_interface(nullptr), m_execute_interface(nullptr)
{
    device.interface(m_state_interface);
    device.interface(m_execute_interface);
}

debug_view_state::debug_view_state(running_machine &machine, debug_view_osd_update_func callback, void *param)
    : debug_view(machine, VIEW_TYPE_STATE, std::move(callback), param)
{
    for (device_state_interface &state : device_interface_enumerator<device_state_interface>(machine.root_device()))
        m_sources.push_back(std::make_unique<debug_view_state_source>(
            util::string_format("%s '%s'", state.device().name(), state.device().tag()), state.device()));
    // At least one source is needed, as front() below is undefined on an empty list.
    if (m_sources.empty())
        throw std::bad_alloc();
    m_source = m_sources.front().get();
}

void debug_view_state::view_notify(debug_view_notification type)
{
    // The rebuild is left to view_update, which does it before touching m_items.
    if (type == NOTIFY_SOURCE_CHANGED)
        m_needs_recompute = true;
}

namespace
{

std::vector<screen_device *> screens_of(running_machine &machine)
{
    std::vector<screen_device *> screens;
    for (device_t &device : device_enumerator(machine.root_device()))
        if (device.type() == SCREEN)
            screens.push_back(static_cast<screen_device *>(&device));
    return screens;
}

} // namespace

// Rebuilds the rows for the current source, sizes the view to the widest name and value, and
// scrolls back to the origin.
void debug_view_state::recompute()
{
    auto const &source = static_cast<debug_view_state_source const &>(*m_source);
    device_state_interface &state = *source.m_state_interface;
    m_items.clear();
    m_items.emplace_back(REG_CYCLES, "cycles", 8);
    std::vector<screen_device *> const screens = screens_of(machine());
    if (screens.size() == 1)
    {
        m_items.emplace_back(REG_BEAMX, "beamx", 4);
        m_items.emplace_back(REG_BEAMY, "beamy", 4);
        m_items.emplace_back(REG_FRAME, "frame", 6);
    }
    else
    {
        for (int k = 0; k < int(screens.size()) && k < MAX_SCREENS; ++k)
        {
            // Indices count down from the base, so screen 2 gets REG_BEAMX - 2 and view_update
            // recovers 2 as REG_BEAMX - index. The MAX_SCREENS limit matches the ranges tested
            // there.
            m_items.emplace_back(REG_BEAMX - k, util::string_format("beamx%d", k), 4);
            m_items.emplace_back(REG_BEAMY - k, util::string_format("beamy%d", k), 4);
            m_items.emplace_back(REG_FRAME - k, util::string_format("frame%d", k), 6);
        }
    }
    if (device_state_entry const *const flags = state.state_find_entry(STATE_GENFLAGS))
        m_items.emplace_back(STATE_GENFLAGS, "flags", u8(flags->max_length()));
    // Divider items start with an empty symbol and no value, so they do not affect the widths
    // measured below.
    m_items.emplace_back(REG_DIVIDER, "", 0);
    for (auto const &entry : state.state_entries())
    {
        if (entry->divider())
            m_items.emplace_back(REG_DIVIDER, "", 0);
        else if (entry->visible())
            m_items.emplace_back(entry->index(), entry->symbol(), u8(entry->max_length()));
    }

    std::size_t maxname = 0, maxvalue = 0;
    for (state_item const &item : m_items)
    {
        maxname = std::max(maxname, item.m_symbol.size());
        maxvalue = std::max<std::size_t>(maxvalue, item.m_value_chars);
    }
    // With "cycles" as the longest name and 8 value characters, the divider is 8 and the width 18:
    // names fill 7 columns, two blanks follow, then the value and one blank.
    m_divider = s32(maxname + 2);
    m_total_size.x = s32(maxname + maxvalue + 4);
    m_total_size.y = s32(m_items.size());
    m_top_left = debug_view_xy(0, 0);
    m_needs_recompute = false;
}

void debug_view_state::view_update()
{
    if (m_needs_recompute)
        recompute();

    auto const &source = static_cast<debug_view_state_source const &>(*m_source);
    device_state_interface &state = *source.m_state_interface;
    // This may be null for a device that does not execute; cycles then read as 0.
    device_execute_interface *const exec = source.m_execute_interface;
    u64 const cycles = exec ? exec->total_cycles() : 0;
    // Tells item.update whether the cycle count moved since the last update, so a mere redraw at
    // the same count passes false.
    bool const save = cycles != m_last_update;
    std::vector<screen_device *> const screens = screens_of(machine());
    // Yields null when the screen is no longer there, and the counters below then show 0.
    auto const screen = [&screens](int k) -> screen_device * { return k < int(screens.size()) ? screens[k] : nullptr; };

    std::vector<std::string> texts(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        state_item &item = m_items[i];
        int const index = item.m_index;
        u64 value = 0;
        std::string text;
        if (index == REG_DIVIDER)
        {
            // The rule is drawn as a symbol as wide as the view. The continue skips both the value
            // text and the change tracking.
            item.m_symbol.assign(std::size_t(std::max(m_total_size.x, 0)), '-');
            continue;
        }
        else if (index == REG_CYCLES)
        {
            // Remaining cycles are read only while this device is the one executing. The cast
            // through s64 keeps a negative count's sign.
            value =
                exec && machine().scheduler().currently_executing() == exec ? u64(s64(exec->cycles_remaining())) : 0;
            text = util::string_format("%-8d", s64(value));
        }
        else if (index <= REG_BEAMX && index > REG_BEAMX - MAX_SCREENS)
        {
            screen_device *const s = screen(REG_BEAMX - index);
            value = s ? u64(s64(s->hpos())) : 0;
            text = util::string_format("%4d", s64(value));
        }
        else if (index <= REG_BEAMY && index > REG_BEAMY - MAX_SCREENS)
        {
            screen_device *const s = screen(REG_BEAMY - index);
            value = s ? u64(s64(s->vpos())) : 0;
            text = util::string_format("%4d", s64(value));
        }
        else if (index <= REG_FRAME && index > REG_FRAME - MAX_SCREENS)
        {
            screen_device *const s = screen(REG_FRAME - index);
            value = s ? s->frame_number() : 0;
            text = util::string_format("%-6d", value);
        }
        else if (device_state_entry const *const entry = state.state_find_entry(index))
        {
            value = entry->value();
            text = state.state_string(index);
        }
        else
            text = "???";
        // Pads or cuts to the item's width, so "12345" in a 4-character field becomes "1234" and
        // the layout holds.
        text.resize(item.m_value_chars, ' ');
        texts[i] = std::move(text);
        item.update(value, save);
    }

    s32 const width = std::max(m_visible_size.x, 0);
    s32 const height = std::max(m_visible_size.y, 0);
    // The pointer runs through the cells without being reset, so every branch must write exactly
    // width cells per row.
    debug_view_char *dest = m_cells.data();
    for (s32 row = 0; row < height; ++row)
    {
        std::size_t const itemnum = std::size_t(s64(m_top_left.y) + row);
        // The signed test comes first because itemnum has already wrapped for a negative line.
        if (s64(m_top_left.y) + row < 0 || itemnum >= m_items.size())
        {
            for (s32 col = 0; col < width; ++col, ++dest)
                *dest = {u8(' '), ATTR_NORMAL};
            continue;
        }
        state_item const &item = m_items[itemnum];
        std::string line;
        // Names are right-aligned to end one column before the divider.
        std::size_t const field = std::size_t(std::max(m_divider - 1, 0));
        if (item.m_symbol.size() < field)
            line.assign(field - item.m_symbol.size(), ' ');
        line += item.m_symbol;
        if (item.m_index != REG_DIVIDER)
        {
            line += "  ";
            line += texts[itemnum];
            line += ' ';
        }
        u8 const attr = item.changed() ? ATTR_CHANGED : ATTR_NORMAL;
        for (s32 col = 0; col < width; ++col, ++dest)
        {
            s64 const pos = s64(m_top_left.x) + col;
            // Columns left of the divider get the secondary attribute on top of the changed or
            // normal one.
            if (pos >= 0 && u64(pos) < line.size())
                *dest = {u8(line[std::size_t(pos)]), u8(attr | (pos < m_divider ? ATTR_SECONDARY : ATTR_NORMAL))};
            else
                *dest = {u8(' '), ATTR_NORMAL};
        }
    }
    // Stored last, after the comparison that set save.
    m_last_update = cycles;
}
