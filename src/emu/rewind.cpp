/*
 * Keeps a timeline of machine states, oldest first, with an index into it: capture() stores the
 * present, and step() moves back one state and loads it. A capture made after stepping back
 * invalidates the states from the current one on and reuses their slots one by one. After each
 * successful save, capture() calls check_size(), which at capacity turns the oldest state into an
 * invalidated slot at the end. Both operations report their outcome through report_error().
 */
#include "rewind.h"

#include "emuopts.h"
#include "gamedrv.h"
#include "machine.h"

#include <algorithm>

namespace
{

constexpr std::size_t MEGABYTE = std::size_t(1) << 20;

} // anonymous namespace

ram_state::ram_state(save_manager &save) : m_save(save), m_time(save.machine().time())
{
    m_data.reserve(get_size(save));
}

std::size_t ram_state::get_size(save_manager &save)
{
    return STATE_HEADER_SIZE + save.body_size();
}

// The state counts as invalid until the whole write has succeeded, so a failed save leaves the
// flag cleared and the old time in place.
save_error ram_state::save()
{
    m_valid = false;
    m_data.clear();
    m_data.seekp(0);
    save_error const result = m_save.write_stream(m_data);
    if (result != STATERR_NONE)
        return result;
    m_valid = true;
    m_time = m_save.machine().time();
    return STATERR_NONE;
}

save_error ram_state::load()
{
    // valid() is not consulted here; step() chooses the index. The size check refuses a buffer too
    // short for a header, such as that of a state never saved.
    std::vector<char> const &bytes = m_data.vec();
    if (bytes.size() < STATE_HEADER_SIZE)
        return STATERR_READ_ERROR;
    return m_save.read_buffer(bytes.data(), bytes.size());
}

// A negative capacity option becomes 0, since converting it straight to std::size_t would give a
// huge limit.
rewinder::rewinder(save_manager &save)
    : m_save(save), m_enabled(save.machine().options().int_value("rewind") != 0),
      m_capacity(std::size_t(std::max(save.machine().options().int_value("rewind_capacity"), 0)))
{
}

rewinder::~rewinder() = default;

void rewinder::clamp_capacity()
{
    if (!m_enabled)
        return;
    std::size_t const capacity = m_capacity * MEGABYTE;
    std::size_t const size = ram_state::get_size(m_save);
    if (capacity >= size)
        return;
    m_enabled = false;
    running_machine &machine = m_save.machine();
    machine.logerror("Rewind has been disabled, because rewind capacity is smaller than savestate size.\n");
    machine.logerror("Rewind buffer size: %d bytes. Savestate size: %d bytes.\n", capacity, size);
    machine.popmessage("Rewind has been disabled. See error.log for details");
}

void rewinder::invalidate_from_current() noexcept
{
    m_first_invalid_index = m_current_index;
    for (std::size_t i = std::size_t(m_current_index); i < m_state_list.size(); ++i)
        m_state_list[i]->invalidate();
}

void rewinder::invalidate()
{
    if (!m_enabled || current_index_is_last())
        return;
    invalidate_from_current();
}

bool rewinder::capture()
{
    if (!m_enabled)
    {
        report_error(STATERR_DISABLED, rewind_operation::SAVE);
        return false;
    }

    // The slot at the end may hold a state that left the timeline (recycled at capacity, or
    // left over after captures overwrote a stepped-back stretch): it is the present's slot, so
    // the capture goes into it rather than after it, where a later step could load it.
    bool const stale_last =
        current_index_is_last() && m_current_index >= 0 && !m_state_list[std::size_t(m_current_index)]->valid();
    bool advance = true;
    if (current_index_is_last() && !stale_last)
    {
        auto state = std::make_unique<ram_state>(m_save);
        save_error const result = state->save();
        if (result != STATERR_NONE)
        {
            report_error(result, rewind_operation::SAVE);
            return false;
        }
        m_state_list.push_back(std::move(state));
    }
    else
    {
        // The current slot takes the new state and the later ones leave the timeline. If the save
        // fails, the slot stays invalid and m_first_invalid_index points at it.
        invalidate_from_current();
        save_error const result = m_state_list[std::size_t(m_current_index)]->save();
        if (result != STATERR_NONE)
        {
            report_error(result, rewind_operation::SAVE);
            return false;
        }
        // The index already stands on a stale last slot, so filling that slot must not move the
        // index past the end of the list.
        advance = !stale_last;
    }

    // check_size() comes first in the condition because it has to run even when advance is false.
    // When it returns true, the index already stands on the recycled last slot.
    if (!check_size() && advance)
        ++m_current_index;
    m_first_invalid_index = current_index_is_last() ? -1 : m_current_index + 1;
    report_error(STATERR_NONE, rewind_operation::SAVE);
    return true;
}

// Returns true only when it has recycled the oldest state. With a capacity of exactly three
// states, the fourth capture makes the list 1, 2, 3, 4 with the index still at 2. State 1 is
// erased, so index 2 is now the last, and the rotation leaves 3, 4 and the invalidated 2. The next
// capture fills that slot without growing the list.
bool rewinder::check_size()
{
    if (!m_enabled)
        return false;
    std::size_t const size = ram_state::get_size(m_save);
    std::size_t const cap = m_capacity * MEGABYTE;
    std::size_t count = m_state_list.size();
    std::size_t total = count * size;

    if (total > cap)
    {
        u32 const excess = u32((total - cap) / size);
        if (excess > 0)
        {
            m_state_list.erase(m_state_list.begin(), m_state_list.begin() + std::min<std::size_t>(excess, count));
            count = m_state_list.size();
            total = count * size;
        }
    }

    if (size + total < cap)
        return false;
    // The index is short of the end when later slots can be reused or a state was appended without
    // an erase; nothing is recycled then.
    if (m_current_index != s32(count) - 1 || count == 0)
        return false;

    // At capacity the oldest state becomes the newest slot, so nothing is allocated.
    std::rotate(m_state_list.begin(), m_state_list.begin() + 1, m_state_list.end());
    m_state_list.back()->invalidate();
    if (m_first_time_note)
    {
        running_machine &machine = m_save.machine();
        machine.logerror("Rewind note: Capacity has been reached. Old savestates will be erased.\n");
        machine.logerror("Capacity: %d bytes. Savestate size: %d bytes. Savestate count: %d.\n", total, size, count);
        m_first_time_note = false;
    }
    return true;
}

bool rewinder::step()
{
    if (!m_enabled)
    {
        report_error(STATERR_DISABLED, rewind_operation::LOAD);
        return false;
    }
    if (m_current_index < 1 || m_first_invalid_index == 0)
    {
        report_error(STATERR_NOT_FOUND, rewind_operation::LOAD);
        return false;
    }

    // The lower of the two indexes wins, with -1 setting no limit: at current index 4 and first
    // invalid index 2, state 1 is loaded.
    s32 const limit = (m_first_invalid_index >= 0 && m_first_invalid_index < m_current_index) ? m_first_invalid_index
                                                                                              : m_current_index;
    // The index is set before the load because the success popup numbers the state by it, counting
    // from 1.
    m_current_index = limit - 1;
    save_error const result = m_state_list[std::size_t(m_current_index)]->load();
    report_error(result, rewind_operation::LOAD);
    return result == STATERR_NONE;
}

void rewinder::report_error(save_error error, rewind_operation operation)
{
    running_machine &machine = m_save.machine();
    char const *const opname = (operation == rewind_operation::LOAD) ? "load" : "save";
    char const *const popup = "Rewind error occured. See error.log for details.";
    switch (error)
    {
    case STATERR_NONE:
    {
        // Capture popups repeat the warning until the first successful load on such a machine,
        // which also logs it and clears the flag.
        bool const warn = m_first_time_warning && !(machine.system().flags & machine_flags::SUPPORTS_SAVE);
        char const *const warning =
            warn ? "Rewind warning: Save states are not officially supported for this machine.\n" : "";
        machine.popmessage("Rewind state %i %s.\n%s", m_current_index + 1,
                           (operation == rewind_operation::LOAD) ? "loaded" : "captured", warning);
        if (operation == rewind_operation::LOAD && warn)
        {
            machine.logerror("%s", warning);
            m_first_time_warning = false;
        }
        break;
    }
    case STATERR_NOT_FOUND:
        if (operation == rewind_operation::LOAD)
        {
            machine.logerror("Rewind error: No rewind state to load.\n");
            machine.popmessage("%s", popup);
        }
        break;
    case STATERR_ILLEGAL_REGISTRATIONS:
        machine.logerror("Rewind error: Unable to %s state due to illegal registrations.", opname);
        machine.popmessage("%s", popup);
        break;
    case STATERR_INVALID_HEADER:
        machine.logerror("Rewind error: Unable to %s state due to an invalid header. Make sure the save state is "
                         "correct for this machine.\n",
                         opname);
        machine.popmessage("%s", popup);
        break;
    case STATERR_READ_ERROR:
        machine.logerror("Rewind error: Unable to %s state due to a read error.\n", opname);
        machine.popmessage("%s", popup);
        break;
    case STATERR_WRITE_ERROR:
        machine.logerror("Rewind error: Unable to %s state due to a write error.\n", opname);
        machine.popmessage("%s", popup);
        break;
    // Only a load complains here; a capture with rewind disabled fails without a message.
    case STATERR_DISABLED:
        if (operation == rewind_operation::LOAD)
        {
            machine.logerror("Rewind error: Rewind is disabled.\n");
            machine.popmessage("%s", popup);
        }
        break;
    default:
        machine.logerror("Error: Unknown error during state %s.\n", opname);
        machine.popmessage("%s", popup);
        break;
    }
}
