// Rewind: in-memory states captured as the machine runs, stepped back through on request.
// Rewinding is not available yet: the rewinder stays disabled and every request fails.
#ifndef ZELK_EMU_REWIND_H
#define ZELK_EMU_REWIND_H

#include <cstddef>

class save_manager;

class rewinder
{
public:
    explicit rewinder(save_manager &save) noexcept : m_save(save) {}
    rewinder(rewinder const &) = delete;
    rewinder &operator=(rewinder const &) = delete;

    save_manager &save() const noexcept { return m_save; }

    bool enabled() const noexcept { return false; }
    // Whether a state was captured or stepped back to: never while disabled.
    bool capture() noexcept { return false; }
    bool step() noexcept { return false; }
    // Drops the states ahead of the current one: there are none.
    void invalidate() noexcept {}
    // Limits the buffer once the state size is known: there is no buffer.
    void clamp_capacity() noexcept {}

private:
    save_manager &m_save;
};

#endif
