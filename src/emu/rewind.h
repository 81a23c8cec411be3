// Rewind: complete machine states kept in memory as the machine runs, so that the user or the
// debugger can step the machine back through them.
#ifndef ZELK_EMU_REWIND_H
#define ZELK_EMU_REWIND_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "save.h"
#include "lib/util/vecstream.h"

#include <cstddef>
#include <memory>
#include <vector>

// One state in memory: the header and raw body of a state stream.
class ram_state
{
public:
    // The buffer is reserved to one state's size at once, so captures never reallocate.
    explicit ram_state(save_manager &save);
    ram_state(ram_state const &) = delete;
    ram_state &operator=(ram_state const &) = delete;

    // Header plus every registered entry.
    static std::size_t get_size(save_manager &save);

    save_error save();
    // The bytes are checked where they lie before anything is restored, so a refused load
    // leaves the machine as it was.
    save_error load();

    bool valid() const noexcept { return m_valid; }
    void invalidate() noexcept { m_valid = false; }
    attotime const &time() const noexcept { return m_time; }
    // What the last save wrote.
    std::vector<char> const &data() const { return m_data.vec(); }

private:
    save_manager &m_save;
    util::vectorstream m_data;
    bool m_valid = false;
    attotime m_time;
};

class rewinder
{
public:
    enum class rewind_operation
    {
        SAVE = 0,
        LOAD = 1
    };

    // Reads "rewind" and "rewind_capacity".
    explicit rewinder(save_manager &save);
    ~rewinder();
    rewinder(rewinder const &) = delete;
    rewinder &operator=(rewinder const &) = delete;

    save_manager &save() const noexcept { return m_save; }

    bool enabled() const noexcept { return m_enabled; }
    bool current_index_is_last() const noexcept { return m_current_index == s32(m_state_list.size()) - 1; }
    s32 current_index() const noexcept { return m_current_index; }
    s32 first_invalid_index() const noexcept { return m_first_invalid_index; }
    std::size_t capacity() const noexcept { return m_capacity; }
    // The states, oldest first.
    std::vector<std::unique_ptr<ram_state>> const &states() const noexcept { return m_state_list; }

    // Disables rewind for good when one state does not fit the capacity; the save manager
    // calls it once the state size is known.
    void clamp_capacity();
    // Drops the current state and the later ones from the timeline.
    void invalidate();
    bool capture();
    bool step();

private:
    bool check_size();
    void report_error(save_error error, rewind_operation operation);
    void invalidate_from_current() noexcept;

    save_manager &m_save;
    bool m_enabled;
    std::size_t m_capacity; // megabytes of 2^20 bytes
    s32 m_current_index = -1;
    s32 m_first_invalid_index = -1;
    bool m_first_time_warning = true;
    bool m_first_time_note = true;
    std::vector<std::unique_ptr<ram_state>> m_state_list;
};

#endif
