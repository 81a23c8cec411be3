/*
 * Turns the raw values that the host's state callbacks deliver into what input codes ask for:
 * switches, absolute positions and relative movement. Classes own numbered devices and devices own
 * items; both are filled only while the machine initialises, and the class decides which kind of
 * item an id becomes. A read starts at an item, which fetches its value afresh and then applies
 * its device's rules: the joystick's dead zone and direction map, the gun's reload button, or
 * steady keys. Direction maps and steady keys keep state between reads, and steady keys move on
 * once a frame through the keyboard class's notifier.
 */
#include "inputdev.h"

#include "emucore.h"
#include "emuopts.h"
#include "input.h"
#include "machine.h"
#include "lib/osdcore/osdoutput.h"

#include "lib/util/corestr.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{

// Host values are not trusted to stay in range: nothing they send may overflow.
constexpr s32 clamp_absolute(s32 value) noexcept
{
    return std::clamp(value, INPUT_ABSOLUTE_MIN, INPUT_ABSOLUTE_MAX);
}

// Negating INT_MIN does not fit in an s32 and would be undefined, so it becomes INT_MAX instead.
constexpr s32 saturating_negate(s32 value) noexcept
{
    return (value == INT_MIN) ? INT_MAX : -value;
}

// The digits follow the numeric keypad, so 7 is up and left and 5 is neutral. Position here is the
// index into MAP_CHAR_CELLS, so the two tables must keep the same order and length.
constexpr char const VALID_MAP_CHARS[] = "789456123s";
constexpr u8 MAP_CHAR_CELLS[] = {
    joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_LEFT,
    joystick_map::JOYSTICK_MAP_UP,
    joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_RIGHT,
    joystick_map::JOYSTICK_MAP_LEFT,
    joystick_map::JOYSTICK_MAP_NEUTRAL,
    joystick_map::JOYSTICK_MAP_RIGHT,
    joystick_map::JOYSTICK_MAP_DOWN | joystick_map::JOYSTICK_MAP_LEFT,
    joystick_map::JOYSTICK_MAP_DOWN,
    joystick_map::JOYSTICK_MAP_DOWN | joystick_map::JOYSTICK_MAP_RIGHT,
    joystick_map::JOYSTICK_MAP_STICKY,
};

// Turns a cell of the left half into its partner on the right: '7' becomes '9', while '8' and '5'
// stay. The shifts rely on the right bit sitting directly above the left bit.
constexpr u8 mirror_left_right(u8 cell) noexcept
{
    // Sticky is a marker and not a direction, so it has no mirror image.
    if (cell == joystick_map::JOYSTICK_MAP_STICKY)
        return cell;
    u8 const lr = cell & (joystick_map::JOYSTICK_MAP_LEFT | joystick_map::JOYSTICK_MAP_RIGHT);
    u8 const swapped =
        u8(((lr & joystick_map::JOYSTICK_MAP_LEFT) << 1) | ((lr & joystick_map::JOYSTICK_MAP_RIGHT) >> 1));
    return u8((cell & ~(joystick_map::JOYSTICK_MAP_LEFT | joystick_map::JOYSTICK_MAP_RIGHT)) | swapped);
}

// The same for the upper and lower halves: '7' becomes '1', and '4' stays. Here the down bit must
// sit directly above the up bit.
constexpr u8 flip_up_down(u8 cell) noexcept
{
    if (cell == joystick_map::JOYSTICK_MAP_STICKY)
        return cell;
    u8 const ud = cell & (joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_DOWN);
    u8 const swapped = u8(((ud & joystick_map::JOYSTICK_MAP_UP) << 1) | ((ud & joystick_map::JOYSTICK_MAP_DOWN) >> 1));
    return u8((cell & ~(joystick_map::JOYSTICK_MAP_UP | joystick_map::JOYSTICK_MAP_DOWN)) | swapped);
}

} // namespace

//**************************************************************************
//  joystick_map
//**************************************************************************

joystick_map::joystick_map()
{
    parse(input_class_joystick::map_8way);
}

// Fills the 9x9 grid from rows of map characters separated by '.', top row first. Short rows and
// missing rows are completed by symmetry, so "7778.4445" describes a whole grid. Text after the
// ninth row is ignored. On false the text is already stored and earlier cells are overwritten, so
// a caller must parse again or work on a scratch map.
bool joystick_map::parse(std::string_view text)
{
    m_origstring = std::string(text);
    std::size_t pos = 0;
    for (int row = 0; row < 9; ++row)
    {
        if (pos >= text.size())
        {
            // The text ended: the upper half repeats the last row, the lower half mirrors the upper.
            if (row == 0)
                return false;
            // Carries on with the same row counter, so the rows already given are kept. With
            // "7778.4445", rows 2 to 4 copy row 1, rows 5 to 7 flip rows 3 to 1, and row 8 flips
            // row 0 from 777888999 into 111222333.
            for (; row < 9; ++row)
            {
                for (int column = 0; column < 9; ++column)
                    m_map[row][column] = (row <= 4) ? m_map[row - 1][column] : flip_up_down(m_map[8 - row][column]);
            }
            return true;
        }
        if (text[pos] == '.')
        {
            // An empty row repeats the one above it, which the first row does not have.
            if (row == 0)
                return false;
            m_map[row] = m_map[row - 1];
        }
        else
        {
            // At least one character is present here, so the fill below has a column to copy from.
            // For "7778", column 4 repeats the 8, column 5 mirrors column 3 and columns 6 to 8
            // mirror 2 to 0, giving 777888999.
            int column = 0;
            for (; column < 9 && pos < text.size() && text[pos] != '.'; ++column, ++pos)
            {
                // The length of 10 leaves out the terminating null, so a null character inside the
                // text is rejected too.
                char const *const found = std::char_traits<char>::find(VALID_MAP_CHARS, 10, text[pos]);
                if (!found)
                    return false;
                m_map[row][column] = MAP_CHAR_CELLS[found - VALID_MAP_CHARS];
            }
            // Columns left out repeat the ones given, then mirror the left half.
            for (; column < 9; ++column)
                m_map[row][column] = (column <= 4) ? m_map[row][column - 1] : mirror_left_right(m_map[row][8 - column]);
        }
        // The separator is skipped only if present: after nine characters the next row may follow
        // directly.
        if (pos < text.size() && text[pos] == '.')
            ++pos;
    }
    return true;
}

// Gives the text as it was parsed, then the completed grid as nine indented lines in the same
// characters, so the log shows what the symmetry filled in.
std::string joystick_map::to_string() const
{
    std::string result = m_origstring + "\n";
    for (auto const &row : m_map)
    {
        result += "  ";
        for (u8 const cell : row)
        {
            switch (cell)
            {
            case JOYSTICK_MAP_NEUTRAL:
                result += '5';
                break;
            case JOYSTICK_MAP_LEFT:
                result += '4';
                break;
            case JOYSTICK_MAP_RIGHT:
                result += '6';
                break;
            case JOYSTICK_MAP_UP:
                result += '8';
                break;
            case JOYSTICK_MAP_UP | JOYSTICK_MAP_LEFT:
                result += '7';
                break;
            case JOYSTICK_MAP_UP | JOYSTICK_MAP_RIGHT:
                result += '9';
                break;
            case JOYSTICK_MAP_DOWN:
                result += '2';
                break;
            case JOYSTICK_MAP_DOWN | JOYSTICK_MAP_LEFT:
                result += '1';
                break;
            case JOYSTICK_MAP_DOWN | JOYSTICK_MAP_RIGHT:
                result += '3';
                break;
            case JOYSTICK_MAP_STICKY:
                result += 's';
                break;
            default:
                result += '?';
                break;
            }
        }
        result += "\n";
    }
    return result;
}

// Picks the cell for a stick position, with y choosing the row and x the column, so negative y is
// the top. The result depends on earlier calls: a sticky cell answers with the last cell that was
// not sticky.
u8 joystick_map::update(s32 x, s32 y) noexcept
{
    // Clamped first, so the band is always 0..8.
    x = clamp_absolute(x);
    // Each axis is cut into nine bands: -65536 gives 0, 0 gives 589824 / 131073 = 4, and 65536
    // gives 1179648 / 131073 = 8. Dividing by 131072 would turn that last one into 9, past the end
    // of the grid.
    y = clamp_absolute(y);
    u8 const result = m_map[(9 * y + 589824) / 131073][(9 * x + 589824) / 131073];
    if (result == JOYSTICK_MAP_STICKY)
        return m_lastmap;
    m_lastmap = result;
    return result;
}

//**************************************************************************
//  Items
//**************************************************************************

input_device_item::input_device_item(input_device &device, std::string_view name, void *host_data, input_item_id itemid,
                                     item_get_state_func getstate, input_item_class itemclass)
    : m_device(device), m_devclass(device.device_class()), m_device_host_data(device.host_data()), m_name(name),
      m_host_data(host_data), m_itemid(itemid), m_itemclass(itemclass), m_getstate(getstate)
{
    // Standard ids take their fixed token. Others get one made from the name, so "Left Paddle_2"
    // becomes "LEFTPADDLE2".
    if (char const *const token = input_manager::standard_token(itemid))
    {
        m_token = token;
    }
    else
    {
        m_token = strmakeupper(name);
        strdelchr(m_token, ' ');
        strdelchr(m_token, '_');
    }
}

// Built anew on each call because the device's index can change when it is remapped.
input_code input_device_item::code() const noexcept
{
    return input_code(m_device.device_class(), m_device.devindex(), m_itemclass, ITEM_MODIFIER_NONE, m_itemid);
}

// Whether the value needs filtering is settled once, from the class and the options the device
// read at its own construction. The base class is constructed first, so m_devclass is already set
// here.
input_device_switch_item::input_device_switch_item(input_device &device, std::string_view name, void *host_data,
                                                   input_item_id itemid, item_get_state_func getstate)
    : input_device_item(device, name, host_data, itemid, getstate, ITEM_CLASS_SWITCH),
      m_filtered((m_devclass == DEVICE_CLASS_LIGHTGUN && device.reload_on_button2()) ||
                 (m_devclass == DEVICE_CLASS_KEYBOARD && device.steadykey_on()))
{
}

s32 input_device_switch_item::read_filtered()
{
    if (m_devclass == DEVICE_CLASS_LIGHTGUN && m_device.reload_on_button2())
    {
        // Button 2 is the reload: it presses button 1 and reads released itself.
        if (m_itemid == ITEM_ID_BUTTON1)
        {
            // Button 2 is read with update_value because its filtered read gives 0 in this mode.
            s32 result = 0;
            if (input_device_item *const button2 = m_device.item(ITEM_ID_BUTTON2))
                result = button2->update_value();
            return update_value() | result;
        }
        if (m_itemid == ITEM_ID_BUTTON2)
            return 0;
    }
    // Steady keys answer with the value settled by the last frame callback, not with the key's
    // state at this moment.
    if (m_devclass == DEVICE_CLASS_KEYBOARD && m_device.steadykey_on())
        return m_steady_value;
    return update_value();
}

// Samples the key and tells whether bit 0 differs from the previous sample. It replaces that
// sample, so it must run once per key per frame; a second call would hide the change from the
// first.
bool input_device_switch_item::steadykey_changed()
{
    s32 const old = m_previous_raw;
    m_previous_raw = update_value();
    // A key that reads 1 on one frame and 0 on the next changes twice before its steady value
    // could follow. At the second change the current and steady values are both 0, so the steady
    // value is set to 1 and the short press is not lost.
    if (((m_current ^ old) & 1) == 0)
        return false;
    // A press and a release both between two frames: report the press for one frame.
    if (((m_current | m_steady_value) & 1) == 0)
        m_steady_value = 1;
    return true;
}

input_device_absolute_item::input_device_absolute_item(input_device &device, std::string_view name, void *host_data,
                                                       input_item_id itemid, item_get_state_func getstate)
    : input_device_item(device, name, host_data, itemid, getstate, ITEM_CLASS_ABSOLUTE)
{
}

// Reads the axis, applies the device's adjustment and the gun's reload, and only then the
// modifier, so half axes are cut from the adjusted value.
s32 input_device_absolute_item::read_as_absolute(input_item_modifier modifier)
{
    s32 result = m_device.adjust_absolute_value(clamp_absolute(update_value()));

    // A gun whose reload button is held points off the screen.
    if (m_devclass == DEVICE_CLASS_LIGHTGUN && m_device.reload_on_button2())
    {
        if (input_device_item *const button2 = m_device.item(ITEM_ID_BUTTON2))
            if (button2->update_value() != 0)
                result = (m_itemid == ITEM_ID_XAXIS) ? INPUT_ABSOLUTE_MIN : INPUT_ABSOLUTE_MAX;
    }

    switch (modifier)
    {
    case ITEM_MODIFIER_REVERSE:
        return -result;
    // Stretches the positive half over the full range: with limits of -65536 and 65536, 32768
    // reads as 0, and anything at or below the centre reads as the minimum.
    case ITEM_MODIFIER_POS:
        return std::max(result, 0) * 2 + INPUT_ABSOLUTE_MIN;
    // The same for the negative half, turned round: -32768 reads as 0 and -65536 as the maximum.
    case ITEM_MODIFIER_NEG:
        return (result > 0) ? INPUT_ABSOLUTE_MIN : INPUT_ABSOLUTE_MIN - result * 2;
    default:
        return result;
    }
}

// A joystick with both X and Y answers the four directions from its direction map, since a
// direction depends on both axes together. Other cases compare this single axis with zero.
s32 input_device_absolute_item::read_as_switch(input_item_modifier modifier)
{
    s32 const raw = update_value();
    if (m_devclass == DEVICE_CLASS_JOYSTICK && modifier >= ITEM_MODIFIER_LEFT && modifier <= ITEM_MODIFIER_DOWN)
    {
        input_device_item *const xaxis = m_device.item(ITEM_ID_XAXIS);
        input_device_item *const yaxis = m_device.item(ITEM_ID_YAXIS);
        if (xaxis && yaxis)
        {
            // The map takes raw values, before the dead zone is applied. This item's own value was
            // fetched above, so for X or Y only the other axis needs a fresh read.
            s32 x;
            s32 y;
            if (m_itemid == ITEM_ID_XAXIS)
            {
                x = raw;
                y = yaxis->update_value();
            }
            else
            {
                x = xaxis->update_value();
                y = yaxis->current();
            }
            auto &joystick = static_cast<input_device_joystick &>(m_device);
            // The shift picks one direction out of the cell, so the cell's bits must stand in the
            // same order as the modifiers from ITEM_MODIFIER_LEFT on, starting at bit 0.
            return (joystick.stick_map().update(x, y) >> (modifier - ITEM_MODIFIER_LEFT)) & 1;
        }
    }

    // The device's adjustment makes a joystick's dead zone the threshold here: within it the value
    // is 0 and neither direction is pressed.
    s32 const value = m_device.adjust_absolute_value(clamp_absolute(raw));
    switch (modifier)
    {
    case ITEM_MODIFIER_POS:
    case ITEM_MODIFIER_RIGHT:
    case ITEM_MODIFIER_DOWN:
        return value > 0;
    case ITEM_MODIFIER_NEG:
    case ITEM_MODIFIER_LEFT:
    case ITEM_MODIFIER_UP:
        return value < 0;
    default:
        return 0;
    }
}

// Tells whether the axis has moved far enough from a remembered value to count as a deliberate
// movement; a difference of exactly 32768 is not enough. The subtraction is done in 64 bits so
// that no remembered value can overflow it.
bool input_device_absolute_item::item_check_axis(input_item_modifier modifier, s32 memory)
{
    s32 const value = read_as_absolute(modifier);
    // Off screen is not a movement.
    if (m_devclass == DEVICE_CLASS_LIGHTGUN && (value == INPUT_ABSOLUTE_MIN || value == INPUT_ABSOLUTE_MAX))
        return false;
    return std::llabs(s64(value) - s64(memory)) > 32768;
}

input_device_relative_item::input_device_relative_item(input_device &device, std::string_view name, void *host_data,
                                                       input_item_id itemid, item_get_state_func getstate)
    : input_device_item(device, name, host_data, itemid, getstate, ITEM_CLASS_RELATIVE)
{
}

s32 input_device_relative_item::read_as_relative(input_item_modifier modifier)
{
    s32 const value = update_value();
    return (modifier == ITEM_MODIFIER_REVERSE) ? saturating_negate(value) : value;
}

// A relative item counts as pressed while the value just read points the modifier's way; a zero
// reading releases both directions.
s32 input_device_relative_item::read_as_switch(input_item_modifier modifier)
{
    switch (modifier)
    {
    case ITEM_MODIFIER_POS:
    case ITEM_MODIFIER_RIGHT:
    case ITEM_MODIFIER_DOWN:
        return update_value() > 0;
    case ITEM_MODIFIER_NEG:
    case ITEM_MODIFIER_LEFT:
    case ITEM_MODIFIER_UP:
        return update_value() < 0;
    default:
        return 0;
    }
}

// Like the absolute check but with a smaller threshold. Only the reverse modifier alters the value
// compared.
bool input_device_relative_item::item_check_axis(input_item_modifier modifier, s32 memory)
{
    s32 value = update_value();
    if (modifier == ITEM_MODIFIER_REVERSE)
        value = saturating_negate(value);
    return std::llabs(s64(value) - s64(memory)) > 10240;
}

//**************************************************************************
//  Devices
//**************************************************************************

input_device::input_device(input_manager &manager, std::string_view name, std::string_view id, void *host_data)
    : m_manager(manager), m_name(name), m_id(id), m_host_data(host_data),
      m_steadykey_on(manager.machine().options().int_value("steadykey") != 0),
      m_reload_on_button2(manager.machine().options().int_value("offscreen_reload") != 0)
{
}

input_device::~input_device() = default;

running_machine &input_device::machine() const noexcept
{
    return m_manager.machine();
}

input_class &input_device::classobj() const noexcept
{
    return m_manager.device_class(device_class());
}

// Creates an item and returns the id it really got, which differs from the one passed in for the
// ITEM_ID_OTHER ids, or ITEM_ID_INVALID if it was not added. Adding a specific id a second time
// replaces the earlier item.
input_item_id input_device::add_item(std::string_view name, input_item_id itemid, item_get_state_func getstate,
                                     void *host_data)
{
    if (machine().phase() != machine_phase::INIT)
        throw emu_fatalerror("Can only call input_device::add_item at init time!");

    input_class &devclass = classobj();
    // The cast turns a negative id into a huge one, so the upper limit rejects it before it can
    // index the array.
    if (u32(itemid) < ITEM_ID_FIRST_VALID || u32(itemid) > ITEM_ID_ABSOLUTE_MAXIMUM)
    {
        osd_printf_warning("Input: Invalid item id %d on %s #%d: %s; item %s not added\n", int(itemid), devclass.name(),
                           m_devindex + 1, m_name, name);
        return ITEM_ID_INVALID;
    }

    // The original id is kept because the search below replaces it, and the slot number it finds
    // no longer says which kind of item was wanted.
    input_item_id originalid = itemid;
    // These ids ask for any free slot. The first empty one above the standard ids is taken, so
    // several such items can live on one device.
    if (itemid == ITEM_ID_OTHER_SWITCH || itemid == ITEM_ID_OTHER_AXIS_ABSOLUTE ||
        itemid == ITEM_ID_OTHER_AXIS_RELATIVE)
    {
        itemid = ITEM_ID_INVALID;
        for (u32 candidate = ITEM_ID_MAXIMUM + 1; candidate <= ITEM_ID_ABSOLUTE_MAXIMUM; ++candidate)
        {
            if (!m_item[candidate])
            {
                itemid = input_item_id(candidate);
                break;
            }
        }
        if (itemid == ITEM_ID_INVALID)
        {
            osd_printf_warning("Input: Too many items on %s #%d: %s; item %s not added\n", devclass.name(),
                               m_devindex + 1, m_name, name);
            return ITEM_ID_INVALID;
        }
    }

    switch (devclass.standard_item_class(originalid))
    {
    case ITEM_CLASS_SWITCH:
        m_item[itemid] = std::make_unique<input_device_switch_item>(*this, name, host_data, itemid, getstate);
        break;
    case ITEM_CLASS_RELATIVE:
        m_item[itemid] = std::make_unique<input_device_relative_item>(*this, name, host_data, itemid, getstate);
        break;
    default:
        m_item[itemid] = std::make_unique<input_device_absolute_item>(*this, name, host_data, itemid, getstate);
        break;
    }
    // Loops over the items stop at this mark, so it must cover each slot in use.
    m_highest_item = std::max(m_highest_item, itemid);
    return itemid;
}

// Passes a press seen in a host event to the manager's list. Ids without an item and items that
// are not switches are ignored.
void input_device::switch_pressed(input_item_id itemid)
{
    input_device_item *const found = item(itemid);
    if (!found || found->item_class() != ITEM_CLASS_SWITCH)
        return;
    // As the sequences name it: with the class merged, index 0 stands for every device.
    input_code code = found->code();
    if (!classobj().multi())
        code.set_device_index(0);
    m_manager.record_switch_press(code);
}

// Matches any part of the id without regard to case: "pad" matches "USB Gamepad 1". An empty text
// matches every device.
bool input_device::match_device_id(std::string_view deviceid) const
{
    return strmakeupper(m_id).find(strmakeupper(deviceid)) != std::string::npos;
}

// Steady values follow the real keys only on a frame in which no key changed. If one key goes down
// on frame 1 and another on frame 2, both are reported together on frame 3.
void input_device_keyboard::apply_steadykey() const
{
    if (!steadykey_on())
        return;
    // The call stands before the || so that every key is sampled; the other way round, the first
    // change would stop the sampling of the keys after it.
    bool changed = false;
    for (u32 itemid = ITEM_ID_FIRST_VALID; itemid <= highest_item(); ++itemid)
        if (auto *const item = dynamic_cast<input_device_switch_item *>(this->item(input_item_id(itemid))))
            changed = item->steadykey_changed() || changed;
    if (changed)
        return;
    for (u32 itemid = ITEM_ID_FIRST_VALID; itemid <= highest_item(); ++itemid)
        if (auto *const item = dynamic_cast<input_device_switch_item *>(this->item(input_item_id(itemid))))
            item->steadykey_update_to_current();
}

input_device_joystick::input_device_joystick(input_manager &manager, std::string_view name, std::string_view id,
                                             void *host_data)
    : input_device(manager, name, id, host_data),
      m_deadzone(s32(manager.machine().options().float_value("joystick_deadzone") * 65536.0)),
      m_saturation(s32(manager.machine().options().float_value("joystick_saturation") * 65536.0))
{
    char const *const option = manager.machine().options().value(emu_options::OPTION_JOYSTICK_MAP);
    std::string_view mapstring = option ? option : "";
    if (mapstring.empty() || mapstring == "auto")
        mapstring = input_class_joystick::map_8way;

    // A failed parse may leave the grid half overwritten, so the default map is parsed again.
    if (!m_joymap.parse(mapstring))
    {
        osd_printf_error("Invalid joystick map: %s\n", mapstring);
        m_joymap.parse(input_class_joystick::map_8way);
    }
    else if (mapstring != input_class_joystick::map_8way)
    {
        osd_printf_verbose("Input: Default joystick map = %s\n", m_joymap.to_string());
    }
}

// Scales the stretch between dead zone and saturation to the full range, working on the magnitude
// so that both directions behave alike. With a dead zone of 16384 and a saturation of 49152, 32768
// gives 16384 * 65536 / 32768 = 32768. The product can exceed 32 bits, hence the s64.
s32 input_device_joystick::adjust_absolute_value(s32 value) const noexcept
{
    bool const negative = value < 0;
    s64 magnitude = negative ? -s64(value) : s64(value);
    s64 result;
    if (magnitude < m_deadzone)
        result = 0;
    else if (m_saturation <= m_deadzone || magnitude > m_saturation)
        result = INPUT_ABSOLUTE_MAX; // with the saturation at or below the dead zone there is no ramp to scale
    else
        result = (magnitude - m_deadzone) * INPUT_ABSOLUTE_MAX / (m_saturation - m_deadzone);
    return s32(negative ? -result : result);
}

//**************************************************************************
//  Classes
//**************************************************************************

input_class::input_class(input_manager &manager, input_device_class devclass, char const *name, bool enabled,
                         bool multi)
    : m_manager(manager), m_devclass(devclass), m_name(name), m_enabled(enabled), m_multi(multi)
{
}

// Highest slot first.
input_class::~input_class()
{
    for (int index = DEVICE_INDEX_MAXIMUM - 1; index >= 0; --index)
        m_device[index].reset();
}

running_machine &input_class::machine() const noexcept
{
    return m_manager.machine();
}

// The derived class's make_device chooses the device type; the overload below gives it a slot.
input_device &input_class::add_device(std::string_view name, std::string_view id, void *host_data)
{
    if (machine().phase() != machine_phase::INIT)
        throw emu_fatalerror("Can only call input_class::add_device at init time!");
    return add_device(make_device(name, id, host_data));
}

// Takes the lowest free slot and becomes the owner of the device. A full class is a fatal error.
input_device &input_class::add_device(std::unique_ptr<input_device> &&device)
{
    for (int index = 0; index < DEVICE_INDEX_MAXIMUM; ++index)
    {
        if (m_device[index])
            continue;
        // The index and the log lines come before the move, which leaves the pointer empty.
        device->set_devindex(index);
        m_highest_index = std::max(m_highest_index, index);
        if (!device->id().empty())
            osd_printf_verbose("Input: Adding %s #%d: %s (device id: %s)\n", m_name, index + 1, device->name(),
                               device->id());
        else
            osd_printf_verbose("Input: Adding %s #%d: %s\n", m_name, index + 1, device->name());
        m_device[index] = std::move(device);
        return *m_device[index];
    }
    throw emu_fatalerror("Input: Too many %s devices\n", m_name);
}

// Switches are tested first so that a mouse's buttons stay switches; whatever else a mouse has is
// relative, even an id that means an absolute axis elsewhere.
input_item_class input_class::standard_item_class(input_item_id itemid) const noexcept
{
    if (itemid == ITEM_ID_OTHER_SWITCH || itemid < ITEM_ID_XAXIS ||
        (itemid >= ITEM_ID_BUTTON1 && itemid <= ITEM_ID_ADD_SWITCH16))
        return ITEM_CLASS_SWITCH;
    if (m_devclass == DEVICE_CLASS_MOUSE || itemid == ITEM_ID_OTHER_AXIS_RELATIVE ||
        (itemid >= ITEM_ID_ADD_RELATIVE1 && itemid <= ITEM_ID_ADD_RELATIVE16))
        return ITEM_CLASS_RELATIVE;
    return ITEM_CLASS_ABSOLUTE;
}

// Swaps two slots, either of which may be empty, and tells each device its new index so that the
// codes it builds follow. An index out of range changes nothing.
void input_class::remap_device_index(int oldindex, int newindex)
{
    if (oldindex < 0 || oldindex >= DEVICE_INDEX_MAXIMUM || newindex < 0 || newindex >= DEVICE_INDEX_MAXIMUM)
        return;
    std::swap(m_device[oldindex], m_device[newindex]);
    if (m_device[oldindex])
        m_device[oldindex]->set_devindex(oldindex);
    if (m_device[newindex])
        m_device[newindex]->set_devindex(newindex);
    // The mark only grows. Moving a lone device from slot 0 to slot 3 leaves empty slots below it,
    // so loops up to highest_index must test each slot for null.
    m_highest_index = std::max(m_highest_index, newindex);
}

input_class_keyboard::input_class_keyboard(input_manager &manager)
    : input_class(manager, DEVICE_CLASS_KEYBOARD, "keyboard", true,
                  manager.machine().options().int_value("multikeyboard") != 0)
{
    // The frame callback is what moves the steady keys on. It is bound to this object, which must
    // therefore exist for as long as the machine sends frame notifications.
    manager.machine().add_notifier(MACHINE_NOTIFY_FRAME,
                                   machine_notify_delegate(&input_class_keyboard::frame_callback, this));
}

std::unique_ptr<input_device> input_class_keyboard::make_device(std::string_view name, std::string_view id,
                                                                void *host_data)
{
    return std::make_unique<input_device_keyboard>(manager(), name, id, host_data);
}

// The cast relies on this class holding only devices from its own make_device.
void input_class_keyboard::frame_callback()
{
    for (int index = 0; index <= highest_index(); ++index)
        if (auto *const keyboard = static_cast<input_device_keyboard *>(device(index)))
            keyboard->apply_steadykey();
}

input_class_mouse::input_class_mouse(input_manager &manager)
    : input_class(manager, DEVICE_CLASS_MOUSE, "mouse",
                  manager.machine().options().int_value(emu_options::OPTION_MOUSE) != 0,
                  manager.machine().options().int_value("multimouse") != 0)
{
}

std::unique_ptr<input_device> input_class_mouse::make_device(std::string_view name, std::string_view id,
                                                             void *host_data)
{
    return std::make_unique<input_device_mouse>(manager(), name, id, host_data);
}

// Guns are never merged: multi is fixed at true here and for joysticks, while keyboards and mice
// take it from an option.
input_class_lightgun::input_class_lightgun(input_manager &manager)
    : input_class(manager, DEVICE_CLASS_LIGHTGUN, "lightgun",
                  manager.machine().options().int_value(emu_options::OPTION_LIGHTGUN) != 0, true)
{
}

std::unique_ptr<input_device> input_class_lightgun::make_device(std::string_view name, std::string_view id,
                                                                void *host_data)
{
    return std::make_unique<input_device_lightgun>(manager(), name, id, host_data);
}

input_class_joystick::input_class_joystick(input_manager &manager)
    : input_class(manager, DEVICE_CLASS_JOYSTICK, "joystick", manager.machine().options().int_value("joystick") != 0,
                  true)
{
}

std::unique_ptr<input_device> input_class_joystick::make_device(std::string_view name, std::string_view id,
                                                                void *host_data)
{
    return std::make_unique<input_device_joystick>(manager(), name, id, host_data);
}

// Parses into a local map first, so a bad text returns false with each joystick's map unchanged.
// Only joysticks already present are changed; one added later builds its map from the option.
bool input_class_joystick::set_global_joystick_map(std::string_view mapstring)
{
    joystick_map map;
    if (!map.parse(mapstring))
        return false;
    osd_printf_verbose("Input: Changing default joystick map = %s\n", map.to_string());
    for (int index = 0; index <= highest_index(); ++index)
        if (auto *const joystick = static_cast<input_device_joystick *>(device(index)))
            joystick->set_joystick_map(map);
    return true;
}
