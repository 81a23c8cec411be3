/*
 * Turns device state into single codes, and successive codes into a sequence. A code poller lists
 * its items on construction; reset() records where the axes stand, and poll() compares against
 * that record and a sorted list of held switches, so axes are only noticed after a reset. A
 * sequence poller owns one code poller, which start() resets and drains of controls already held.
 * Its poll() then asks do_poll() for a code, appends it and restarts the completion wait;
 * do_poll() may first rewrite the end of the shared sequence.
 */
#include "inputpoll.h"

#include "emu/input.h"
#include "emu/inputdev.h"
#include "emu/machine.h"
#include "emu/video.h"

#include <algorithm>

namespace
{

// The order also settles ties: when several switches go down between two polls, the first in the
// walk is reported and the others follow on later polls.
constexpr input_device_class WALK_ORDER[] = {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_MOUSE, DEVICE_CLASS_LIGHTGUN,
                                             DEVICE_CLASS_JOYSTICK};

bool is_axis(input_item_class itemclass) noexcept
{
    return itemclass == ITEM_CLASS_ABSOLUTE || itemclass == ITEM_CLASS_RELATIVE;
}

// The code with its modifier cleared, to compare controls.
input_code without_modifier(input_code code) noexcept
{
    code.set_item_modifier(ITEM_MODIFIER_NONE);
    return code;
}

osd_ticks_t ticks_now(input_manager &manager)
{
    return manager.machine().video().clock().ticks();
}

osd_ticks_t ticks_per_second(input_manager &manager)
{
    return manager.machine().video().clock().ticks_per_second();
}

} // namespace

// The enabled state is read only here, so a class enabled later is not walked by an existing
// poller.
input_code_poller::input_code_poller(input_manager &manager, bool keyboard_only) : m_manager(manager)
{
    for (input_device_class devclass : WALK_ORDER)
    {
        input_class &cls = m_manager.device_class(devclass);
        if (keyboard_only ? (devclass != DEVICE_CLASS_KEYBOARD) : !cls.enabled())
            continue;
        // Device indexes and item ids may have gaps, hence the null tests; both upper bounds are
        // inclusive.
        for (int index = 0; index <= cls.highest_index(); ++index)
        {
            input_device *const device = cls.device(index);
            if (!device)
                continue;
            for (input_item_id id = ITEM_ID_FIRST_VALID; id <= device->highest_item(); id = input_item_id(id + 1))
                if (input_device_item *const item = device->item(id))
                    m_items.push_back(walk_item{item, item->code()});
        }
    }
}

input_code_poller::~input_code_poller() = default;

// With the switch memory emptied, a switch that is still held counts as a new press on the next
// poll. absorb() depends on this to swallow held controls.
void input_code_poller::reset()
{
    m_axis_memory.clear();
    m_switch_memory.clear();
    for (walk_item const &walk : m_items)
        if (walk.code.item_class() != ITEM_CLASS_SWITCH)
            m_axis_memory.emplace_back(walk.item, m_manager.code_value(walk.code));
    // The order lets switch_code_poller::poll() find an axis by binary search, and it fixes the
    // positions that the axis poller's flags refer to.
    std::sort(m_axis_memory.begin(), m_axis_memory.end());
}

inline bool input_code_poller::code_pressed_once(input_code code, bool moved)
{
    s32 const value = m_manager.code_value(code);
    // Nothing held: the common case of an idle poll, kept small enough to be inlined.
    if (m_switch_memory.empty())
    {
        if (value == 0 || !moved)
            return false;
        m_switch_memory.push_back(code);
        return true;
    }
    return remembered_pressed_once(code, value, moved);
}

bool input_code_poller::remembered_pressed_once(input_code code, s32 value, bool moved)
{
    // The search gives both the match and, failing that, the place to insert, which keeps the
    // memory sorted.
    auto const found = std::lower_bound(m_switch_memory.begin(), m_switch_memory.end(), code);
    if (found != m_switch_memory.end() && *found == code)
    {
        // Still held, or seen released: either way not a new press.
        if (value == 0)
            m_switch_memory.erase(found);
        return false;
    }
    // A control that is on but has not moved is left out of the memory, so it can still count once
    // it does move.
    if (value != 0 && moved)
    {
        m_switch_memory.insert(found, code);
        return true;
    }
    return false;
}

axis_code_poller::axis_code_poller(input_manager &manager) : input_code_poller(manager, false) {}

void axis_code_poller::reset()
{
    input_code_poller::reset();
    // The flags run parallel to the axis memory, so they are sized only after the base class has
    // rebuilt it.
    m_axis_active.assign(m_axis_memory.size(), false);
}

input_code axis_code_poller::poll()
{
    // Axes are looked at before switches, and one control is returned per call. Other axes that
    // have moved stay unmarked and are reported by the following calls.
    for (std::size_t i = 0; i < m_axis_memory.size();)
    {
        input_device_item &item = *m_axis_memory[i].first;
        bool const moved = item.check_axis(ITEM_MODIFIER_NONE, m_axis_memory[i].second);
        if (moved && !m_axis_active[i])
        {
            input_code code = item.code();
            if (item.item_class() == ITEM_CLASS_ABSOLUTE)
            {
                // The flag holds the axis back until check_axis() no longer sees it as moved;
                // after that, a second push is reported again, which is what lets a user step
                // through the modifiers.
                m_axis_active[i] = true;
            }
            else
            {
                // A relative axis counts once per reset.
                m_axis_memory.erase(m_axis_memory.begin() + std::ptrdiff_t(i));
                // Both vectors must lose the same index, or every later flag would belong to the
                // wrong axis.
                m_axis_active.erase(m_axis_active.begin() + std::ptrdiff_t(i));
            }
            // For a class without separate devices the index is forced to 0, so the same axis on a
            // second device gives the same code as on the first.
            if (!m_manager.device_class(code.device_class()).multi())
                code.set_device_index(0);
            return code;
        }
        if (!moved)
            m_axis_active[i] = false;
        ++i;
    }

    for (walk_item const &walk : m_items)
        if (walk.code.item_class() == ITEM_CLASS_SWITCH && code_pressed_once(walk.code, true))
            return walk.code;
    return input_code();
}

switch_code_poller::switch_code_poller(input_manager &manager) : input_code_poller(manager, false) {}

input_code switch_code_poller::poll()
{
    for (walk_item const &walk : m_items)
    {
        input_code const code = walk.code;
        if (code.item_class() == ITEM_CLASS_SWITCH)
        {
            if (code_pressed_once(code, true))
                return code;
            continue;
        }

        input_device_item &item = *walk.item;
        // Each non-switch item gets an entry at reset, so the lookup fails only while no reset has
        // been done.
        auto const memory =
            std::lower_bound(m_axis_memory.begin(), m_axis_memory.end(), &item,
                             [](auto const &entry, input_device_item *key) { return entry.first < key; });
        if (memory == m_axis_memory.end() || memory->first != &item)
            continue;
        bool const moved = item.check_axis(ITEM_MODIFIER_NONE, memory->second);

        // An axis read as a pair of switches: left and right or up and down on a joystick's
        // X and Y, positive and negative elsewhere.
        input_item_modifier first = ITEM_MODIFIER_POS;
        input_item_modifier second = ITEM_MODIFIER_NEG;
        if (code.device_class() == DEVICE_CLASS_JOYSTICK && code.item_id() == ITEM_ID_XAXIS)
        {
            first = ITEM_MODIFIER_LEFT;
            second = ITEM_MODIFIER_RIGHT;
        }
        else if (code.device_class() == DEVICE_CLASS_JOYSTICK && code.item_id() == ITEM_ID_YAXIS)
        {
            first = ITEM_MODIFIER_UP;
            second = ITEM_MODIFIER_DOWN;
        }
        // Each direction is remembered as a code of its own, so swinging a stick from left to
        // right releases one and presses the other. Passing the moved flag keeps an axis that
        // rests off centre from counting as a press.
        for (input_item_modifier modifier : {first, second})
        {
            input_code direction = code;
            direction.set_item_class(ITEM_CLASS_SWITCH);
            direction.set_item_modifier(modifier);
            if (code_pressed_once(direction, moved))
                return direction;
        }
    }
    return input_code();
}

keyboard_code_poller::keyboard_code_poller(input_manager &manager) : input_code_poller(manager, true) {}

input_code keyboard_code_poller::poll()
{
    for (walk_item const &walk : m_items)
        if (walk.code.item_class() == ITEM_CLASS_SWITCH && code_pressed_once(walk.code, true))
            return walk.code;
    return input_code();
}

input_sequence_poller::input_sequence_poller(input_manager &manager) noexcept : m_manager(manager) {}

input_sequence_poller::~input_sequence_poller() = default;

void input_sequence_poller::start()
{
    m_sequence.reset();
    // The cleared changed flag is what holds back completion: with the ticks at 0, the time test
    // in poll() alone could pass at once.
    m_last_ticks = 0;
    m_changed = false;
    m_modified = false;
    do_start();
}

void input_sequence_poller::start(osd::input_seq const &sequence)
{
    m_sequence = sequence;
    if (m_sequence[0] != osd::input_seq::end_code)
        m_sequence += osd::input_seq::or_code;
    m_last_ticks = 0;
    m_changed = false;
    m_modified = false;
    do_start();
}

bool input_sequence_poller::poll()
{
    input_code const code = do_poll();
    if (code != input_code())
    {
        m_sequence += code;
        m_last_ticks = ticks_now(m_manager);
        m_changed = true;
        m_modified = true;
    }
    // The comparison is strict: at 1000 ticks per second, a change at 5000 completes the sequence
    // from 6001 on. Until a code has been returned by do_poll(), it never completes.
    return m_changed && (m_last_ticks + ticks_per_second(m_manager) < ticks_now(m_manager));
}

void input_sequence_poller::absorb(input_code_poller &poller)
{
    // Each poll marks the control it returns as held or moved, so the loop drains them one by one.
    // The codes are dropped, because the code poller is called directly and nothing is added to
    // the sequence.
    poller.reset();
    while (poller.poll() != input_code())
    {
    }
}

void input_sequence_poller::toggle_not()
{
    // The length is taken before the backspace, so length - 2 is the last code left. "A" becomes
    // "not", and "not A" becomes empty; the caller then appends A again, giving "not A" and "A".
    // The sequence must not be empty.
    int const length = m_sequence.length();
    m_sequence.backspace();
    if (length >= 2 && m_sequence[length - 2] == osd::input_seq::not_code)
        m_sequence.backspace();
    else
        m_sequence += osd::input_seq::not_code;
}

axis_sequence_poller::axis_sequence_poller(input_manager &manager)
    : input_sequence_poller(manager), m_code_poller(manager)
{
}

void axis_sequence_poller::do_start()
{
    absorb(m_code_poller);
}

input_code axis_sequence_poller::do_poll()
{
    int const length = m_sequence.length();
    input_code const lastitem = length ? m_sequence[length - 1] : osd::input_seq::end_code;
    bool const has_or = lastitem == osd::input_seq::or_code;
    // Looks past a trailing or, so for "X or" the last code is X.
    input_code const lastcode = has_or ? ((length >= 2) ? m_sequence[length - 2] : osd::input_seq::end_code) : lastitem;

    input_code newcode = m_code_poller.poll();
    if (newcode == input_code())
        return newcode;

    // Adds the switch here and returns the invalid code, so poll() neither appends it a second
    // time nor restarts its wait. For the same reason the modified flag has to be set here.
    auto const append_switch = [this](input_code code)
    {
        m_sequence += code;
        m_modified = true;
        return input_code();
    };

    // The modifier is ignored in the comparison, so moving X again is recognised even when the
    // sequence ends in X with a modifier.
    if (length && newcode == without_modifier(lastcode))
    {
        if (is_axis(newcode.item_class()))
        {
            input_item_modifier modifier = lastcode.item_modifier();
            if (newcode.item_class() == ITEM_CLASS_ABSOLUTE)
            {
                // Repeating an absolute axis steps through none, positive, negative, reverse and
                // back to none.
                switch (modifier)
                {
                case ITEM_MODIFIER_NONE:
                    modifier = ITEM_MODIFIER_POS;
                    break;
                case ITEM_MODIFIER_POS:
                    modifier = ITEM_MODIFIER_NEG;
                    break;
                case ITEM_MODIFIER_NEG:
                    modifier = ITEM_MODIFIER_REVERSE;
                    break;
                default:
                    modifier = ITEM_MODIFIER_NONE;
                    break;
                }
            }
            else
            {
                // A relative axis only alternates between plain and reversed.
                modifier = (modifier == ITEM_MODIFIER_NONE) ? ITEM_MODIFIER_REVERSE : ITEM_MODIFIER_NONE;
            }
            // The or goes as well, so reopening "X or" and moving X changes that axis in place
            // instead of adding it as an alternative.
            if (has_or)
                m_sequence.backspace();
            m_sequence.backspace();
            newcode.set_item_modifier(modifier);
            return newcode;
        }
        // After an or the repeated switch begins the alternative, giving "A or A", and no not is
        // toggled.
        if (has_or)
            return append_switch(newcode);
        toggle_not();
        return append_switch(newcode);
    }

    if (length && !has_or)
    {
        if (is_axis(newcode.item_class()))
            return newcode;
        if (is_axis(lastcode.item_class()))
        {
            // A key while an axis is last: the axis again, so the sequence does not complete
            // while keys are pressed; the key is dropped.
            m_sequence.backspace();
            return lastcode;
        }
        return append_switch(newcode);
    }

    // Reached with an empty sequence or after an or, where there is no preceding control to
    // combine with.
    if (is_axis(newcode.item_class()))
        return newcode;
    return append_switch(newcode);
}

switch_sequence_poller::switch_sequence_poller(input_manager &manager)
    : input_sequence_poller(manager), m_code_poller(manager)
{
}

void switch_sequence_poller::do_start()
{
    absorb(m_code_poller);
}

input_code switch_sequence_poller::do_poll()
{
    int const length = m_sequence.length();
    input_code const lastcode = length ? m_sequence[length - 1] : osd::input_seq::end_code;
    input_code const newcode = m_code_poller.poll();
    // Compared with its modifier, so left followed by right on one stick is two controls, not a
    // repeat. After a trailing or nothing matches, and the code simply starts the alternative.
    if (!length || newcode == input_code() || newcode != lastcode)
        return newcode;

    toggle_not();
    // Returned even on a repeat, so that poll() puts the code back after toggle_not() has removed
    // it and restarts the wait.
    return newcode;
}
