// Built-in layouts and what the machine configuration keeps of them.
#ifndef ZELK_EMU_RENDER_H
#define ZELK_EMU_RENDER_H

#include "coretypes.h"

#include <cstddef>

class running_machine;

// A layout compiled into the program: the compressed text of a layout document.
class internal_layout
{
public:
    enum compression : u8
    {
        NONE = 0,
        ZLIB = 1
    };

    std::size_t text_size;   // after inflation, without a terminating zero
    std::size_t stream_size; // of the compressed stream
    u8 stream_kind;          // a compression
    u8 const *stream;
};

// A list of things to draw; the user interface draws into the render manager's own one.
class render_container
{
public:
    render_container() noexcept = default;
    render_container(render_container const &) = delete;
    render_container &operator=(render_container const &) = delete;
};

// Render targets, containers and layouts of a running machine.
class render_manager
{
public:
    explicit render_manager(running_machine &machine);
    render_manager(render_manager const &) = delete;
    render_manager &operator=(render_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    render_container &ui_container() noexcept { return m_ui_container; }

    // Binds the layouts' views to the devices, once every device has started; there are no
    // layouts yet.
    void resolve_tags() {}

private:
    running_machine &m_machine;
    render_container m_ui_container;
};

#endif
